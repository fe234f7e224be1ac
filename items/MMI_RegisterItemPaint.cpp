/*
 * Paints a register item as text in its chosen font and colours. On screen the box is resized to
 * the painted text on every paint. Print and FitToContent only measure or print the text.
 */
#include "items/MMI_RegisterItem.h"

#include "items/ItemPaint.h"

void CMMI_RegisterItem::Draw(QPainter& painter, quint32 background)
{
    // A selected item stays marked for repainting, and an unselected one clears the mark.
    needsRedraw = selected;
    const QSize size = ItemPaint::textItem(
        painter, ItemPaint::box(bounds), selected != 0, transparent != 0, background, backColor,
        ItemPaint::itemFont(useDefaultFont != 0, logFont), textColor, shownText());
    // The box follows the text from one paint to the next.
    ItemPaint::fit(bounds, size);
}

void CMMI_RegisterItem::Print(QPainter& painter, int scale)
{
    ItemPaint::printText(painter, ItemPaint::box(bounds), scale, shownText(), useDefaultFont != 0, logFont);
}

void CMMI_RegisterItem::FitToContent(const QPaintDevice* device)
{
    // Measures FormatValue, not shownText, so the box fits the value text even while "?" is shown.
    ItemPaint::fit(bounds, ItemPaint::textSize(FormatValue(),
                                               ItemPaint::itemFont(useDefaultFont != 0, logFont), device));
}
