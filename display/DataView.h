#pragma once

#include "display/DataLayout.h"
#include "display/PointSelection.h"
#include "display/TrafficLayout.h"
#include "scan/DocumentView.h"
#include "scan/ScanCycle.h"
#include "script/ScriptLoopSettings.h"

#include <QAbstractScrollArea>
#include <QFont>

#include <array>

class CQuorvel64Doc;

// The data view of a scan window: a status line with the text of the last completion code, then the
// polled points as "label value" lines in columns from top to bottom and left to right, scrolling
// sideways by whole columns. Only the lines whose text changed are repainted. With show-traffic set it
// shows the document's traffic instead. It drives the window's scan cycle while it is visible.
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
    CScanCycle& cycle() { return m_cycle; }
    // The points selected with the mouse (click, Ctrl-click, Shift-click), drawn inverted.
    const CPointSelection& selection() const { return m_selection; }
    // Selects point `index` alone and scrolls its column into view; -1 selects none.
    void selectPoint(int index);
    // The first selected point, -1 when none is.
    int selectedPoint() const { return m_selection.isEmpty() ? -1 : m_selection.points().front(); }
    // Loop count, delay and log path of the window's script runs, kept from one run to the next.
    CScriptLoopSettings& scriptSettings() { return m_scriptSettings; }

Q_SIGNALS:
    // A double-click on point i (the write dialogs start from here).
    void pointDoubleClicked(int index);
    // "Chart" from the view's menu: chart the selected points.
    void chartRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh(bool erase);
    void extendTraffic();
    void rebuildFont();
    void updateScrollRange();
    void onScrollAction(int action);
    QRect lineRect(int row, int column, const QString& text) const;
    // Width of a line's text in the view's font, as far as the update rectangle needs it.
    int textWidth(const QString& text) const;

    CQuorvel64Doc& m_doc;
    CDataLayout m_layout;
    CTrafficLayout m_traffic;
    QFont m_font;
    std::array<int, 128> m_advances{}; // the font's advance of each ASCII character
    CScanCycle m_cycle;
    CScriptLoopSettings m_scriptSettings;
    CPointSelection m_selection;
    bool m_shown = false;
    bool m_settled = false; // shown and first laid out
    int m_linesRepainted = 0;
    int m_layoutPasses = 0;
};
