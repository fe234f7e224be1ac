#pragma once

#include "forms/FormPoller.h"
#include "scan/DocumentView.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <memory>

class CFormPrompter;
class CMMI_Item;
class CModbusMsg;
class CPrompter;
class CQuorvel64Doc;
class QPainter;

// A custom form at run time, without its window: the picture of the form, what a click, a press and
// a double-click do, Lock and UnLock, and printing. It owns the form's poller. The form window shows
// the picture and forwards the mouse; tests drive it directly.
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
        ItemPressed,    // an item held down in edit mode
        HotTextPressed, // a hot text held down in a locked form
    };

    CFormScreen(CQuorvel64Doc& doc, CPrompter& prompter, CFormPrompter& formPrompter,
                QObject* parent = nullptr);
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

    // --- the mouse (left button)
    // The first item in list order whose hit test takes the point; -1 for none.
    int itemAt(const QPoint& point) const;
    void press(const QPoint& point);
    void release(const QPoint& point);
    // A write of the item under the point, when it has one: asked for, then submitted for the document.
    void doubleClick(const QPoint& point);
    MouseMode mouseMode() const { return m_mode; }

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

    CQuorvel64Doc& m_doc;
    CPrompter& m_prompter;
    CFormPrompter& m_formPrompter;
    CFormPoller m_poller;
    QSize m_client;
    QImage m_picture;
    bool m_erase = true;
    int m_itemsDrawn = 0;
    MouseMode m_mode = MouseMode::Idle;
};
