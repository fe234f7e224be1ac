/*
 * Paints a rectangle or ellipse item. Draw sets the screen pen and brush from the item's colours,
 * or a thin black outline with no fill while it is selected. Print keeps the printer's current pen
 * and brush and scales the box. Both pass the box to paintShape.
 */
#include "items/MMI_RectItem.h"

#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

void CMMI_RectItem::paintShape(QPainter& painter, const QRect& area) const
{
    if (!area.isValid())
        return;
    // The area shrinks by one pixel on the right and bottom so the outline lies inside it; an
    // invalid area paints nothing.
    const QRect shape = area.adjusted(0, 0, -1, -1);
    if (isEllipse)
        painter.drawEllipse(shape);
    else
        painter.drawRect(shape);
}

void CMMI_RectItem::Draw(QPainter& painter, quint32 /*background*/)
{
    painter.save();
    if (selected) {
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        // A selected item stays marked for repainting, and an unselected one clears the mark.
        needsRedraw = 1;
    } else {
        painter.setPen(QPen(Colour::toQColor(lineColor), ItemPaint::penWidth(lineWidth)));
        painter.setBrush(transparent ? QBrush(Qt::NoBrush) : QBrush(Colour::toQColor(fillColor)));
        needsRedraw = 0;
    }
    paintShape(painter, ItemPaint::area(ItemPaint::box(bounds)));
    painter.restore();
}

void CMMI_RectItem::Print(QPainter& painter, int scale)
{
    paintShape(painter, ItemPaint::area(ItemPaint::scaled(ItemPaint::box(bounds), scale)));
}
