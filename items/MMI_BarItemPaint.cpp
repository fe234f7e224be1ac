/*
 * Paints the bar graph. paintBar splits the box at fillEdge into a filled and an empty rectangle,
 * and paintLabels puts the two limit texts beside it. Draw uses both in the item's colours on the
 * screen, adding an optional border; Print uses them at the printer's scale in its pen and brush.
 */
#include "items/MMI_BarItem.h"

#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

void CMMI_BarItem::paintBar(QPainter& painter, int left, int top, int right, int bottom, bool colours) const
{
    const int edge = fillEdge(left, top, right, bottom);
    // The fraction keeps the edge between the box's sides, so the two areas meet without overlap,
    // and one of them is empty when the value is at or beyond a limit.
    const QRect filled =
        vertical ? ItemPaint::area(left, edge, right, bottom) : ItemPaint::area(left, top, edge, bottom);
    const QRect rest =
        vertical ? ItemPaint::area(left, top, right, edge) : ItemPaint::area(edge, top, right, bottom);
    if (colours) {
        if (filled.isValid())
            painter.fillRect(filled, Colour::toQColor(textColor));
        if (rest.isValid())
            painter.fillRect(rest, Colour::toQColor(backColor));
        return;
    }
    // Without colours, each part is outlined in the painter's current pen and filled with its
    // current brush.
    for (const QRect& r : {filled, rest}) {
        if (r.isValid())
            painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void CMMI_BarItem::paintLabels(QPainter& painter, int left, int top, int right, int bottom,
                               const QColor* background) const
{
    const QString low = CFormValue::label(lowLimit);
    const QString high = CFormValue::label(highLimit);
    const QSize lowSize = ItemPaint::textSize(low, painter.font(), painter.device());
    const QSize highSize = ItemPaint::textSize(high, painter.font(), painter.device());
    // A vertical bar has its labels to its right, each centred on the y of its end. A horizontal
    // bar has them below, centred on the left and right x.
    const QPoint lowAt = vertical ? QPoint(right, bottom - lowSize.height() / 2)
                                  : QPoint(left - lowSize.width() / 2, bottom);
    const QPoint highAt = vertical ? QPoint(right, top - highSize.height() / 2)
                                   : QPoint(right - highSize.width() / 2, bottom);
    if (background) {
        painter.fillRect(QRect(lowAt, lowSize), *background);
        painter.fillRect(QRect(highAt, highSize), *background);
    }
    ItemPaint::plainText(painter, lowAt.x(), lowAt.y(), low);
    ItemPaint::plainText(painter, highAt.x(), highAt.y(), high);
}

void CMMI_BarItem::Draw(QPainter& painter, quint32 background)
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    // The early return leaves needsRedraw at 1, so the item is drawn again until it is unselected
    // with a good answer, and no value is read from a failed one.
    if (selected || request.completionCode != Completion::Success) {
        // No bar of an earlier value stays inside the outline.
        ItemPaint::clear(painter, b, background);
        ItemPaint::outline(painter, b);
        needsRedraw = 1;
        return;
    }
    needsRedraw = 0;
    paintBar(painter, b.left, b.top, b.right, b.bottom, true);
    if (showScaling) {
        painter.save();
        painter.setPen(Colour::toQColor(borderColor));
        const QColor behind = Colour::toQColor(background);
        paintLabels(painter, b.left, b.top, b.right, b.bottom, &behind);
        painter.restore();
    }
    if (showBorder) {
        const QRect r = ItemPaint::area(b);
        if (r.isValid()) {
            painter.save();
            // The pen width is held to 0 … WidestPen, and 0 gives a cosmetic one-pixel pen.
            painter.setPen(QPen(Colour::toQColor(borderColor), ItemPaint::penWidth(lineWidth)));
            painter.setBrush(Qt::NoBrush);
            // The border lies over the bar's outer pixels; a wider pen, centred on the line, also
            // reaches outside the box.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.restore();
        }
    }
}

void CMMI_BarItem::Print(QPainter& painter, int scale)
{
    const ItemPaint::Box s = ItemPaint::scaled(ItemPaint::box(bounds), scale);
    // The box is scaled here but the labels are measured in the printer's font on its device, so
    // they sit beside the scaled box.
    paintBar(painter, s.left, s.top, s.right, s.bottom, false);
    if (showScaling)
        paintLabels(painter, s.left, s.top, s.right, s.bottom);
}
