/*
 * Turns window size, line height and column width into counts of rows, scroll positions and
 * hit-tested points for a data view whose points flow down columns. It also caches each drawn line
 * and the status text so a redraw can skip text that has not changed.
 */
#include "display/DataLayout.h"

#include <algorithm>

int CDataLayout::dataRowsPerColumn() const
{
    // Rows below one header line; rows() instead uses the current topOffset.
    return lineHeight > 0 ? (clientHeight - lineHeight) / lineHeight : 0;
}

int CDataLayout::rows() const
{
    return lineHeight > 0 ? (clientHeight - topOffset) / lineHeight : 0;
}

int CDataLayout::scrollMaximum(int quantity, int heightWithoutBar) const
{
    if (lineHeight <= 0)
        return 0;
    // When every point fits without the bar, its maximum is 0 and it goes away. For example,
    // lineHeight 20, clientHeight 210 and topOffset 20 give 9 rows, and 30 points give a maximum
    // of 3.
    const int rowsWithoutBar = (heightWithoutBar - topOffset) / lineHeight;
    if (rowsWithoutBar <= 0 || quantity / rowsWithoutBar == 0)
        return 0;
    // The bar stays while there is somewhere to scroll to, even where no row fits beside it.
    return quantity / std::max(1, rows());
}

int CDataLayout::pointAt(int x, int y, int quantity) const
{
    if (y <= topOffset || columnWidth <= 0 || lineHeight <= 0 || x < 0)
        return NoPoint;
    // Column × points per column + first visible + row, in 64 bits. Column width 100, 9 rows per
    // column, x 250 and y 65 with topOffset and lineHeight 20 give 2 × 9 + first + 2.
    const qint64 index =
        qint64(x / columnWidth) * rowsPerColumn + firstVisiblePoint + (y - topOffset) / lineHeight;
    return index < quantity ? int(index) : NoPoint;
}

int CDataLayout::settleFirstVisible(int first, int quantity)
{
    // Returns the scroll position, counted in columns, of the clamped first point.
    firstVisiblePoint = std::clamp(first, 0, std::max(0, quantity - 1));
    const int r = rows();
    return r > 0 ? firstVisiblePoint / r : 0;
}

int CDataLayout::scrollByColumns(int columns, int quantity)
{
    return settleFirstVisible(firstVisiblePoint + columns * rows(), quantity);
}

int CDataLayout::thumbReleased(int position, int quantity)
{
    return settleFirstVisible(position * rows(), quantity);
}

void CDataLayout::beginDataDrawing()
{
    // Data starts below one header line, and rowsPerColumn is then fixed for the whole drawing
    // pass.
    topOffset = lineHeight;
    rowsPerColumn = dataRowsPerColumn();
}

bool CDataLayout::updateLine(int i, const QString& text)
{
    // Lines outside the cache are reported as changed, so they are always drawn.
    if (i < 0 || i >= CachedLines)
        return true;
    if (m_lineCache[i] == text)
        return false;
    m_lineCache[i] = text;
    return true;
}

bool CDataLayout::updateStatus(const QString& text)
{
    if (m_statusCache == text)
        return false;
    m_statusCache = text;
    return true;
}

const QString& CDataLayout::cachedLine(int i) const
{
    static const QString none;
    return i >= 0 && i < CachedLines ? m_lineCache[i] : none;
}

void CDataLayout::eraseCaches()
{
    for (QString& line : m_lineCache)
        line.clear();
    m_statusCache.clear();
}
