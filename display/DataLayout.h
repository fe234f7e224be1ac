#pragma once

#include <QString>

#include <array>

// The arithmetic of the data view without the drawing: columns of point lines under a status line,
// sideways scrolling by whole columns, the point under the mouse, and the caches that let a poll repaint
// only the lines whose text changed.
class CDataLayout
{
public:
    static constexpr int CachedLines = 2000;
    static constexpr int NoPoint = -1;

    // Data lines in one column below the status line: (client height − line height) ÷ line height.
    int dataRowsPerColumn() const;
    // Rows with the current top offset: (client height − top offset) ÷ line height.
    int rows() const;
    // Upper end of the horizontal scroll range: quantity ÷ rows (0 when no row fits).
    int scrollMaximum(int quantity) const { return scrollMaximum(quantity, clientHeight); }
    // The same for a view whose scroll bar takes height while it is shown: whether there is anywhere to
    // scroll at all is decided from `heightWithoutBar`, the client height the view has with the bar
    // hidden. Deciding it from the height left beside the bar would take the bar away again where the
    // bar takes the last row (no rows, no range), and the bar would come and go for ever.
    int scrollMaximum(int quantity, int heightWithoutBar) const;

    // Index of the point at (x, y), or NoPoint in the status line or past the last point.
    int pointAt(int x, int y, int quantity) const;

    // Scrolling moves the first visible point by whole columns and keeps it within 0 … quantity − 1.
    // Both return the scroll bar position (first visible point ÷ rows).
    int scrollByColumns(int columns, int quantity);
    int thumbReleased(int position, int quantity);

    // Start of a data drawing: top offset = line height, rows per column recomputed.
    void beginDataDrawing();
    // Stores the text drawn for point i; true when it differs from what was drawn last (the line must be
    // redrawn). Points beyond the cache always redraw.
    bool updateLine(int i, const QString& text);
    // The same for the status line.
    bool updateStatus(const QString& text);
    const QString& cachedLine(int i) const;
    const QString& cachedStatus() const { return m_statusCache; }
    // Erasing the background empties every cache so that the next drawing paints every line.
    void eraseCaches();

    int lineHeight = 0;
    int characterWidth = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int topOffset = 0;
    int rowsPerColumn = 0;
    int columnWidth = 0;
    int firstVisiblePoint = 0;

private:
    int settleFirstVisible(int first, int quantity);

    std::array<QString, CachedLines> m_lineCache;
    QString m_statusCache;
};
