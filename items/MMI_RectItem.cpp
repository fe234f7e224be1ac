#include "items/MMI_RectItem.h"

#include "items/ItemArchive.h"
#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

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

void CMMI_RectItem::paintShape(QPainter& painter, const QRect& area) const
{
    if (!area.isValid())
        return;
    const QRect shape = area.adjusted(0, 0, -1, -1);
    if (isEllipse)
        painter.drawEllipse(shape);
    else
        painter.drawRect(shape);
}

void CMMI_RectItem::Draw(QPainter& painter, quint32 /*background*/)
{
    painter.save();
    if (selected) {
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        needsRedraw = 1;
    } else {
        painter.setPen(QPen(Colour::toQColor(lineColor), ItemPaint::penWidth(lineWidth)));
        painter.setBrush(transparent ? QBrush(Qt::NoBrush) : QBrush(Colour::toQColor(fillColor)));
        needsRedraw = 0;
    }
    paintShape(painter, ItemPaint::area(ItemPaint::box(bounds)));
    painter.restore();
}

void CMMI_RectItem::Print(QPainter& painter, int scale)
{
    paintShape(painter, ItemPaint::area(ItemPaint::scaled(ItemPaint::box(bounds), scale)));
}

bool CMMI_RectItem::HitTest(const QPoint& point) const
{
    const qint64 band = std::max<qint64>(lineWidth, 3);
    return edgeHitTest(bounds, band, 2 * band, point);
}
