/*
 * Routes the drawing, printing, fitting and bitmap reloading of a form item to the members of its
 * own class. asOwnKind switches on kind() and casts the item down. Each ItemDrawing call passes it
 * a generic lambda, which is instantiated once per class. CMMI_Item::Draw here is what an item of
 * an unlisted kind draws: its box filled with the form background and outlined in black.
 */
#include "items/ItemDraw.h"

#include "items/ItemPaint.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_EllipseItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterBitItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Colour.h"

#include <QPainter>

namespace {

// Calls `f` with the item as its own class, so that the members `f` names are the ones of that kind
// (or the nearest base class that has them).
template <typename F> void asOwnKind(CMMI_Item& item, F&& f)
{
    // Each case relies on kind() naming the object's real class, since static_cast does no check
    // at run time.
    switch (item.kind()) {
    case CMMI_Item::TextKind:
        return f(static_cast<CMMI_TxtItem&>(item));
    case CMMI_Item::DiscreteKind:
        return f(static_cast<CMMI_DiscreteItem&>(item));
    case CMMI_Item::RegisterKind:
        return f(static_cast<CMMI_RegisterItem&>(item));
    case CMMI_Item::RectKind:
        return f(static_cast<CMMI_RectItem&>(item));
    case CMMI_Item::BitmapKind:
        return f(static_cast<CMMI_BmpItem&>(item));
    case CMMI_Item::BarKind:
        return f(static_cast<CMMI_BarItem&>(item));
    case CMMI_Item::TrendKind:
        return f(static_cast<CMMI_TrendItem&>(item));
    case CMMI_Item::DialKind:
        return f(static_cast<CMMI_DialItem&>(item));
    case CMMI_Item::EllipseKind:
        return f(static_cast<CMMI_EllipseItem&>(item));
    case CMMI_Item::TextEnumKind:
        return f(static_cast<CMMI_TextEnumItem&>(item));
    case CMMI_Item::RegisterBitKind:
        return f(static_cast<CMMI_RegisterBitItem&>(item));
    case CMMI_Item::HotTextKind:
        return f(static_cast<CMMI_HotTxtItem&>(item));
    // Any other kind is called through the base class's members.
    default:
        return f(item);
    }
}

} // namespace

void ItemDrawing::draw(CMMI_Item& item, QPainter& painter, quint32 background)
{
    // Draw is named on the cast type, so the call resolves at compile time to that class's own
    // member, or its nearest base's.
    asOwnKind(item, [&](auto& own) { own.Draw(painter, background); });
}

void ItemDrawing::print(CMMI_Item& item, QPainter& painter, int scale)
{
    asOwnKind(item, [&](auto& own) { own.Print(painter, scale); });
}

void ItemDrawing::fitToContent(CMMI_Item& item, const QPaintDevice* device)
{
    asOwnKind(item, [&](auto& own) { own.FitToContent(device); });
}

void ItemDrawing::reloadResources(CMMI_Item& item)
{
    asOwnKind(item, [&](auto& own) { own.reloadResources(); });
}

void CMMI_Item::Draw(QPainter& painter, quint32 background)
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Colour::toQColor(background));
    const QRect r = ItemPaint::area(b);
    // A box with right ≤ left or bottom ≤ top gives an invalid area and nothing is drawn. The
    // one-pixel shrink is needed because drawRect with a 0-width pen also covers the right and
    // bottom lines, so the outline stays on pixels left … right − 1.
    if (r.isValid())
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
    // A selected item stays due for redrawing; any other item is marked drawn.
    needsRedraw = selected;
}
