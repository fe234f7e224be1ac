#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class CArchive;

// A pattern file of register values: its signature as an archived string, then always 60 values,
// either 16-bit words (133 bytes in all) or single-precision numbers (255 bytes).
class CPatternFile
{
public:
    enum Kind
    {
        Words,
        Floats
    };
    static constexpr int ValueCount = 60;

    static QString signature(Kind kind);

    explicit CPatternFile(Kind kind = Words) : kind(kind) {}

    void store(CArchive& ar) const;
    QByteArray toBytes() const;

    // Reads a file of the given kind: a signature other than that kind's own fails the archive, and
    // the values are taken only when all 60 are present.
    bool load(CArchive& ar, Kind expected);
    // Reads a file of either kind, telling the kind by the signature.
    bool loadAny(CArchive& ar);

    bool saveFile(const QString& path, QString* error = nullptr) const;
    bool loadFile(const QString& path, Kind expected, QString* error = nullptr);

    Kind kind;
    std::array<quint16, ValueCount> words{};
    std::array<float, ValueCount> values{};

private:
    bool loadValues(CArchive& ar, Kind kind);
};
