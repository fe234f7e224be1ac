#pragma once

#include <QRect>

// The geometry of form items, without drawing: the item data and their painters share it. A box is
// left, top, right, bottom, and a filled box covers the pixels from left to right − 1 and top to
// bottom − 1. Values from a form file may be anything, so every coordinate is held within ±Limit before
// it is used and numbers become pixels without overflow.
namespace ItemPaint {

constexpr int Limit = 1 << 20;
// Pen widths beyond this draw as this.
constexpr int WidestPen = 1000;

struct Box
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A coordinate held within ±Limit.
int held(qint64 v);
// A number as a pixel coordinate: truncated toward zero, held within ±Limit; not a number is 0.
int pixel(double v);
// The item's bounds as stored, each coordinate held within ±Limit.
Box box(const QRect& bounds);
// Every coordinate multiplied by the printer scale.
Box scaled(const Box& b, int scale);
// The pixels a filled box covers; empty when right ≤ left or bottom ≤ top.
QRect area(const Box& b);
QRect area(int left, int top, int right, int bottom);
int penWidth(qint64 width);

// The y of a value between the limits drawn at the bottom and top edges: beyond them the edge, in
// between bottom − trunc((v − low) / (high − low) × (bottom − top)) computed in the value's own precision.
template <typename T> int valueY(T v, T low, T high, int top, int bottom)
{
    if (v < low)
        return bottom;
    if (v > high)
        return top;
    return bottom - pixel(double((v - low) / (high - low) * T(bottom - top)));
}

} // namespace ItemPaint
