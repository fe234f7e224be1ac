/*
 * Stores a static text item's text, font choice and colours to the binary archive and to JSON.
 * Both write the common item fields first, and neither depends on the file version.
 */
#include "items/MMI_TxtItem.h"

#include "items/ItemArchive.h"

using ItemArchive::io;

CMMI_TxtItem::CMMI_TxtItem(const CFontRecord& defaultFont) : logFont(defaultFont)
{
    itemType = TextKind;
}

void CMMI_TxtItem::Archive(CArchive& ar, int /*version*/)
{
    ArchiveCommon(ar);
    // Storing and loading run through the same calls, so both directions share this field order.
    io(ar, text);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
}

QJsonObject CMMI_TxtItem::toJson(int /*version*/) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("useDefaultFont"), useDefaultFont);
    o.insert(QStringLiteral("transparent"), transparent);
    o.insert(QStringLiteral("textColor"), qint64(textColor));
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("logFont"), ItemArchive::json(logFont));
    return o;
}
