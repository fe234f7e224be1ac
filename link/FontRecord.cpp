/*
 * Writes and reads the font record field by field in a fixed order that makes up the 60-byte
 * layout: five 32-bit integers (20 bytes), eight single bytes (28 in all), then the 32-byte face
 * name (60).
 */
#include "link/FontRecord.h"

#include "link/Archive.h"

CFontRecord::CFontRecord() : face(FaceNameSize, '\0')
{
    setFaceName(QStringLiteral("Courier"));
}

void CFontRecord::store(CArchive& ar) const
{
    ar.writeI32(height);
    ar.writeI32(width);
    ar.writeI32(escapement);
    ar.writeI32(orientation);
    ar.writeI32(weight);
    ar.writeU8(italic);
    ar.writeU8(underline);
    ar.writeU8(strikeOut);
    ar.writeU8(charSet);
    ar.writeU8(outPrecision);
    ar.writeU8(clipPrecision);
    ar.writeU8(quality);
    ar.writeU8(pitchAndFamily);
    // Cutting to 32 bytes and then padding with NULs keeps the record at exactly 60 bytes even
    // when `face` was set to some other length.
    QByteArray f = face.left(FaceNameSize);
    f.resize(FaceNameSize, '\0');
    ar.writeBytes(f);
}

// Reads into a temporary record and copies it over this one only when the archive reports success,
// so a short or failed read leaves the current font unchanged.
void CFontRecord::load(CArchive& ar)
{
    CFontRecord r;
    r.height = ar.readI32();
    r.width = ar.readI32();
    r.escapement = ar.readI32();
    r.orientation = ar.readI32();
    r.weight = ar.readI32();
    r.italic = ar.readU8();
    r.underline = ar.readU8();
    r.strikeOut = ar.readU8();
    r.charSet = ar.readU8();
    r.outPrecision = ar.readU8();
    r.clipPrecision = ar.readU8();
    r.quality = ar.readU8();
    r.pitchAndFamily = ar.readU8();
    r.face = ar.readBytes(FaceNameSize);
    if (ar.ok())
        *this = r;
}

QString CFontRecord::faceName() const
{
    // With no NUL, all 32 bytes count as the name.
    const int end = face.indexOf('\0');
    return QString::fromLatin1(end < 0 ? face : face.left(end));
}

void CFontRecord::setFaceName(const QString& name)
{
    // Room for the terminating NUL.
    QByteArray f = name.toLatin1().left(FaceNameSize - 1);
    // A 40-character name keeps 31 bytes and gets one NUL plus padding, so faceName() always finds
    // an end.
    f.resize(FaceNameSize, '\0');
    face = f;
}
