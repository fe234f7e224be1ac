#include "items/MMI_BmpItem.h"

#include "items/ItemArchive.h"
#include "items/ItemPaint.h"

void CMMI_BmpItem::Archive(CArchive& ar, int /*version*/)
{
    ArchiveCommon(ar);
    ItemArchive::io(ar, path);
}

void CMMI_BmpItem::reloadResources()
{
    bitmap = ItemPaint::loadBitmap(path);
}

QJsonObject CMMI_BmpItem::toJson(int /*version*/) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("path"), path);
    return o;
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
    ItemPaint::bitmap(painter, b, bitmap);
}

bool CMMI_BmpItem::HitTest(const QPoint& point) const
{
    constexpr qint64 band = 3;
    constexpr qint64 smallest = 6;
    return edgeHitTest(bounds, band, smallest, point);
}
