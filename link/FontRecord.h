#pragma once

#include <QByteArray>
#include <QString>

class CArchive;

// The 60-byte font record kept in the settings file, scan documents and form items. Kept byte-exact;
// converted to a QFont only for drawing (link/Fonts.h).
class CFontRecord
{
public:
    static constexpr int Size = 60;
    static constexpr int FaceNameSize = 32;

    // The built-in display font: 13-pixel "Courier", fixed pitch, modern family.
    CFontRecord();

    void store(CArchive& ar) const;
    void load(CArchive& ar);

    // Face name up to the first NUL.
    QString faceName() const;
    void setFaceName(const QString& face);

    bool operator==(const CFontRecord& other) const = default;

    qint32 height = -13;
    qint32 width = 0;
    qint32 escapement = 0;
    qint32 orientation = 0;
    qint32 weight = 400;
    quint8 italic = 0;
    quint8 underline = 0;
    quint8 strikeOut = 0;
    quint8 charSet = 0;
    quint8 outPrecision = 1;
    quint8 clipPrecision = 2;
    quint8 quality = 1;
    quint8 pitchAndFamily = 0x31;
    QByteArray face; // exactly 32 bytes, NUL-padded
};
