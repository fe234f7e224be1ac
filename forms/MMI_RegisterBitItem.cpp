/*
 * A register bit item archives the discrete head, then its texts and bitmap flag in every version,
 * and its bit index before the request; its JSON adds bitIndex to the discrete fields.
 */
#include "forms/MMI_RegisterBitItem.h"

#include "forms/ItemArchive.h"

using ItemArchive::io;

CMMI_RegisterBitItem::CMMI_RegisterBitItem(const CFontRecord& defaultFont) : CMMI_DiscreteItem(defaultFont)
{
    itemType = RegisterBitKind;
}

void CMMI_RegisterBitItem::Archive(CArchive& ar, int version)
{
    ArchiveHead(ar);
    io(ar, zeroText);
    io(ar, oneText);
    io(ar, useBitmap);
    io(ar, bitIndex);
    io(ar, request, version);
}

QJsonObject CMMI_RegisterBitItem::toJson(int version) const
{
    QJsonObject o = CMMI_DiscreteItem::toJson(version);
    o.insert(QStringLiteral("bitIndex"), bitIndex);
    return o;
}
