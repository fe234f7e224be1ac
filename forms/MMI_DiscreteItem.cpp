/*
 * Reads and writes a discrete item: a shared head of common, font, colour and write fields, then
 * the zero and one texts, the bitmap flag and the request. The same fields also go out as JSON.
 * The two texts serve as image paths when useBitmap is set.
 */
#include "forms/MMI_DiscreteItem.h"

#include "forms/ItemArchive.h"

using ItemArchive::io;

namespace {
// The request record of a value item before its point is chosen.
CModbusMsg unsetRequest()
{
    // Slave, function code, address and quantity all start at zero until a point is chosen.
    CModbusMsg m;
    m.slave = 0;
    m.functionCode = 0;
    m.address = 0;
    m.quantity = 0;
    return m;
}
} // namespace

CMMI_DiscreteItem::CMMI_DiscreteItem(const CFontRecord& defaultFont)
    : request(unsetRequest()), logFont(defaultFont)
{
    itemType = DiscreteKind;
}

void CMMI_DiscreteItem::ArchiveHead(CArchive& ar)
{
    ArchiveCommon(ar);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
    io(ar, writeEnabled);
}

void CMMI_DiscreteItem::Archive(CArchive& ar, int version)
{
    ArchiveHead(ar);
    // Files before version 5 hold no texts or bitmap flag; on load those fields keep the values
    // they already had.
    if (version >= 5) {
        io(ar, zeroText);
        io(ar, oneText);
        io(ar, useBitmap);
    }
    io(ar, request, version);
}

void CMMI_DiscreteItem::reloadResources()
{
    zeroBitmap = QImage();
    oneBitmap = QImage();
    // With useBitmap set, zeroText and oneText are loaded as image files; otherwise both images
    // stay null.
    if (useBitmap) {
        zeroBitmap.load(zeroText);
        oneBitmap.load(oneText);
    }
}

void CMMI_DiscreteItem::insertJson(QJsonObject& o, int version) const
{
    o.insert(QStringLiteral("useDefaultFont"), useDefaultFont);
    o.insert(QStringLiteral("transparent"), transparent);
    o.insert(QStringLiteral("textColor"), qint64(textColor));
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("logFont"), ItemArchive::json(logFont));
    o.insert(QStringLiteral("writeEnabled"), writeEnabled);
    o.insert(QStringLiteral("zeroText"), zeroText);
    o.insert(QStringLiteral("oneText"), oneText);
    o.insert(QStringLiteral("useBitmap"), useBitmap);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
}

QJsonObject CMMI_DiscreteItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertJson(o, version);
    return o;
}
