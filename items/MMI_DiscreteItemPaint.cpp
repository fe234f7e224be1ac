/*
 * Paints, prints and sizes the discrete item in either of its two modes. In text mode, the shown
 * text goes through the shared text helpers. In bitmap mode, zeroText and oneText are file paths:
 * reloadResources loads them and Draw stretches the state's bitmap over the box, while Print and
 * FitToContent do nothing.
 */
#include "items/MMI_DiscreteItem.h"

#include "items/ItemPaint.h"

void CMMI_DiscreteItem::reloadResources()
{
    // Both bitmaps are dropped first, so that after a switch to text mode none is left.
    zeroBitmap.reset();
    oneBitmap.reset();
    if (useBitmap) {
        zeroBitmap = ItemPaint::loadBitmap(zeroText);
        oneBitmap = ItemPaint::loadBitmap(oneText);
    }
}

void CMMI_DiscreteItem::Draw(QPainter& painter, quint32 background)
{
    // A selected item stays marked for redrawing in both modes.
    needsRedraw = selected;
    const ItemPaint::Box b = ItemPaint::box(bounds);
    if (!useBitmap) {
        ItemPaint::textItem(painter, b, selected != 0, transparent != 0, background, backColor,
                            ItemPaint::itemFont(useDefaultFont != 0, logFont), textColor, shownText());
        return;
    }
    // The "?" of a failed poll, the hatch of a missing bitmap and a bitmap with transparent parts
    // leave pixels untouched: the box starts from the form background.
    ItemPaint::clear(painter, b, background);
    if (selected) {
        ItemPaint::outline(painter, b);
    } else if (request.completionCode != Completion::Success) {
        ItemPaint::plainText(painter, b.left, b.top, QStringLiteral("?"));
    } else {
        ItemPaint::bitmap(painter, b, (CurrentState() ? oneBitmap : zeroBitmap).get());
    }
}

void CMMI_DiscreteItem::Print(QPainter& painter, int scale)
{
    if (!useBitmap)
        ItemPaint::printText(painter, ItemPaint::box(bounds), scale, shownText(), useDefaultFont != 0,
                             logFont);
}

void CMMI_DiscreteItem::FitToContent(const QPaintDevice* device)
{
    if (useBitmap)
        return;
    const QFont font = ItemPaint::itemFont(useDefaultFont != 0, logFont);
    ItemPaint::fit(
        bounds,
        ItemPaint::textSize(zeroText, font, device).expandedTo(ItemPaint::textSize(oneText, font, device)));
}
