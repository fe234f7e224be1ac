#pragma once

#include "forms/FormPoller.h"
#include "items/FormItemList.h"
#include "scan/DocumentView.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <deque>
#include <memory>

class CMMI_Item;
class CModbusMsg;
class CPrompter;
class CQuorvel64Doc;
class QPainter;

// A custom form without its window, running and edited: the picture of the form, what a click, a drag,
// a right-click and a double-click do, Lock and UnLock, printing, and the editor's own commands (the
// current item, delete, properties, nudging, undo). It drives the document's form poller. The form
// window shows the picture and forwards the mouse and keys; tests drive it directly.
//
// The picture is kept between paints, as a window's pixels are: new data mark their items for
// redrawing and only those items draw again, each over its whole box; structural changes (a press, a
// new size, a new item list) erase the background and draw every item.
class CFormScreen : public QObject, public CDocumentView
{
    Q_OBJECT

public:
    enum class MouseMode
    {
        Idle,
        RubberBand,     // a rectangle dragged out over empty space in edit mode, to insert an item
        ItemPressed,    // an item held down (and dragged) in edit mode
        HotTextPressed, // a hot text held down in a locked form
        Resizing,       // the current item's size handle dragged in edit mode
    };
    // Undo keeps this many earlier states of the item list.
    static constexpr int UndoDepth = 100;

    CFormScreen(CQuorvel64Doc& doc, CPrompter& prompter, QObject* parent = nullptr);
    ~CFormScreen() override;
    CFormScreen(const CFormScreen&) = delete;
    CFormScreen& operator=(const CFormScreen&) = delete;

    CQuorvel64Doc& document() const { return m_doc; }
    CFormPoller& poller() { return m_poller; }

    // --- the picture
    // The size of the window's client area; a new size erases.
    void resize(const QSize& client);
    QSize clientSize() const { return m_client; }
    // Brings the picture up to date and returns it: after an erase the background and every item,
    // otherwise only the items marked for redrawing, in list order.
    const QImage& render();
    // Items drawn by the last render (for tests of the redraw rule).
    int itemsDrawn() const { return m_itemsDrawn; }
    // The next render starts from the background.
    void invalidateErasing();

    // Draws what lies over the picture in the editor: the rubber band while one is dragged out, and
    // the frame and size handle of the current item.
    void paintOverlay(QPainter& painter) const;

    // --- the mouse (left button)
    // The first item in list order whose hit test takes the point; -1 for none.
    int itemAt(const QPoint& point) const;
    void press(const QPoint& point);
    // The pointer moved with the button held; it is held within the client area.
    void move(const QPoint& point);
    // At the end of a rubber band: inserts an item of the kind chosen, after its property dialog.
    void release(const QPoint& point);
    // Edit mode: the item's property dialog; leaving it with "&Delete" offers to delete the item.
    void rightClick(const QPoint& point);
    // A write of the item under the point, when it has one: asked for, then submitted for the document.
    void doubleClick(const QPoint& point);
    MouseMode mouseMode() const { return m_mode; }
    // The rectangle being dragged out: left/top where the button went down, right/bottom where the
    // pointer is (not normalised).
    QRect rubberBand() const { return m_band; }

    // --- editing
    // The texts of the insert list, in kind code order.
    static QStringList insertKindTexts();
    // The item the editor shows selected (the last one clicked, inserted or edited); -1 for none.
    int currentIndex() const;
    void setCurrentIndex(int index);
    // The size handle of the current item (its bottom-right corner); empty without one.
    QRect sizeHandle() const;
    // The current item's property dialog, as a right-click runs it. False when not confirmed.
    bool editCurrent();
    // Removes the current item.
    void deleteCurrent();
    // Moves the current item by (dx, dy), or grows its right and bottom edges by them.
    void nudgeCurrent(int dx, int dy);
    void resizeCurrent(int dx, int dy);
    // Takes back the last change of the item list (insert, move, resize, delete, properties).
    bool canUndo() const { return !m_undo.empty(); }
    void undo();
    bool canEdit() const { return !isLocked(); }
    // --- Lock and UnLock
    bool isLocked() const;
    void lock();
    void unlock();

    // --- printing
    // Each item prints itself, in list order, scaled by the page's width over the client width.
    void print(QPainter& painter, int pageWidth) const;
    static int printScale(int pageWidth, int clientWidth);

    void onUpdate(int hint) override;

Q_SIGNALS:
    // The window should repaint; `erase` when the background is drawn again.
    void invalidated(bool erase);

private:
    void submitWrite(std::unique_ptr<CModbusMsg> write);
    void reloadResources();
    CMMI_Item* currentItem() const;
    int indexOf(const CMMI_Item* item) const;
    QRect normalisedBand() const;
    void insertFromBand();
    // Runs the item's property dialog; for rectangles, ellipses and bitmaps also returns "Draw First".
    bool runProperties(CMMI_Item& item, bool& drawFirst);
    // The properties of the item at `index`, with the delete question when they are not confirmed.
    void editAt(int index);
    // Undo: the list as it stood before a change; a change that left the stored items as they were is
    // not kept.
    void beginChange();
    void endChange();
    QByteArray storedItems() const;

    CQuorvel64Doc& m_doc;
    CPrompter& m_prompter;
    CFormPoller& m_poller; // the document's
    QSize m_client;
    QImage m_picture;
    bool m_erase = true;
    int m_itemsDrawn = 0;
    MouseMode m_mode = MouseMode::Idle;
    QRect m_band;
    QPoint m_last;
    const CMMI_Item* m_current = nullptr;
    struct Snapshot
    {
        CFormItemList items;
        QByteArray stored;
    };
    std::unique_ptr<Snapshot> m_before;
    std::deque<CFormItemList> m_undo;
};
