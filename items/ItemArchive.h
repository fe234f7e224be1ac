#pragma once

#include "link/Archive.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>

#include <cmath>

// One function per field type that either writes the field or reads it, so that every item record is
// described once and the storing and loading orders cannot drift apart.
namespace ItemArchive {

inline void io(CArchive& ar, qint32& v)
{
    if (ar.isStoring())
        ar.writeI32(v);
    else
        v = ar.readI32();
}

inline void io(CArchive& ar, quint32& v)
{
    if (ar.isStoring())
        ar.writeU32(v);
    else
        v = ar.readU32();
}

inline void io(CArchive& ar, quint16& v)
{
    if (ar.isStoring())
        ar.writeU16(v);
    else
        v = ar.readU16();
}

inline void io(CArchive& ar, float& v)
{
    if (ar.isStoring())
        ar.writeFloat(v);
    else
        v = ar.readFloat();
}

inline void io(CArchive& ar, QString& v)
{
    if (ar.isStoring())
        ar.writeString(v);
    else
        v = ar.readString();
}

inline void io(CArchive& ar, CFontRecord& v)
{
    if (ar.isStoring())
        v.store(ar);
    else
        v.load(ar);
}

// left, top, right, bottom as four int32.
inline void io(CArchive& ar, QRect& r)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    r.getCoords(&left, &top, &right, &bottom);
    qint32 l = left, t = top, rt = right, b = bottom;
    io(ar, l);
    io(ar, t);
    io(ar, rt);
    io(ar, b);
    if (ar.isLoading())
        r.setCoords(l, t, rt, b);
}

inline void io(CArchive& ar, CModbusMsg& request, int version)
{
    if (ar.isStoring())
        request.store(ar, version);
    else
        request.load(ar, version);
}

// JSON forms for the dump command. Floats that JSON cannot carry (NaN, infinities) become strings.
inline QJsonValue json(float v)
{
    if (std::isfinite(v))
        return double(v);
    return QString::number(double(v));
}

inline QJsonArray json(const QRect& r)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    r.getCoords(&left, &top, &right, &bottom);
    return QJsonArray{left, top, right, bottom};
}

inline QJsonObject json(const CFontRecord& f)
{
    return QJsonObject{
        {QStringLiteral("height"), f.height},
        {QStringLiteral("width"), f.width},
        {QStringLiteral("escapement"), f.escapement},
        {QStringLiteral("orientation"), f.orientation},
        {QStringLiteral("weight"), f.weight},
        {QStringLiteral("italic"), f.italic},
        {QStringLiteral("underline"), f.underline},
        {QStringLiteral("strikeOut"), f.strikeOut},
        {QStringLiteral("charSet"), f.charSet},
        {QStringLiteral("outPrecision"), f.outPrecision},
        {QStringLiteral("clipPrecision"), f.clipPrecision},
        {QStringLiteral("quality"), f.quality},
        {QStringLiteral("pitchAndFamily"), f.pitchAndFamily},
        {QStringLiteral("faceName"), f.faceName()},
    };
}

// The stored part of a request record: the data words only when the file version carries them, the
// connection name only from version 10 on.
inline QJsonObject json(const CModbusMsg& m, int version)
{
    QJsonObject o{
        {QStringLiteral("slave"), m.slave},
        {QStringLiteral("functionCode"), m.functionCode},
        {QStringLiteral("address"), m.address},
        {QStringLiteral("quantity"), m.quantity},
    };
    if (version >= 8) {
        QJsonArray words;
        for (int i = 0; i < m.quantity && i < CModbusMsg::DataWords; ++i)
            words.append(m.data[i]);
        o.insert(QStringLiteral("data"), words);
    }
    if (version >= 10)
        o.insert(QStringLiteral("connectionName"), m.connectionName);
    return o;
}

} // namespace ItemArchive
