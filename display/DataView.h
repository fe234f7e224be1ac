#pragma once

#include "display/DataCursor.h"
#include "display/DataLayout.h"
#include "display/TrafficLayout.h"
#include "scan/DocumentView.h"
#include "scan/ScanCycle.h"

#include <QAbstractScrollArea>
#include <QFont>

#include <array>
#include <utility>

class CQuorvel64Doc;

// The data view of a scan window: a status line with the text of the last completion code, then the
// polled points as "label value" lines in columns from top to bottom and left to right, scrolling
// sideways by whole columns. Only the lines whose text changed are repainted. With show-traffic set it
// shows the document's traffic instead. It drives the document's scan cycle while it is visible.
class CQuorvel64View : public QAbstractScrollArea, public CDocumentView
{
    Q_OBJECT

public:
    explicit CQuorvel64View(CQuorvel64Doc& doc, QWidget* parent = nullptr);
    ~CQuorvel64View() override;

    void onUpdate(int hint) override;

    const CDataLayout& layout() const { return m_layout; }
    // Lines handed to the paint system since the view was made (for tests of the redraw rule).
    int linesRepainted() const { return m_linesRepainted; }
    // Layout passes (resizes of the viewport) since the view was made (for tests that the layout settles).
    int layoutPasses() const { return m_layoutPasses; }
    // The document's scan cycle, which the view starts when it is made and stops when it goes.
    CScanCycle& cycle() { return m_cycle; }
    CQuorvel64Doc& document() const { return m_doc; }
    // The points selected with the mouse (click, Ctrl-click, Shift-click) or the keys (Shift with a
    // movement key, Space), drawn inverted.
    const CPointSelection& selection() const { return m_cursor.selection(); }
    // The point the keys act on, marked while the view has the focus; -1 for an empty block.
    int currentPoint() const;
    // Selects point `index` alone, makes it current and scrolls its column into view; -1 selects none.
    void selectPoint(int index);
    // The first selected point, -1 when none is.
    int selectedPoint() const { return selection().isEmpty() ? -1 : selection().points().front(); }
    // Copy's text: the selected points (the current one when none is), or with `all` every point of
    // the block, as "label<TAB>value" lines in the window's format. Empty while traffic is shown.
    QString clipboardText(bool all) const;
    // The points whose lines are in the window, [first, end), and the rectangle of a point's line in the
    // viewport (empty when it is not in the window).
    std::pair<int, int> visiblePoints() const;
    QRect pointRect(int index) const;

Q_SIGNALS:
    // A double-click on point i, or Enter or F2 on the current point (the write dialogs start here).
    void pointActivated(int index);
    // "Chart" from the view's menu: chart the selected points.
    void chartRequested();
    // A poll changed the value text of the current point (screen readers hear it).
    void currentValueChanged(int index, const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh(bool erase);
    void extendTraffic();
    void rebuildFont();
    void updateScrollRange();
    void onScrollAction(int action);
    // Scrolls by whole columns until point `index` is in the window; true when it scrolled.
    bool scrollToPoint(int index);
    CDataCursor::Flow flow() const;
    // Screen readers hear where the current point went, and a new value of the current point.
    void announceCurrentPoint();
    void announceCurrentValue();
    QRect lineRect(int row, int column, const QString& text) const;
    // Width of a line's text in the view's font, as far as the update rectangle needs it.
    int textWidth(const QString& text) const;

    CQuorvel64Doc& m_doc;
    CDataLayout m_layout;
    CTrafficLayout m_traffic;
    QFont m_font;
    std::array<int, 128> m_advances{}; // the font's advance of each ASCII character
    CScanCycle& m_cycle;
    CDataCursor m_cursor;
    QString m_announcedValue; // the current point's value text as screen readers last heard it
    bool m_shown = false;
    bool m_settled = false; // shown and first laid out
    int m_linesRepainted = 0;
    int m_layoutPasses = 0;
};
