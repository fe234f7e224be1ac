#pragma once

#include "display/PointSelection.h"

#include <vector>

// The keyboard's place in a scan window's data, without the window: the current point and the
// selection around it, moved by the keys across the columns that the data view flows its points into
// (top to bottom, then left to right), and the points that Copy takes.
class CDataCursor
{
public:
    enum class Key
    {
        Up,
        Down,
        Left,
        Right,
        PageUp,
        PageDown,
        Home,
        End,
    };
    // The flowed layout as the keys see it: the block's length, points per column, whole columns in
    // the window and the point at the top of the leftmost column.
    struct Flow
    {
        int quantity = 0;
        int rows = 1;
        int columns = 1;
        int first = 0;
    };

    // The current point; meaningful while it is below the block's length (0 for a new window).
    int current() const { return m_current; }
    const CPointSelection& selection() const { return m_selection; }

    // Where `key` takes the current point `from`: up and down the flow by one point, left and right by
    // one column in the same row (right into the last column's last point when the row is shorter),
    // a page of whole visible columns, the first and the last point. -1 for an empty block.
    static int target(Key key, int from, const Flow& flow);
    // Moves the current point: plainly it becomes the selection alone, with Shift the selection runs
    // from its anchor to it, with Control it moves alone. True when the current point or the selection
    // changed.
    bool move(Key key, bool shift, bool control, const Flow& flow);
    // Space selects the current point alone; Control+Space adds or removes it.
    void space(bool control);
    void selectAll(int quantity);
    // A mouse click on a point: the list views' rule, and the point becomes the current one.
    void click(int point, bool shift, bool control);
    // The point becomes current and is selected alone (a found value); -1 only clears the selection.
    void setCurrent(int point);
    void clearSelection() { m_selection.clear(); }
    // The block has `quantity` points now: the current point and the selection stay inside it.
    void limit(int quantity);

    // The points Copy takes: the selection, or the current point when nothing is selected.
    std::vector<int> copyPoints() const;

private:
    CPointSelection m_selection;
    int m_current = 0;
};
