/*
 * Draws a chart model onto a QPainter or into an image. layout sizes the value axis and the legend
 * from the font's metrics and gives the plot what is left; paint then draws in this order:
 * background, grid and frame, the value axis of one pen, the time axis, the traces and cursor
 * clipped to the plot, and the legend. timeX, timeAt and valueY map between samples and plot
 * pixels, and tracePoints uses them to cut each pen's samples down to a few points per pixel
 * column. reading supplies the value text that both the legend's width and its lines use.
 */
#include "display/ChartPaint.h"

#include "display/ChartModel.h"
#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ChartPaint {

namespace {

// Gap in pixels around the plot and legend; kSwatch is the width kept for a pen's colour sample
// before its label.
constexpr int kMargin = 8;
constexpr int kSwatch = 16;
constexpr int kGridColumns = 5;
constexpr int kGridRows = 4;

// A value of the axis with as many decimals as its step between labels needs.
QString valueLabel(double v, double step)
{
    // Without a usable step, or for very large values, six significant digits are shown instead of
    // fixed decimals.
    if (!std::isfinite(step) || step <= 0 || std::abs(v) >= 1e9)
        return QString::number(v, 'g', 6);
    // One decimal more than the step's order of magnitude. A step of 0.25 gives floor(log10) = -1,
    // so 2 decimals ("0.25"); a step of 5 gives 1 decimal; a step of 100 gives -1, which is
    // clamped to 0.
    const int decimals = std::clamp(1 - int(std::floor(std::log10(step))), 0, 6);
    return QString::number(v, 'f', decimals);
}

// A time in local time, formatted by the span it belongs to: milliseconds when under 10 s are
// shown, day and month from 12 hours up, else hours to seconds.
QString timeLabel(qint64 ms, qint64 span)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    if (span < 10000)
        return t.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (span >= 12 * 3600 * 1000)
        return t.toString(QStringLiteral("dd.MM. HH:mm"));
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// The pen's samples in the shown range as trace points, with one sample either side so that the trace
// runs to the edges. Where many samples fall on one column only the first, lowest, highest and last
// are kept, which draws the same.
std::vector<ItemPaint::TracePoint> tracePoints(const CChartModel& model, int i,
                                               std::pair<qint64, qint64> range,
                                               std::pair<double, double> values, const QRect& plot)
{
    // Pen i's stored samples; k starts one sample before the first one at or after the range
    // start, so the trace enters from the left edge.
    const CSampleRing& samples = model.pen(i).samples;
    std::vector<ItemPaint::TracePoint> points;
    int k = std::max(0, samples.lowerBound(range.first) - 1);
    // The samples of the current column: the first, the lowest and highest (in the order they came)
    // and the last.
    struct Column
    {
        int x = 0;
        int count = 0;
        ItemPaint::TracePoint first, low, high, last;
        // Sample indices of the low and high points, which give the order those two are emitted
        // in.
        int lowAt = 0;
        int highAt = 0;
    } column;
    // Writes out the finished column: first, then low and high in arrival order, then last, each
    // skipped when it equals the point just written. For y values 50, 30, 70, 40 in that order,
    // the high point (30) came before the low one (70), so 50, 30, 70, 40 are all kept.
    const auto flush = [&] {
        if (column.count == 0)
            return;
        points.push_back(column.first);
        if (column.count > 1) {
            const bool lowFirst = column.lowAt <= column.highAt;
            for (const ItemPaint::TracePoint* p : {lowFirst ? &column.low : &column.high,
                                                   lowFirst ? &column.high : &column.low, &column.last}) {
                const ItemPaint::TracePoint& back = points.back();
                if (p->x != back.x || p->y != back.y)
                    points.push_back(*p);
            }
        }
        // Empties the column so that the next sample starts a new one.
        column.count = 0;
    };
    for (; k < samples.size(); ++k) {
        const CSampleRing::Sample& s = samples.at(k);
        const int x = timeX(s.timeMs, range, plot);
        // A NaN sample ends the current column and adds a gap marker with y 0 at its x.
        if (std::isnan(s.value)) {
            flush();
            points.push_back({x, 0, true});
        } else {
            const ItemPaint::TracePoint p{x, valueY(s.value, values, plot), false};
            // A sample in a new pixel column closes the previous column first.
            if (column.count > 0 && column.x != x)
                flush();
            if (column.count == 0) {
                column.x = x;
                column.first = column.low = column.high = p;
                column.lowAt = column.highAt = k;
            }
            // y grows downwards: the lowest value has the largest y.
            if (p.y > column.low.y) {
                column.low = p;
                column.lowAt = k;
            }
            if (p.y < column.high.y) {
                column.high = p;
                column.highAt = k;
            }
            column.last = p;
            ++column.count;
        }
        // The first sample past the range end is still included so the trace reaches the right
        // edge; the loop stops after it.
        if (s.timeMs > range.second)
            break;
    }
    flush();
    return points;
}

} // namespace

QString reading(const CChartModel& model, int i)
{
    // At the cursor while it is in view, else at the right edge (the newest sample while the chart
    // scrolls).
    const auto range = model.visibleRange();
    const std::optional<qint64> cursor = model.cursor();
    // For example, a cursor outside the shown range is ignored and the value at range.second is
    // read instead.
    const qint64 at = cursor && *cursor >= range.first && *cursor <= range.second ? *cursor : range.second;
    // With no lastTime yet there is no value to read and the text is empty.
    const std::optional<double> v = model.lastTime() ? model.valueAt(i, at) : std::nullopt;
    if (!v)
        return QString();
    if (std::isnan(*v))
        return QStringLiteral("-");
    const QString number = QString::fromLatin1(CChartModel::number(*v, model.pen(i).singlePrecision));
    return model.pen(i).unit.isEmpty() ? number : number + QLatin1Char(' ') + model.pen(i).unit;
}

Layout layout(const CChartModel& model, const QSize& size, const QFont& font)
{
    const QFontMetrics metrics(font);
    Layout l;
    l.lineHeight = std::max(1, metrics.height());
    // Legend width is at least the width of this sample text, widened to the longest label plus
    // its reading, so that each legend line fits.
    int legendWidth = metrics.horizontalAdvance(QStringLiteral("465536  -0.000000e+00")) + kSwatch + kMargin;
    for (int i = 0; i < model.penCount(); ++i)
        legendWidth =
            std::max(legendWidth, metrics.horizontalAdvance(model.pen(i).label + QStringLiteral("  ") +
                                                            reading(model, i)) +
                                      kSwatch + kMargin);
    const int axisWidth = metrics.horizontalAdvance(QStringLiteral("-0.00000e+00")) + kMargin;
    const int width = std::max(0, size.width() - axisWidth - legendWidth - 2 * kMargin);
    // The plot's height leaves one text line and 4 pixels below it for the time labels.
    const int height = std::max(0, size.height() - 2 * kMargin - l.lineHeight - 4);
    l.plot = QRect(axisWidth, kMargin, width, height);
    // The legend starts one margin right of the plot and is one lineHeight tall for each pen.
    l.legend = QRect(l.plot.right() + 1 + kMargin, kMargin, legendWidth, l.lineHeight * model.penCount());
    return l;
}

int timeX(qint64 timeMs, std::pair<qint64, qint64> range, const QRect& plot)
{
    // Span is at least 1 ms so that an empty range does not divide by zero. For range [1000, 2000]
    // and a plot 101 pixels wide, time 1500 maps to 0.5 × 100 = 50 before ItemPaint::pixel and the
    // plot's left edge are applied.
    const double span = double(std::max<qint64>(1, range.second - range.first));
    return plot.left() + ItemPaint::pixel(double(timeMs - range.first) / span * double(plot.width() - 1));
}

qint64 timeAt(int x, std::pair<qint64, qint64> range, const QRect& plot)
{
    const double span = double(range.second - range.first);
    // The inverse of timeX. With the same range and plot, x = left + 50 gives 50 / 100 × 1000 =
    // 500, so time 1500; the width is at least 1 to avoid dividing by zero.
    return range.first +
           qint64(std::llround(double(x - plot.left()) / double(std::max(1, plot.width() - 1)) * span));
}

int valueY(double value, std::pair<double, double> range, const QRect& plot)
{
    return ItemPaint::valueY(value, range.first, range.second, plot.top(), plot.bottom());
}

int legendEntryAt(const CChartModel& model, const Layout& l, const QPoint& p)
{
    if (!l.legend.contains(p))
        return -1;
    // Row from the top of the legend: with lineHeight 20 and the legend's top at 8, y = 50 gives
    // (50 - 8) / 20 = 2, the third pen.
    const int i = (p.y() - l.legend.top()) / l.lineHeight;
    return i < model.penCount() ? i : -1;
}

void paint(QPainter& painter, const CChartModel& model, const QSize& size, const QFont& font, int scalePen)
{
    const Layout l = layout(model, size, font);
    // These metrics use the painter's device, so text widths match the surface being drawn on
    // (layout's metrics do not).
    const QFontMetrics metrics(font, painter.device());
    const auto range = model.visibleRange();
    painter.save();
    painter.setFont(font);
    painter.fillRect(QRect(QPoint(0, 0), size), Colour::toQColor(Background));

    // With no pens only a hint is drawn; each early return restores the painter state saved above.
    if (model.penCount() == 0) {
        painter.setPen(Colour::toQColor(TextColour));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                         QStringLiteral("Select points in the scan window and choose Chart."));
        painter.restore();
        return;
    }
    // A plot narrower or shorter than 2 pixels is not drawn; only the background shows.
    if (l.plot.width() < 2 || l.plot.height() < 2) {
        painter.restore();
        return;
    }

    // Grid and frame, as the form trend draws its grid.
    const ItemPaint::Box box{l.plot.left(), l.plot.top(), l.plot.right(), l.plot.bottom()};
    painter.setPen(QPen(Colour::toQColor(GridColour), 0));
    ItemPaint::grid(painter, box, kGridColumns, kGridRows);
    painter.setPen(QPen(Colour::toQColor(FrameColour), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(l.plot.adjusted(0, 0, -1, -1));

    // Value axis of the scale pen, at the grid's horizontal lines and edges.
    const int scale = scalePen >= 0 && scalePen < model.penCount() ? scalePen : 0;
    const auto scaleRange = model.penRange(scale, range.first, range.second);
    painter.setPen(Colour::toQColor(model.pen(scale).colour));
    // Integer spacing of the horizontal grid lines, counted up from the bottom.
    const int dy = (box.bottom - box.top) / kGridRows;
    for (int k = 0; k <= kGridRows; ++k) {
        // The top label is placed on box.top itself, because the integer dy can leave a remainder:
        // a height of 203 gives dy = 50, and 4 × 50 would stop 3 pixels short of the top.
        const int y = k == kGridRows ? box.top : box.bottom - k * dy;
        const double v = scaleRange.first + (scaleRange.second - scaleRange.first) * k / kGridRows;
        const QString text = valueLabel(v, (scaleRange.second - scaleRange.first) / kGridRows);
        const int w = metrics.horizontalAdvance(text);
        painter.drawText(QPoint(l.plot.left() - 4 - w, y + metrics.ascent() / 2), text);
    }

    // Time axis under the grid's vertical lines and edges.
    if (model.lastTime()) {
        painter.setPen(Colour::toQColor(TextColour));
        const int dx = (box.right - box.left) / kGridColumns;
        for (int k = 0; k <= kGridColumns; ++k) {
            const int x = k == kGridColumns ? box.right : box.left + k * dx;
            const QString text = timeLabel(timeAt(x, range, l.plot), range.second - range.first);
            const int w = metrics.horizontalAdvance(text);
            // Centred under its grid line but kept inside the widget, so the end labels are not
            // cut off.
            const int left = std::clamp(x - w / 2, 0, std::max(0, size.width() - w));
            painter.drawText(QPoint(left, l.plot.bottom() + 4 + metrics.ascent()), text);
        }
    }

    // Traces, clipped to the plot; later pens draw over earlier ones.
    painter.save();
    // Clipping keeps thick trace pens and the cursor label inside the plot; the save above lets
    // the restore below remove it before the legend.
    painter.setClipRect(l.plot);
    for (int i = 0; i < model.penCount(); ++i) {
        const auto values = model.penRange(i, range.first, range.second);
        painter.setPen(QPen(Colour::toQColor(model.pen(i).colour), TraceWidth, Qt::SolidLine, Qt::SquareCap,
                            Qt::MiterJoin));
        ItemPaint::trace(painter, tracePoints(model, i, range, values, l.plot));
    }
    // The cursor, while it is in view.
    if (model.cursor() && *model.cursor() >= range.first && *model.cursor() <= range.second) {
        const int x = timeX(*model.cursor(), range, l.plot);
        painter.setPen(QPen(Colour::toQColor(TextColour), 0, Qt::DashLine));
        painter.drawLine(x, l.plot.top(), x, l.plot.bottom());
        // A span capped at 9999 ms always selects timeLabel's millisecond format for the cursor's
        // time.
        const QString text = timeLabel(*model.cursor(), std::min<qint64>(range.second - range.first, 9999));
        const int w = metrics.horizontalAdvance(text);
        // The label sits just right of the cursor line but is pushed left so it stays inside the
        // plot near its right edge.
        const int left = std::clamp(x + 3, l.plot.left(), std::max(l.plot.left(), l.plot.right() - w));
        // A background-coloured box behind the label keeps the traces from showing through its
        // text.
        painter.fillRect(QRect(left, l.plot.top() + 1, w, metrics.height()), Colour::toQColor(Background));
        painter.setPen(Colour::toQColor(TextColour));
        painter.drawText(QPoint(left, l.plot.top() + 1 + metrics.ascent()), text);
    }
    painter.restore();

    // Legend: swatch, label and value; the scale pen's label underlined.
    for (int i = 0; i < model.penCount(); ++i) {
        const int y = l.legend.top() + i * l.lineHeight;
        const QColor colour = Colour::toQColor(model.pen(i).colour);
        painter.fillRect(QRect(l.legend.left(), y + l.lineHeight / 2 - 2, kSwatch - 4, 4), colour);
        QFont entryFont = font;
        // The underline marks which pen the value axis belongs to; the font set here is undone by
        // the final restore.
        entryFont.setUnderline(i == scale);
        painter.setFont(entryFont);
        painter.setPen(Colour::toQColor(TextColour));
        painter.drawText(QPoint(l.legend.left() + kSwatch, y + metrics.ascent()),
                         model.pen(i).label + QStringLiteral("  ") + reading(model, i));
    }
    // Matches the first save, returning the painter to the caller's font, pen and brush.
    painter.restore();
}

QImage image(const CChartModel& model, const QSize& size, const QFont& font, int scalePen)
{
    // paint fills the whole size with the background before anything else, so every pixel of the
    // image is set.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter, model, size, font, scalePen);
    return image;
}

} // namespace ChartPaint
