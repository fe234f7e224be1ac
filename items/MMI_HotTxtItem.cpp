#include "items/MMI_HotTxtItem.h"

#include "items/ItemArchive.h"
#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>

using ItemArchive::io;

CMMI_HotTxtItem::CMMI_HotTxtItem(const CFontRecord& defaultFont) : logFont(defaultFont)
{
    itemType = HotTextKind;
    request.slave = 1;
    request.functionCode = 15;
    request.address = 1;
    request.quantity = 1;
}

void CMMI_HotTxtItem::Archive(CArchive& ar, int version)
{
    ArchiveCommon(ar);
    io(ar, text);
    io(ar, useDefaultFont);
    io(ar, borderWidth);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, borderColor);
    io(ar, logFont);
    io(ar, request, version);
}

QJsonObject CMMI_HotTxtItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("useDefaultFont"), useDefaultFont);
    o.insert(QStringLiteral("borderWidth"), borderWidth);
    o.insert(QStringLiteral("textColor"), qint64(textColor));
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("borderColor"), qint64(borderColor));
    o.insert(QStringLiteral("logFont"), ItemArchive::json(logFont));
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}

void CMMI_HotTxtItem::Draw(QPainter& painter, quint32 /*background*/)
{
    needsRedraw = selected;
    const bool pressed = selected != 0;
    const quint32 fill = pressed ? textColor : backColor;
    const quint32 ink = pressed ? backColor : textColor;
    const quint32 border = pressed ? backColor : borderColor;
    const ItemPaint::Box b = ItemPaint::box(bounds);
    const QRect r = ItemPaint::area(b);
    if (r.isValid()) {
        painter.fillRect(r, Colour::toQColor(fill));
        const int width = ItemPaint::penWidth(borderWidth);
        if (width > 0) {
            // The border lies inside the box.
            painter.save();
            QPen pen(Colour::toQColor(border), width);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const qreal half = width / 2.0;
            painter.drawRect(QRectF(r).adjusted(half, half, -half, -half));
            painter.restore();
        }
    }
    const int inset = ItemPaint::penWidth(borderWidth);
    ItemPaint::text(painter, b.left + inset, b.top + inset, text,
                    ItemPaint::itemFont(useDefaultFont != 0, logFont), ink, true, fill);
}

void CMMI_HotTxtItem::Print(QPainter& painter, int scale)
{
    ItemPaint::printText(painter, ItemPaint::box(bounds), scale, text, useDefaultFont != 0, logFont);
}

void CMMI_HotTxtItem::FitToContent(const QPaintDevice* device)
{
    const QSize size = ItemPaint::textSize(text, ItemPaint::itemFont(useDefaultFont != 0, logFont), device);
    const int border = 2 * ItemPaint::penWidth(borderWidth);
    ItemPaint::fit(bounds, size + QSize(border, border));
}

std::unique_ptr<CModbusMsg> CMMI_HotTxtItem::CreateWriteRequest(CPrompter& /*prompter*/)
{
    return std::make_unique<CModbusMsg>(request);
}
