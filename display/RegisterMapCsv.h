#pragma once

#include "scan/PointMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A register map as a spreadsheet keeps it: CSV (RFC 4180 quoting, UTF-8, a header row) with the
// columns address, name, format, factor, offset, unit and decimals. The address is written as the
// window labels it ("40011", "000BH"); the format by its name in the display format table, empty for
// the window's own. A map is read whole: a file with any bad row gives every bad row's line number and
// no map, so nothing is half applied.
class CRegisterMapCsv
{
public:
    // The scan window the map is for: its point type and block.
    struct Block
    {
        int pointType = 3;
        quint16 storedAddress = 1; // 65536 is held as 0
        int quantity = 0;
        int addressStyle = 0; // ValueFormat::AddressStyle flags: how the window labels its points

        qint64 first() const;
        qint64 last() const { return first() + quantity - 1; }
    };

    // A map file is a few hundred rows; a larger one is refused before it is read.
    static constexpr qint64 MaxFileSize = qint64(1) << 20;
    // Rows of a block of 2000 points, each address once, and the header.
    static constexpr int MaxRows = 2000;
    // Reports stop after this many bad rows.
    static constexpr int MaxErrors = 20;

    static const QStringList& columns();

    struct Result
    {
        bool ok = false;
        CPointMap map;
        QStringList errors; // "line 4: factor "abc" is not a number"
    };
    static Result parse(const QByteArray& bytes, const Block& block);
    static Result readFile(const QString& path, const Block& block);

    // The header, then one row per address in `addresses`, from the map's entry or a plain row.
    static QByteArray write(const CPointMap& map, const Block& block, const QList<qint64>& addresses);
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};
