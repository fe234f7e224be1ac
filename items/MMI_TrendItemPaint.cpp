/*
 * Paints a trend chart from its settings and samples. Draw calls paintChart at scale 1 with the
 * item's colours. Print calls it at the printer's scale with colours off, so every part keeps the
 * printer's pen and the frame is always outlined. Parts go in order frame, grid, labels, traces,
 * each inside save and restore so one part's pen does not reach the next.
 */
#include "items/MMI_TrendItem.h"

#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

void CMMI_TrendItem::paintChart(QPainter& painter, int scale, bool colours) const
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    // b stays in item units for the grid and traces, which are given the scale. The frame and
    // labels use the already scaled s.
    const ItemPaint::Box s = ItemPaint::scaled(b, scale);
    const QColor border = Colour::toQColor(borderColor);
    const QRect r = ItemPaint::area(s);

    // Frame: the background, and the border when asked for (the printer draws the frame in its pen).
    if (r.isValid()) {
        painter.save();
        if (colours) {
            painter.fillRect(r, Colour::toQColor(backColor));
            painter.setPen(QPen(border, ItemPaint::penWidth(lineWidth)));
            painter.setBrush(Qt::NoBrush);
        }
        // The border is drawn when asked for, and always when printing.
        if (showBorder || !colours)
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    // Grid: four vertical and three horizontal lines.
    if (showGrid) {
        painter.save();
        if (colours)
            painter.setPen(QPen(border, 0));
        ItemPaint::grid(painter, b, 5, 4, scale);
        painter.restore();
    }

    // Pen 1's limits at the right edge.
    if (showScaling) {
        painter.save();
        if (colours)
            painter.setPen(border);
        const QString low = CFormValue::label(pens[0].chartLow);
        const QString high = CFormValue::label(pens[0].chartHigh);
        // Subtracting half the text height centres each label on the bottom or top edge.
        const int h = ItemPaint::textSize(low, painter.font(), painter.device()).height();
        ItemPaint::plainText(painter, s.right, s.bottom - h / 2, low);
        ItemPaint::plainText(painter, s.right, s.top - h / 2, high);
        painter.restore();
    }

    // Traces: from the left edge, one step per sample; later pens draw over earlier ones.
    const float step = float(b.right - b.left) / float(points());
    for (const Pen& pen : pens) {
        if (!pen.enabled || pen.samples.isEmpty())
            continue;
        std::vector<ItemPaint::TracePoint> trace;
        trace.reserve(size_t(pen.samples.size()) + 1);
        const auto point = [&](int x, float v) {
            // Gap points get y 0 and the gap flag, so no value is mapped for them.
            if (isGap(v))
                return ItemPaint::TracePoint{x, 0, true};
            return ItemPaint::TracePoint{x, sampleY(v, pen.chartLow, pen.chartHigh, b.top, b.bottom), false};
        };
        // The first sample is added twice at the left edge, so a trace has one point more than the
        // samples and a single sample still gives two points.
        trace.push_back(point(b.left, pen.samples.first()));
        for (int k = 0; k < pen.samples.size(); ++k)
            trace.push_back(point(b.left + ItemPaint::pixel(float(k) * step), pen.samples[k]));
        painter.save();
        if (colours)
            painter.setPen(QPen(Colour::toQColor(pen.penColor), ItemPaint::penWidth(pen.lineWidth)));
        ItemPaint::trace(painter, trace, scale);
        painter.restore();
    }
}

void CMMI_TrendItem::Draw(QPainter& painter, quint32 background)
{
    if (selected) {
        // While selected, only a cleared, outlined box is shown, and the item stays marked for
        // repainting.
        ItemPaint::clear(painter, ItemPaint::box(bounds), background);
        ItemPaint::outline(painter, ItemPaint::box(bounds));
        needsRedraw = 1;
        return;
    }
    needsRedraw = 0;
    paintChart(painter, 1, true);
}

void CMMI_TrendItem::Print(QPainter& painter, int scale)
{
    paintChart(painter, scale, false);
}
