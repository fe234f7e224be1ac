/*
 * Keeps the selected point indices in an ordered set, with an anchor that Shift-click ranges run
 * from. click updates both, clear empties both, and limit trims them when the block shrinks.
 */
#include "display/PointSelection.h"

#include <algorithm>

void CPointSelection::click(int point, bool shift, bool control)
{
    if (point < 0)
        return;
    if (shift && m_anchor >= 0) {
        if (!control)
            m_points.clear();
        for (int i = std::min(m_anchor, point); i <= std::max(m_anchor, point); ++i)
            m_points.insert(i);
        return; // the anchor stays for the next Shift-click
    }
    if (control) {
        if (!m_points.erase(point))
            m_points.insert(point);
    } else {
        m_points = {point};
    }
    m_anchor = point;
}

void CPointSelection::clear()
{
    m_points.clear();
    m_anchor = -1;
}

void CPointSelection::limit(int quantity)
{
    // This erases every point at or above quantity; a negative quantity clears all of them and the
    // anchor.
    m_points.erase(m_points.lower_bound(std::max(0, quantity)), m_points.end());
    if (m_anchor >= quantity)
        m_anchor = -1;
}
