#pragma once

#include "items/ItemGeometry.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class CFontRecord;
class QImage;
class QPaintDevice;
class QPainter;

// Drawing helpers that every form item uses, on the geometry of items/ItemGeometry.h.
namespace ItemPaint {

// The box filled with the form background (0x00BBGGRR): what an item draws first when the rest of its
// drawing may leave pixels of the box untouched, so that nothing of its last drawing stays.
void clear(QPainter& painter, const Box& b, quint32 background);
// A black 1-pixel outline of the box, not filled.
void outline(QPainter& painter, const Box& b);
// The stand-in for an absent bitmap: a black outline and a black forward-diagonal hatch.
void placeholder(QPainter& painter, const Box& b);
// The bitmap stretched over the box, or the placeholder when there is none.
void bitmap(QPainter& painter, const Box& b, const QImage* image);
// Loads a bitmap file; a path that is not a readable regular file, or whose image is too large to
// decode, gives none.
std::shared_ptr<const QImage> loadBitmap(const QString& path);

// The fixed font of items that do not use their own.
QFont stockFont();
// An item's font: its own, made from the font record, or the stock font.
QFont itemFont(bool useDefaultFont, const CFontRecord& logFont);
// A font record's font with height and width multiplied by the printer scale.
QFont printFont(const CFontRecord& logFont, int scale);
// Sets right = left + width and bottom = top + height (left and top as held).
void fit(QRect& bounds, const QSize& size);
// Width and height of a text in a font, on the device when one is given (else the screen).
QSize textSize(const QString& text, const QFont& font, const QPaintDevice* device = nullptr);

// Draws a text with its top-left corner at (x, y), in the colour (0x00BBGGRR) and on an opaque
// background of `back` when `opaque`; returns its size.
QSize text(QPainter& painter, int x, int y, const QString& text, const QFont& font, quint32 colour,
           bool opaque, quint32 back);
// The same in the painter's current font and pen, transparent.
QSize plainText(QPainter& painter, int x, int y, const QString& text);

// The look of the text-bearing items: the box filled with the form background (transparent) or the
// item's back colour, a black outline while selected, then the text at the top-left corner, on an
// opaque back colour unless transparent. Returns the text's size.
QSize textItem(QPainter& painter, const Box& b, bool selected, bool transparent, quint32 background,
               quint32 backColor, const QFont& font, quint32 textColor, const QString& text);
// Prints a text with its top-left corner at the scaled corner of the box: in the item's own font scaled
// when it has one, else in the printer's current font. No box, fill or border.
void printText(QPainter& painter, const Box& b, int scale, const QString& text, bool useDefaultFont,
               const CFontRecord& logFont);

// Trends: the form's trend chart and the scan window's chart draw their grids and traces with these.
// columns − 1 vertical and rows − 1 horizontal 1-pixel lines in the painter's pen, dividing the box in
// equal integer steps ((right − left) / columns, (bottom − top) / rows), every coordinate multiplied by
// the printer scale.
void grid(QPainter& painter, const Box& b, int columns, int rows, int scale = 1);
// One point of a trace in pixels, or a gap that breaks the line.
struct TracePoint
{
    int x = 0;
    int y = 0;
    bool gap = false;
};
// The trace in the painter's pen: lines from point to point, broken at gaps (a point alone between
// gaps is a dot), every coordinate multiplied by the printer scale.
void trace(QPainter& painter, const std::vector<TracePoint>& points, int scale = 1);

} // namespace ItemPaint
