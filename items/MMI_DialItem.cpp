/*
 * Builds, stores, dumps and places the dial gauge item. Archive reads or writes the register
 * fields and then the dial's own in a fixed order, with the raw range only from file version 9.
 * toJson lists the register fields and then the dial's own. needleAngle maps the scaled value into
 * the sweep from zeroAngle to fullScaleAngle, and pivot places the needle's start in the box.
 * needleTip combines both with needleLength to give the end point that the drawing uses.
 */
#include "items/MMI_DialItem.h"

#include "items/ItemArchive.h"
#include "items/ItemGeometry.h"

#include <cmath>

using ItemArchive::io;

CMMI_DialItem::CMMI_DialItem(const CFontRecord& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    itemType = DialKind;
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
    // Records before version 9 have no raw range, so loading one leaves rawLow and rawHigh as they
    // were.
    if (version >= 9) {
        io(ar, rawLow);
        io(ar, rawHigh);
    }
    io(ar, request, version);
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
    o.insert(QStringLiteral("needleColor"), qint64(needleColor));
    o.insert(QStringLiteral("facePath"), facePath);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}

float CMMI_DialItem::needleAngle() const
{
    // f is how far the value lies on the way from zeroValue to fullScaleValue.
    const float f = CFormValue::fraction(ScaledValue(), zeroValue, fullScaleValue);
    const float z = zeroAngle;
    const float full = fullScaleAngle;
    if (clockwise) {
        // Clockwise, the angle falls from zeroAngle. With the defaults (180 to 0) the sweep is
        // 180, so half scale gives 180 - 90 = 90, straight up. From 30 to 300 the sweep is 360 -
        // 270 = 90, and full scale gives -60, wrapped to 300.
        const float sweep = full <= z ? z - full : 360.0f - (full - z);
        float a = z - sweep * f;
        if (a < 0.0f)
            a += 360.0f;
        return a;
    }
    // Counter-clockwise, the angle grows and wraps past 360. From 270 to 90 the sweep is 360 - 180
    // = 180, so full scale gives 450, brought back to 90.
    const float sweep = z <= full ? full - z : 360.0f - (z - full);
    float a = z + sweep * f;
    if (a > 360.0f)
        a -= 360.0f;
    return a;
}

QPoint CMMI_DialItem::pivot() const
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    // A pivot of 0,0 means the box centre; any other pivot is an offset from the box's top-left
    // corner.
    if (pivotX == 0 && pivotY == 0)
        return QPoint(b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2);
    return QPoint(ItemPaint::pixel(double(b.left) + pivotX), ItemPaint::pixel(double(b.top) + pivotY));
}

QPoint CMMI_DialItem::needleTip() const
{
    // The angle in radians with pi taken as 3.1416.
    const double r = double(needleAngle()) * 3.1416 / 180.0;
    const QPoint p = pivot();
    // Screen y grows downward, so the sine is subtracted: at 90 degrees the tip is needleLength
    // above the pivot. With the default needleLength 0 the tip is the pivot itself.
    return QPoint(ItemPaint::pixel(p.x() + std::trunc(std::cos(r) * needleLength)),
                  ItemPaint::pixel(p.y() - std::trunc(std::sin(r) * needleLength)));
}
