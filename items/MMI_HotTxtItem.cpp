/*
 * Builds, stores and dumps the hot text item, and hands out its preset write. The record is the
 * common part, the text and its styling, then the request. Each click produces a new copy of that
 * request, so the stored message itself is never handed out.
 */
#include "items/MMI_HotTxtItem.h"

#include "items/ItemArchive.h"

using ItemArchive::io;

CMMI_HotTxtItem::CMMI_HotTxtItem(const CFontRecord& defaultFont) : logFont(defaultFont)
{
    itemType = HotTextKind;
    // A new item writes function 15 (write multiple coils) for one coil at address 1 of slave 1.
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

std::unique_ptr<CModbusMsg> CMMI_HotTxtItem::CreateWriteRequest(CPrompter& /*prompter*/)
{
    return std::make_unique<CModbusMsg>(request);
}
