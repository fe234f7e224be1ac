/*
 * Loads, stores, dumps and measures the simple bar graph. Archive reads or writes its fields in
 * one fixed order through the io overloads, and toJson lists the same fields for dumps. fillEdge
 * turns the scaled value into the pixel where the bar's fill stops.
 */
#include "items/MMI_BarItem.h"

#include "items/ItemArchive.h"
#include "items/ItemGeometry.h"

using ItemArchive::io;

CMMI_BarItem::CMMI_BarItem(const CFontRecord& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    itemType = BarKind;
    decimalPlaces = 2;
}

void CMMI_BarItem::Archive(CArchive& ar, int version)
{
    // The order of these calls is the record layout, followed by both loading and storing; a new
    // field must keep its place for older files or sit under a version test.
    ArchiveCommon(ar);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, displayFormat);
    io(ar, lowRange);
    io(ar, highRange);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
    io(ar, writeEnabled);
    io(ar, decimalPlaces);
    io(ar, vertical);
    io(ar, lowLimit);
    io(ar, highLimit);
    io(ar, lineWidth);
    io(ar, showScaling);
    io(ar, showBorder);
    io(ar, borderColor);
    // Before version 9 the raw range is neither read nor written, so on load the fields keep the
    // values they had.
    if (version >= 9) {
        io(ar, rawLow);
        io(ar, rawHigh);
    }
    io(ar, request, version);
}

QJsonObject CMMI_BarItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertRegisterJson(o);
    o.insert(QStringLiteral("vertical"), vertical);
    o.insert(QStringLiteral("lowLimit"), ItemArchive::json(lowLimit));
    o.insert(QStringLiteral("highLimit"), ItemArchive::json(highLimit));
    o.insert(QStringLiteral("lineWidth"), lineWidth);
    o.insert(QStringLiteral("showScaling"), showScaling);
    o.insert(QStringLiteral("showBorder"), showBorder);
    o.insert(QStringLiteral("borderColor"), qint64(borderColor));
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}

int CMMI_BarItem::fillEdge(int left, int top, int right, int bottom) const
{
    // The fraction lies between 0 and 1. A value of 25 between limits 0 and 100 gives 0.25, so a
    // vertical bar from top 10 to bottom 110 fills up to y = 110 − 100 × 0.25 = 85.
    const float f = CFormValue::fraction(ScaledValue(), lowLimit, highLimit);
    if (vertical)
        return ItemPaint::pixel(float(bottom) - float(bottom - top) * f);
    // A horizontal bar grows rightward from left: with left 0, right 200 and f 0.25 the edge is x
    // = 50.
    return ItemPaint::pixel(float(right - left) * f + float(left));
}
