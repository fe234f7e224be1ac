#include "items/MMI_DialItem.h"

#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

void CMMI_DialItem::reloadResources()
{
    faceBitmap = ItemPaint::loadBitmap(facePath);
}

void CMMI_DialItem::Draw(QPainter& painter, quint32 background)
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    // Neither the hatch that stands for a missing face nor a face with transparent parts covers the
    // needle drawn last.
    ItemPaint::clear(painter, b, background);
    if (selected) {
        ItemPaint::outline(painter, b);
        needsRedraw = 1;
        return;
    }
    needsRedraw = 0;
    ItemPaint::bitmap(painter, b, faceBitmap.get());
    painter.save();
    QPen pen(Colour::toQColor(needleColor), ItemPaint::penWidth(needleWidth));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(pivot(), needleTip());
    painter.restore();
}
