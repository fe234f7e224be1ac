#pragma once

#include <set>
#include <vector>

// The points selected in a scan window's data view, as list views select: a click selects one point,
// Ctrl-click adds or removes one, Shift-click selects the run from the last clicked point (added to the
// selection with Ctrl as well).
class CPointSelection
{
public:
    void click(int point, bool shift, bool control);
    void clear();
    // Points at or beyond the block's length drop out.
    void limit(int quantity);

    bool contains(int point) const { return m_points.count(point) != 0; }
    bool isEmpty() const { return m_points.empty(); }
    // The point a Shift-click runs from; -1 when there is none.
    int anchor() const { return m_anchor; }
    // Ascending.
    std::vector<int> points() const { return {m_points.begin(), m_points.end()}; }

private:
    std::set<int> m_points;
    int m_anchor = -1;
};
