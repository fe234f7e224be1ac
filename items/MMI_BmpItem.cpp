/*
 * Stores, dumps and hit-tests the bitmap item; its record is the common part followed by the
 * bitmap path.
 */
#include "items/MMI_BmpItem.h"

#include "items/ItemArchive.h"

void CMMI_BmpItem::Archive(CArchive& ar, int /*version*/)
{
    ArchiveCommon(ar);
    ItemArchive::io(ar, path);
}

QJsonObject CMMI_BmpItem::toJson(int /*version*/) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("path"), path);
    return o;
}

bool CMMI_BmpItem::HitTest(const QPoint& point) const
{
    constexpr qint64 band = 3;
    constexpr qint64 smallest = 6;
    // A box 6 pixels or less across in either direction hits anywhere within the 3-pixel band
    // around it.
    return edgeHitTest(bounds, band, smallest, point);
}
