/*
 * Stores, dumps and edge-hit-tests the rectangle item. Its record is the common part, then
 * transparency, the two colours and the line width.
 */
#include "items/MMI_RectItem.h"

#include "items/ItemArchive.h"

#include <algorithm>

using ItemArchive::io;

CMMI_RectItem::CMMI_RectItem()
{
    itemType = RectKind;
}

void CMMI_RectItem::Archive(CArchive& ar, int /*version*/)
{
    ArchiveCommon(ar);
    io(ar, transparent);
    io(ar, lineColor);
    io(ar, fillColor);
    io(ar, lineWidth);
}

QJsonObject CMMI_RectItem::toJson(int /*version*/) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("transparent"), transparent);
    o.insert(QStringLiteral("lineColor"), qint64(lineColor));
    o.insert(QStringLiteral("fillColor"), qint64(fillColor));
    o.insert(QStringLiteral("lineWidth"), lineWidth);
    return o;
}

bool CMMI_RectItem::HitTest(const QPoint& point) const
{
    // A 5-pixel line gives a 5-pixel band and a size threshold of 10. Lines thinner than 3 pixels
    // still get the 3-pixel band.
    const qint64 band = std::max<qint64>(lineWidth, 3);
    return edgeHitTest(bounds, band, 2 * band, point);
}
