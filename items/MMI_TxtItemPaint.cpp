/*
 * Paints a static text item. Draw paints the text in the item's font and colours inside its box,
 * showing the selection state. Print prints it at the printer's scale, and FitToContent resizes
 * the box to the measured text.
 */
#include "items/MMI_TxtItem.h"

#include "items/ItemPaint.h"

void CMMI_TxtItem::Draw(QPainter& painter, quint32 background)
{
    // A selected item stays marked for repainting. The box is not resized here, only in
    // FitToContent.
    needsRedraw = selected;
    ItemPaint::textItem(painter, ItemPaint::box(bounds), selected != 0, transparent != 0, background,
                        backColor, ItemPaint::itemFont(useDefaultFont != 0, logFont), textColor, text);
}

void CMMI_TxtItem::Print(QPainter& painter, int scale)
{
    ItemPaint::printText(painter, ItemPaint::box(bounds), scale, text, useDefaultFont != 0, logFont);
}

void CMMI_TxtItem::FitToContent(const QPaintDevice* device)
{
    ItemPaint::fit(bounds,
                   ItemPaint::textSize(text, ItemPaint::itemFont(useDefaultFont != 0, logFont), device));
}
