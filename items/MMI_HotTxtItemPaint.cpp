/*
 * Paints, prints and sizes the hot text button. While the button is selected, Draw swaps the fill
 * and ink colours. It then fills the box, frames it with a border inside the box, and writes the
 * text inset by the border width. FitToContent adds that same border on every side.
 */
#include "items/MMI_HotTxtItem.h"

#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

void CMMI_HotTxtItem::Draw(QPainter& painter, quint32 /*background*/)
{
    needsRedraw = selected;
    const bool pressed = selected != 0;
    const quint32 fill = pressed ? textColor : backColor;
    const quint32 ink = pressed ? backColor : textColor;
    const quint32 border = pressed ? backColor : borderColor;
    const ItemPaint::Box b = ItemPaint::box(bounds);
    const QRect r = ItemPaint::area(b);
    // An empty or inverted box gets neither fill nor border, but its text is still drawn.
    if (r.isValid()) {
        painter.fillRect(r, Colour::toQColor(fill));
        const int width = ItemPaint::penWidth(borderWidth);
        if (width > 0) {
            // The border lies inside the box.
            painter.save();
            QPen pen(Colour::toQColor(border), width);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Insetting the rectangle by half the pen width keeps the stroke inside the box: a
            // 4-pixel border covers exactly the outer 4 pixels.
            const qreal half = width / 2.0;
            painter.drawRect(QRectF(r).adjusted(half, half, -half, -half));
            painter.restore();
        }
    }
    const int inset = ItemPaint::penWidth(borderWidth);
    ItemPaint::text(painter, b.left + inset, b.top + inset, text,
                    ItemPaint::itemFont(useDefaultFont != 0, logFont), ink, true, fill);
}

void CMMI_HotTxtItem::Print(QPainter& painter, int scale)
{
    ItemPaint::printText(painter, ItemPaint::box(bounds), scale, text, useDefaultFont != 0, logFont);
}

void CMMI_HotTxtItem::FitToContent(const QPaintDevice* device)
{
    const QSize size = ItemPaint::textSize(text, ItemPaint::itemFont(useDefaultFont != 0, logFont), device);
    const int border = 2 * ItemPaint::penWidth(borderWidth);
    ItemPaint::fit(bounds, size + QSize(border, border));
}
