/*
 * Writes and reads pattern files of 60 register values. store() puts the kind's signature string
 * into an archive, then the array of the current kind, and toBytes() and saveFile() turn that into
 * bytes and a file. Reading goes through load() for one expected kind or loadAny() for either
 * kind. Both check the signature before loadValues() fills one array and sets the kind. loadFile()
 * reads the file into an archive and passes back the archive's error text.
 */
#include "write/PatternFile.h"

#include "link/Archive.h"
#include "link/AtomicFile.h"
#include "link/RegularFile.h"

#include <QFile>

QString CPatternFile::signature(Kind kind)
{
    return kind == Words ? QStringLiteral("Quorvel 1.01") : QStringLiteral("Quorvel 1.01FP");
}

void CPatternFile::store(CArchive& ar) const
{
    ar.writeString(signature(kind));
    // Only the array of the current kind is written; the other array's contents are not stored.
    if (kind == Words) {
        for (quint16 w : words)
            ar.writeU16(w);
    } else {
        for (float v : values)
            ar.writeFloat(v);
    }
}

QByteArray CPatternFile::toBytes() const
{
    CArchive ar;
    store(ar);
    return ar.data();
}

bool CPatternFile::loadValues(CArchive& ar, Kind k)
{
    if (k == Words) {
        // The values are read into a temporary first, so a file cut short fails the archive and
        // leaves the current values and kind as they were.
        std::array<quint16, ValueCount> w{};
        for (quint16& v : w)
            v = ar.readU16();
        if (!ar.ok())
            return false;
        words = w;
    } else {
        std::array<float, ValueCount> f{};
        for (float& v : f)
            v = ar.readFloat();
        if (!ar.ok())
            return false;
        values = f;
    }
    kind = k;
    return true;
}

bool CPatternFile::load(CArchive& ar, Kind expected)
{
    const QString sig = ar.readString();
    if (!ar.ok())
        return false;
    if (sig != signature(expected)) {
        // The signature that was found is quoted, cut to 32 characters.
        ar.fail(QStringLiteral("not a %1 pattern file (signature \"%2\")")
                    .arg(expected == Words ? QStringLiteral("16-bit") : QStringLiteral("floating-point"),
                         sig.left(32)));
        return false;
    }
    return loadValues(ar, expected);
}

bool CPatternFile::loadAny(CArchive& ar)
{
    const QString sig = ar.readString();
    if (!ar.ok())
        return false;
    if (sig == signature(Words))
        return loadValues(ar, Words);
    if (sig == signature(Floats))
        return loadValues(ar, Floats);
    ar.fail(QStringLiteral("not a pattern file (signature \"%1\")").arg(sig.left(32)));
    return false;
}

bool CPatternFile::saveFile(const QString& path, QString* error) const
{
    return CAtomicFile::save(path, toBytes(), error);
}

bool CPatternFile::loadFile(const QString& path, Kind expected, QString* error)
{
    QFile file;
    if (!CRegularFile::open(file, path, error))
        return false;
    // The file is 255 bytes at most; anything beyond is not read.
    CArchive ar(file.read(1024));
    if (!load(ar, expected)) {
        if (error)
            *error = ar.error();
        return false;
    }
    return true;
}
