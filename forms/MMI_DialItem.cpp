/*
 * Archives a dial item field by field in a fixed order, which is its file layout, and writes the
 * same fields as JSON. It also reloads the dial face image from its path.
 */
#include "forms/MMI_DialItem.h"

#include "forms/ItemArchive.h"

using ItemArchive::io;

CMMI_DialItem::CMMI_DialItem(const CFontRecord& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    itemType = DialKind;
    // A new dial shows two decimal places unless its properties change that.
    decimalPlaces = 2;
}

void CMMI_DialItem::Archive(CArchive& ar, int version)
{
    ArchiveCommon(ar);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, displayFormat);
    io(ar, zeroAngle);
    io(ar, fullScaleAngle);
    io(ar, lowRange);
    io(ar, highRange);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
    io(ar, writeEnabled);
    io(ar, decimalPlaces);
    io(ar, needleWidth);
    io(ar, needleLength);
    io(ar, pivotX);
    io(ar, pivotY);
    io(ar, zeroValue);
    io(ar, fullScaleValue);
    io(ar, clockwise);
    io(ar, needleColor);
    io(ar, facePath);
    // The raw range is read or written only for version 9 and later; older loads keep rawLow and
    // rawHigh as they were.
    if (version >= 9) {
        io(ar, rawLow);
        io(ar, rawHigh);
    }
    io(ar, request, version);
}

void CMMI_DialItem::reloadResources()
{
    // The face is cleared first, so an empty path or a failed load leaves no image.
    faceBitmap = QImage();
    if (!facePath.isEmpty())
        faceBitmap.load(facePath);
}

QJsonObject CMMI_DialItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertRegisterJson(o);
    o.insert(QStringLiteral("zeroAngle"), ItemArchive::json(zeroAngle));
    o.insert(QStringLiteral("fullScaleAngle"), ItemArchive::json(fullScaleAngle));
    o.insert(QStringLiteral("needleWidth"), needleWidth);
    o.insert(QStringLiteral("needleLength"), needleLength);
    o.insert(QStringLiteral("pivotX"), pivotX);
    o.insert(QStringLiteral("pivotY"), pivotY);
    o.insert(QStringLiteral("zeroValue"), ItemArchive::json(zeroValue));
    o.insert(QStringLiteral("fullScaleValue"), ItemArchive::json(fullScaleValue));
    o.insert(QStringLiteral("clockwise"), clockwise);
    // Colours go out as qint64 so that the unsigned 32-bit value is kept whole.
    o.insert(QStringLiteral("needleColor"), qint64(needleColor));
    o.insert(QStringLiteral("facePath"), facePath);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}
