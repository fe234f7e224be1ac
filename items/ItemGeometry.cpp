/*
 * Holds the coordinates of form items. Each number from a form file is clamped to ±Limit before
 * any product or difference, so the later arithmetic in int stays in range.
 */
#include "items/ItemGeometry.h"

#include <algorithm>
#include <cmath>

namespace ItemPaint {

int held(qint64 v)
{
    return int(std::clamp<qint64>(v, -Limit, Limit));
}

int pixel(double v)
{
    if (std::isnan(v))
        return 0;
    // Clamping in double before the int cast keeps the conversion defined; 3e9, for example,
    // becomes 1048576.
    return int(std::clamp(v, double(-Limit), double(Limit)));
}

Box box(const QRect& bounds)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bounds.getCoords(&left, &top, &right, &bottom);
    return {held(left), held(top), held(right), held(bottom)};
}

Box scaled(const Box& b, int scale)
{
    // Multiplied in 64 bits, because 1048576 × a scale of 3000 would overflow int.
    return {held(qint64(b.left) * scale), held(qint64(b.top) * scale), held(qint64(b.right) * scale),
            held(qint64(b.bottom) * scale)};
}

QRect area(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

QRect area(const Box& b)
{
    return area(b.left, b.top, b.right, b.bottom);
}

int penWidth(qint64 width)
{
    return int(std::clamp<qint64>(width, 0, WidestPen));
}

} // namespace ItemPaint
