/*
 * Implements the base form item: the factory that turns a kind code into a default item of its
 * class, the common record part and its JSON, and the two hit tests. The kinds' Archive methods
 * start with ArchiveCommon and their toJson methods start from commonJson, so bounds, selected and
 * itemType come first.
 */
#include "items/MMI_Item.h"

#include "items/ItemArchive.h"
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
#include "link/Archive.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"

std::unique_ptr<CMMI_Item> CMMI_Item::create(qint32 kind)
{
    // Without a display-default font, text-bearing items start from a default-constructed font
    // record.
    return create(kind, CFontRecord());
}

std::unique_ptr<CMMI_Item> CMMI_Item::create(qint32 kind, const CFontRecord& defaultFont)
{
    std::unique_ptr<CMMI_Item> item;
    switch (kind) {
    case TextKind:
        item = std::make_unique<CMMI_TxtItem>(defaultFont);
        break;
    case DiscreteKind:
        item = std::make_unique<CMMI_DiscreteItem>(defaultFont);
        break;
    case RegisterKind:
        item = std::make_unique<CMMI_RegisterItem>(defaultFont);
        break;
    case RectKind:
        item = std::make_unique<CMMI_RectItem>();
        break;
    case BitmapKind:
        item = std::make_unique<CMMI_BmpItem>();
        break;
    case BarKind:
        item = std::make_unique<CMMI_BarItem>(defaultFont);
        break;
    case TrendKind:
        item = std::make_unique<CMMI_TrendItem>();
        break;
    case DialKind:
        item = std::make_unique<CMMI_DialItem>(defaultFont);
        break;
    case EllipseKind:
        item = std::make_unique<CMMI_EllipseItem>();
        break;
    case TextEnumKind:
        item = std::make_unique<CMMI_TextEnumItem>(defaultFont);
        break;
    case RegisterBitKind:
        item = std::make_unique<CMMI_RegisterBitItem>(defaultFont);
        break;
    case HotTextKind:
        item = std::make_unique<CMMI_HotTxtItem>(defaultFont);
        break;
    default:
        // Unknown codes, including 0 and anything above 12, give nullptr.
        return nullptr;
    }
    // The stored itemType is made to match the requested code, whatever the constructor set.
    item->itemType = kind;
    return item;
}

void CMMI_Item::Archive(CArchive& ar, int /*version*/)
{
    // A bare item has no fields, yet loading one still marks it for redrawing.
    if (ar.isLoading())
        needsRedraw = 1;
}

void CMMI_Item::ArchiveCommon(CArchive& ar)
{
    ItemArchive::io(ar, bounds);
    ItemArchive::io(ar, selected);
    ItemArchive::io(ar, itemType);
    // Loaded items are marked for redrawing so that the form repaints them with their new data.
    if (ar.isLoading())
        needsRedraw = 1;
}

bool CMMI_Item::HitTest(const QPoint& point) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bounds.getCoords(&left, &top, &right, &bottom);
    // Edges count: for an item from 0,0 to 10,10, the point 10,5 hits.
    return left <= point.x() && point.x() <= right && top <= point.y() && point.y() <= bottom;
}

bool CMMI_Item::edgeHitTest(const QRect& bounds, qint64 band, qint64 smallest, const QPoint& point)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bounds.getCoords(&left, &top, &right, &bottom);
    const qint64 x = point.x();
    const qint64 y = point.y();
    // With band 3 on a box from 0,0 to 20,20, x = -3 passes this test and x = -4 misses.
    if (x < left - band || x > right + band || y < top - band || y > bottom + band)
        return false;
    const bool large = qint64(right) - left > smallest && qint64(bottom) - top > smallest;
    // The same 20-by-20 box is larger than smallest 6, so its inner area runs from 3 to 17. The
    // point 10,10 misses, while 2,10 lies in the edge band and hits.
    if (large && x >= left + band && x <= right - band && y >= top + band && y <= bottom - band)
        return false;
    return true;
}

std::unique_ptr<CModbusMsg> CMMI_Item::CreateWriteRequest(CPrompter& /*prompter*/)
{
    // Items without a writable point return nothing; kinds that can write override this.
    return nullptr;
}

QJsonObject CMMI_Item::commonJson() const
{
    return QJsonObject{
        {QStringLiteral("itemType"), itemType},
        {QStringLiteral("bounds"), ItemArchive::json(bounds)},
        {QStringLiteral("selected"), selected},
    };
}

QJsonObject CMMI_Item::toJson(int /*version*/) const
{
    return commonJson();
}
