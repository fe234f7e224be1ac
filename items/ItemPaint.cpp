/*
 * Draws the pieces that form items share. Each piece works on a Box whose coordinates are already
 * held, so sizes and scaled products stay within int. The functions that change pen, brush or font
 * save and restore the painter, so those settings do not carry over to the next item. Text
 * placement turns a top-left corner into a baseline by adding the font's ascent. Grids, traces and
 * printed text multiply by the printer scale last.
 */
#include "items/ItemPaint.h"

#include "link/Colour.h"
#include "link/FontRecord.h"
#include "link/Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ItemPaint {

namespace {
// Bitmaps larger than this are not decoded (bytes of the decoded image).
constexpr int kLargestBitmapMiB = 64;
} // namespace

void clear(QPainter& painter, const Box& b, quint32 background)
{
    const QRect r = area(b);
    if (r.isValid())
        painter.fillRect(r, Colour::toQColor(background));
}

void outline(QPainter& painter, const Box& b)
{
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    const QRect r = area(b);
    if (r.isValid())
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
}

void placeholder(QPainter& painter, const Box& b)
{
    const QRect r = area(b);
    if (!r.isValid())
        return;
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QBrush(Qt::black, Qt::FDiagPattern));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
}

void bitmap(QPainter& painter, const Box& b, const QImage* image)
{
    if (!image || image->isNull()) {
        placeholder(painter, b);
        return;
    }
    const QRect r = area(b);
    if (r.isValid())
        painter.drawImage(r, *image);
}

std::shared_ptr<const QImage> loadBitmap(const QString& path)
{
    // Devices and pipes could block the reader or never end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    QImageReader reader(path);
    // The limit is in megabytes. An image whose decoded size exceeds it fails to read, and the
    // function returns nullptr.
    reader.setAllocationLimit(kLargestBitmapMiB);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return nullptr;
    // Returned as a shared pointer to const, so copies of the pointer share one decoded image that
    // none of them can change.
    return std::make_shared<const QImage>(std::move(image));
}

QFont stockFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A pixel size, not a point size, keeps the stock font 13 pixels high whatever the device's
    // resolution.
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

QFont itemFont(bool useDefaultFont, const CFontRecord& logFont)
{
    return useDefaultFont ? stockFont() : Fonts::toQFont(logFont);
}

QFont printFont(const CFontRecord& logFont, int scale)
{
    CFontRecord r = logFont;
    // Multiplied in 64 bits and held to ±Limit like coordinates; a height of −20 at scale 6
    // becomes −120.
    r.height = int(std::clamp<qint64>(qint64(r.height) * scale, -Limit, Limit));
    r.width = int(std::clamp<qint64>(qint64(r.width) * scale, -Limit, Limit));
    return Fonts::toQFont(r);
}

void fit(QRect& bounds, const QSize& size)
{
    const Box b = box(bounds);
    // Width and height are added to the held left and top, so a huge stored left cannot overflow;
    // left 10 with width 50 gives right 60.
    bounds.setRight(held(qint64(b.left) + size.width()));
    bounds.setBottom(held(qint64(b.top) + size.height()));
}

QSize textSize(const QString& text, const QFont& font, const QPaintDevice* device)
{
    // Without a device the metrics are the screen's; a printer's resolution gives other sizes for
    // the same font.
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

QSize text(QPainter& painter, int x, int y, const QString& text, const QFont& font, quint32 colour,
           bool opaque, quint32 back)
{
    // Measured on the painter's own device, so the returned size and the opaque fill match what is
    // drawn.
    const QSize size = textSize(text, font, painter.device());
    painter.save();
    painter.setFont(font);
    if (opaque)
        painter.fillRect(QRect(QPoint(x, y), size), Colour::toQColor(back));
    painter.setPen(Colour::toQColor(colour));
    // drawText takes a baseline point, so the ascent moves the top-left y down to it.
    painter.drawText(QPoint(x, y + QFontMetrics(font, painter.device()).ascent()), text);
    painter.restore();
    return size;
}

QSize plainText(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics(painter.font(), painter.device());
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

QSize textItem(QPainter& painter, const Box& b, bool selected, bool transparent, quint32 background,
               quint32 backColor, const QFont& font, quint32 textColor, const QString& shown)
{
    const QRect r = area(b);
    // A transparent item fills with the form background and an opaque one with its own back
    // colour; either way the earlier text disappears.
    if (r.isValid())
        painter.fillRect(r, Colour::toQColor(transparent ? background : backColor));
    if (selected)
        outline(painter, b);
    // The text is drawn after the outline, so an opaque text background covers the outline where
    // the two meet at the top-left corner.
    return text(painter, b.left, b.top, shown, font, textColor, !transparent, backColor);
}

void printText(QPainter& painter, const Box& b, int scale, const QString& shown, bool useDefaultFont,
               const CFontRecord& logFont)
{
    const Box s = scaled(b, scale);
    painter.save();
    // With the default font the text prints in the printer's current font, not in stockFont().
    if (!useDefaultFont)
        painter.setFont(printFont(logFont, scale));
    plainText(painter, s.left, s.top, shown);
    painter.restore();
}

void grid(QPainter& painter, const Box& b, int columns, int rows, int scale)
{
    const Box s = scaled(b, scale);
    // A count of zero or less draws no lines and avoids a division by zero.
    if (columns > 0) {
        // The step comes from the unscaled width and is scaled afterwards. With width 100, 3
        // columns and scale 2, dx is 33 and the lines fall at x = 2·(left+33) and 2·(left+66); the
        // last column takes the remainder.
        const int dx = (b.right - b.left) / columns;
        for (int k = 1; k < columns; ++k) {
            const int x = held(qint64(b.left + k * dx) * scale);
            painter.drawLine(x, s.top, x, s.bottom);
        }
    }
    if (rows > 0) {
        const int dy = (b.bottom - b.top) / rows;
        for (int k = 1; k < rows; ++k) {
            const int y = held(qint64(b.top + k * dy) * scale);
            painter.drawLine(s.left, y, s.right, y);
        }
    }
}

void trace(QPainter& painter, const std::vector<TracePoint>& points, int scale)
{
    QPolygon line;
    // flush ends the current run: one point draws a dot, more points draw a polyline, and none
    // draws nothing.
    const auto flush = [&] {
        if (line.size() == 1)
            painter.drawPoint(line.first());
        else if (line.size() > 1)
            painter.drawPolyline(line);
        line.clear();
    };
    for (const TracePoint& p : points) {
        // A gap ends the run without adding a point, so no line crosses it.
        if (p.gap) {
            flush();
            continue;
        }
        line << QPoint(held(qint64(p.x) * scale), held(qint64(p.y) * scale));
    }
    // The run after the last gap is drawn here.
    flush();
}

} // namespace ItemPaint
