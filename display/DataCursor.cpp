/*
 * Moves a current point and a selection through points laid out in columns. target works out where
 * each key leads using only the Flow. move, space, click and the others apply that to a
 * CPointSelection, so the selection's anchor and the current point change together.
 */
#include "display/DataCursor.h"

#include <QtGlobal>

#include <algorithm>

int CDataCursor::target(Key key, int from, const Flow& flow)
{
    if (flow.quantity <= 0)
        return -1;
    const int last = flow.quantity - 1;
    const int rows = std::max(1, flow.rows);
    const int page = rows * std::max(1, flow.columns);
    // A current point outside the block is moved into it first, so a stale point after the block
    // shrank still moves sensibly.
    const qint64 at = std::clamp(from, 0, last);
    qint64 to = at;
    switch (key) {
    case Key::Up:
        to = at - 1;
        break;
    case Key::Down:
        to = at + 1;
        break;
    case Key::Left:
        // The first column stays where it is: there is no column before it.
        to = at - rows >= 0 ? at - rows : at;
        break;
    case Key::Right: {
        if (at + rows <= last) {
            to = at + rows;
            break;
        }
        // The last column is shorter than this row: its last point, when it is a column further on.
        const qint64 nextColumn = at - ((at - flow.first) % rows + rows) % rows + rows;
        to = nextColumn <= last ? last : at;
        break;
    }
    case Key::PageUp:
        to = at - page;
        break;
    case Key::PageDown:
        to = at + page;
        break;
    case Key::Home:
        to = 0;
        break;
    case Key::End:
        to = last;
        break;
    }
    // Up and the page keys can overshoot, and clamping stops them at the first or last point.
    return int(std::clamp<qint64>(to, 0, last));
}

bool CDataCursor::move(Key key, bool shift, bool control, const Flow& flow)
{
    const int to = target(key, m_current, flow);
    if (to < 0)
        return false;
    const std::vector<int> before = m_selection.points();
    // The point being left, clamped for use as an anchor.
    const int from = std::clamp(m_current, 0, flow.quantity - 1);
    if (shift) {
        // A run starts at the point the keys leave when nothing anchors it yet.
        if (m_selection.anchor() < 0 || m_selection.anchor() >= flow.quantity)
            m_selection.click(from, false, false);
        m_selection.click(to, true, control);
    } else if (!control) {
        m_selection.click(to, false, false);
    }
    const bool moved = to != m_current;
    m_current = to;
    // Also reports a change when the selection changed but the point did not, for example Shift at
    // the end of the block.
    return moved || m_selection.points() != before;
}

void CDataCursor::space(bool control)
{
    m_selection.click(m_current, false, control);
}

void CDataCursor::selectAll(int quantity)
{
    if (quantity <= 0)
        return;
    const int current = std::clamp(m_current, 0, quantity - 1);
    m_selection.click(0, false, false);
    // A run from the first to the last point; the current point is restored because click does not
    // move it here.
    m_selection.click(quantity - 1, true, false);
    m_current = current;
}

void CDataCursor::click(int point, bool shift, bool control)
{
    if (point < 0)
        return;
    m_selection.click(point, shift, control);
    m_current = point;
}

void CDataCursor::setCurrent(int point)
{
    m_selection.clear();
    if (point < 0)
        return;
    m_selection.click(point, false, false);
    m_current = point;
}

void CDataCursor::limit(int quantity)
{
    m_selection.limit(quantity);
    // With zero points the current point becomes 0.
    m_current = std::clamp(m_current, 0, std::max(0, quantity - 1));
}

std::vector<int> CDataCursor::copyPoints() const
{
    if (!m_selection.isEmpty())
        return m_selection.points();
    return {m_current};
}
