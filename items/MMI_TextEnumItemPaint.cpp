/*
 * Sizes the box to the widest and tallest entry texts in the item's font, so any entry can be
 * shown without a resize.
 */
#include "items/MMI_TextEnumItem.h"

#include "items/ItemPaint.h"

void CMMI_TextEnumItem::FitToContent(const QPaintDevice* device)
{
    const QFont font = ItemPaint::itemFont(useDefaultFont != 0, logFont);
    QSize largest(0, 0);
    for (const CTextEnumeration& e : entries)
        largest = largest.expandedTo(ItemPaint::textSize(e.text, font, device));
    ItemPaint::fit(bounds, largest);
}
