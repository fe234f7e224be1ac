/*
 * Loads the bitmap named by the item's path and paints it over the box, or only an outline while
 * the item is selected.
 */
#include "items/MMI_BmpItem.h"

#include "items/ItemPaint.h"

void CMMI_BmpItem::reloadResources()
{
    bitmap = ItemPaint::loadBitmap(path);
}

void CMMI_BmpItem::Draw(QPainter& painter, quint32 background)
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    ItemPaint::clear(painter, b, background);
    if (selected) {
        ItemPaint::outline(painter, b);
        needsRedraw = 1;
        return;
    }
    needsRedraw = 0;
    ItemPaint::bitmap(painter, b, bitmap.get());
}
