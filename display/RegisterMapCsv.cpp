/*
 * Reads and writes a scan window's register map as CSV. parse checks the size and the UTF-8,
 * splits records by RFC 4180, maps header names to columns and turns each data row into a
 * CPointInfo keyed by an absolute address inside the window's block. Errors are gathered with
 * their line numbers, up to MaxErrors, and any error returns with ok false and no map. write emits
 * the header and one row per requested address in a form parse reads back, and writeFile saves the
 * bytes through CAtomicFile.
 */
#include "display/RegisterMapCsv.h"

#include "link/AtomicFile.h"
#include "link/DisplayFormats.h"
#include "link/MachineText.h"
#include "link/ModbusTypes.h"
#include "link/RegularFile.h"
#include "link/ValueFormat.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <set>

namespace {

// These index columns() and each row's field array, and ColumnCount sizes that array, so this
// order must match the names in columns().
enum Column
{
    Address,
    Name,
    Format,
    Factor,
    Offset,
    Unit,
    Decimals,
    ColumnCount
};

// One record of the file with the line it starts on.
struct Record
{
    // Counted from 1; a quoted field that holds line breaks makes later records start further
    // down.
    int line = 0;
    QStringList fields;
};

// RFC 4180: fields split by commas, records by CRLF or LF; a quoted field may hold commas, line
// breaks and doubled quotes. False, with the line the open quote is on, when a quote is left open.
bool splitRecords(const QString& text, QList<Record>& records, int& badLine, QString& why)
{
    Record current{1, {}};
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field began with a quote
    int line = 1;
    // This is where the open quote was, reported when the text ends inside quotes.
    int quoteLine = 0;
    const auto endField = [&] {
        // Quoted fields keep their blanks; unquoted fields are trimmed.
        current.fields.append(wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records.append(current);
        // line has already been advanced past the LF, so the next record starts on the following
        // line.
        current = Record{line, {}};
    };
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote, so "a""b" gives a"b.
                if (k + 1 < text.size() && text[k + 1] == QLatin1Char('"')) {
                    field += c;
                    ++k;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote may only open a field, with blanks before it at most. A second quote after a
            // closed quoted field is refused as well.
            if (!field.trimmed().isEmpty() || wasQuoted) {
                badLine = line;
                why = QStringLiteral("a quote inside an unquoted field (quote the whole field)");
                return false;
            }
            field.clear();
            quoted = true;
            wasQuoted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && k + 1 < text.size() && text[k + 1] == QLatin1Char('\n')) {
            continue; // the LF ends the record
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else {
            // After a closing quote, only blanks may come before the comma or the line end.
            if (wasQuoted) {
                if (c.isSpace())
                    continue;
                badLine = line;
                why = QStringLiteral("text after a closing quote");
                return false;
            }
            field += c;
        }
        // This is checked after each character, so an oversized file stops early. MaxRows + 1
        // allows for the header, and blank lines count as records here.
        if (records.size() > CRegisterMapCsv::MaxRows + 1) {
            badLine = records.last().line;
            why = QStringLiteral("more than %1 rows").arg(CRegisterMapCsv::MaxRows);
            return false;
        }
    }
    if (quoted) {
        badLine = quoteLine;
        why = QStringLiteral("a quoted field is not closed");
        return false;
    }
    // A last record with no final line break is still kept, and text that ends in a line break
    // adds no empty record.
    if (!field.isEmpty() || wasQuoted || !current.fields.isEmpty())
        endRecord();
    return true;
}

bool isBlank(const Record& r)
{
    // An empty or all-blank line splits into one empty field, so it is skipped rather than
    // reported as a short row.
    return r.fields.size() == 1 && r.fields[0].isEmpty();
}

// An empty cell takes the fallback, such as factor 1 or offset 0. Otherwise the C locale is used,
// so a decimal comma fails, and infinity or NaN is refused.
bool readNumber(const QString& text, double fallback, double& out)
{
    if (text.isEmpty()) {
        out = fallback;
        return true;
    }
    bool ok = false;
    out = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(out);
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        // This category includes line breaks and tabs.
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString labelOf(const CRegisterMapCsv::Block& block, qint64 address)
{
    // The offset from the block's first address is the point index that the window's own label is
    // built from.
    const int i = int(address - block.first());
    QString text =
        ValueFormat::addressLabel(block.pointType, block.storedAddress, i, block.addressStyle).trimmed();
    // A label such as "40001:" is used without its colon, both in messages and in written files.
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString numberText(double v)
{
    // Uses the shortest text that reads back as the same double, so a factor of 0.1 is written as
    // "0.1".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

qint64 CRegisterMapCsv::Block::first() const
{
    return startAddress(storedAddress);
}

const QStringList& CRegisterMapCsv::columns()
{
    // This order must match enum Column.
    static const QStringList names = {
        QStringLiteral("address"),  QStringLiteral("name"),   QStringLiteral("format"),
        QStringLiteral("factor"),   QStringLiteral("offset"), QStringLiteral("unit"),
        QStringLiteral("decimals"),
    };
    return names;
}

CRegisterMapCsv::Result CRegisterMapCsv::parse(const QByteArray& bytes, const Block& block)
{
    Result result;
    // Only the first MaxErrors messages are kept, and a line of 0 gives a message without a line
    // prefix.
    const auto fail = [&](int line, const QString& why) {
        if (result.errors.size() < MaxErrors)
            result.errors.append(line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why);
    };
    // The size is checked before decoding, so a huge file costs no conversion.
    if (bytes.size() > MaxFileSize) {
        fail(0, QStringLiteral("the file of %1 bytes is too large for a register map (at most %2)")
                    .arg(bytes.size())
                    .arg(MaxFileSize));
        return result;
    }
    // Decodes the whole buffer in one pass, and any invalid byte sequence rejects the file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        fail(0, QStringLiteral("the file is not UTF-8 text"));
        return result;
    }
    if (text.startsWith(QChar(0xFEFF))) // the mark spreadsheets put first
        text.remove(0, 1);

    QList<Record> records;
    int badLine = 0;
    QString why;
    if (!splitRecords(text, records, badLine, why)) {
        fail(badLine, why);
        return result;
    }
    // Blank lines before the header are ignored.
    while (!records.isEmpty() && isBlank(records.first()))
        records.removeFirst();
    if (records.isEmpty()) {
        fail(0, QStringLiteral("the file is empty: a register map starts with the header %1")
                    .arg(columns().join(QLatin1Char(','))));
        return result;
    }

    // The header names the columns, in any order; address is the one that must be there.
    const Record& header = records.first();
    QList<int> columnOf;
    std::set<int> seen;
    for (const QString& name : header.fields) {
        // Header names match after trimming and lowercasing, and an unknown or repeated name stops
        // the parse.
        const int c = int(columns().indexOf(name.trimmed().toLower()));
        if (c < 0) {
            fail(header.line, QStringLiteral("unknown column \"%1\" (the columns are %2)")
                                  .arg(name, columns().join(QLatin1Char(','))));
            return result;
        }
        if (!seen.insert(c).second) {
            fail(header.line, QStringLiteral("column \"%1\" named twice").arg(name));
            return result;
        }
        columnOf.append(c);
    }
    if (!seen.count(Address)) {
        fail(header.line, QStringLiteral("the header has no address column (the columns are %1)")
                              .arg(columns().join(QLatin1Char(','))));
        return result;
    }

    CPointMap map;
    std::set<qint64> addresses;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        if (isBlank(record))
            continue;
        const int line = record.line;
        // A row of the wrong width is reported and skipped. The other rows are still checked, so
        // one pass lists as many errors as it can.
        if (record.fields.size() != header.fields.size()) {
            fail(line,
                 QStringLiteral("%1 %2 where the header has %3")
                     .arg(record.fields.size())
                     .arg(record.fields.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
                     .arg(header.fields.size()));
            continue;
        }
        // This is indexed by Column. Columns the header lacks stay empty and so take their
        // defaults below.
        QString field[ColumnCount];
        for (qsizetype k = 0; k < record.fields.size(); ++k)
            field[columnOf[k]] = record.fields[k];

        const std::optional<qint64> address =
            ValueFormat::parseAddressLabel(field[Address], block.pointType, block.addressStyle);
        if (!address) {
            fail(line,
                 QStringLiteral("\"%1\" is no address of this window (write it as the window labels it, "
                                "as %2)")
                     .arg(field[Address], labelOf(block, block.first())));
            continue;
        }
        // Both ends of the block are inclusive.
        if (*address < block.first() || *address > block.last()) {
            fail(line, QStringLiteral("address %1 is outside the window's block, %2 to %3")
                           .arg(field[Address], labelOf(block, block.first()), labelOf(block, block.last())));
            continue;
        }
        // An address counts as taken once its row reaches this point, even if the row's other
        // fields then prove bad.
        if (!addresses.insert(*address).second) {
            fail(line, QStringLiteral("address %1 is named twice").arg(field[Address]));
            continue;
        }
        CPointInfo info;
        bool good = true;
        const auto bad = [&](const QString& what) {
            fail(line, what);
            good = false;
        };
        info.name = field[Name];
        info.unit = field[Unit];
        // A name or unit that is too long is reported instead of its control characters, so each
        // row gets at most one text error.
        if (info.name.size() > CPointInfo::MaxTextLength || info.unit.size() > CPointInfo::MaxTextLength)
            bad(QStringLiteral("a name or unit longer than %1 characters").arg(CPointInfo::MaxTextLength));
        else if (hasControl(info.name) || hasControl(info.unit))
            bad(QStringLiteral("a name or unit holds a line break or another control character"));
        if (!field[Format].isEmpty()) {
            info.format = DisplayFormat::fromName(field[Format]);
            if (info.format < 0)
                bad(QStringLiteral("unknown format \"%1\"").arg(field[Format]));
        }
        if (!readNumber(field[Factor], 1.0, info.factor))
            bad(QStringLiteral("factor \"%1\" is not a number").arg(field[Factor]));
        if (!readNumber(field[Offset], 0.0, info.offset))
            bad(QStringLiteral("offset \"%1\" is not a number").arg(field[Offset]));
        if (!field[Decimals].isEmpty()) {
            bool ok = false;
            info.decimals = field[Decimals].toInt(&ok);
            if (!ok || info.decimals < 0 || info.decimals > CPointInfo::MaxDecimals)
                bad(QStringLiteral("decimals \"%1\" is not a whole number from 0 to %2")
                        .arg(field[Decimals])
                        .arg(CPointInfo::MaxDecimals));
        }
        // Rows with a bad field are left out of the map, and their errors already keep the file
        // from loading.
        if (good)
            map.set(*address, info);
    }
    // Any error, even one from a single row, discards the whole map.
    if (!result.errors.isEmpty())
        return result;
    result.ok = true;
    result.map = std::move(map);
    return result;
}

CRegisterMapCsv::Result CRegisterMapCsv::readFile(const QString& path, const Block& block)
{
    QByteArray bytes;
    QString error;
    // The read is capped at MaxFileSize, the same limit parse enforces.
    if (!CRegularFile::read(path, MaxFileSize, bytes, &error)) {
        Result result;
        result.errors.append(error);
        return result;
    }
    return parse(bytes, block);
}

QByteArray CRegisterMapCsv::write(const CPointMap& map, const Block& block, const QList<qint64>& addresses)
{
    const auto row = [](const QStringList& fields) {
        QByteArray out;
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k > 0)
                out += ',';
            const QString& f = fields[k];
            // Blanks at either end are kept only inside quotes: the reader trims unquoted fields.
            const bool edgeBlank = !f.isEmpty() && (f.front().isSpace() || f.back().isSpace());
            QByteArray field = MachineText::csvField(f);
            // The field is wrapped in quotes only when csvField has not already quoted it.
            if (edgeBlank && !field.startsWith('"'))
                field = '"' + field + '"';
            out += field;
        }
        // Rows end in CRLF, which splitRecords reads like LF.
        return out + "\r\n";
    };
    QByteArray out = row(columns());
    for (const qint64 address : addresses) {
        const CPointInfo* found = map.find(address);
        // An address with no map entry still gets a row, filled from CPointInfo's defaults.
        const CPointInfo info = found ? *found : CPointInfo();
        // An empty format or decimals cell is what parse leaves at its default when it reads the
        // file back.
        out += row({labelOf(block, address), info.name,
                    info.format == CPointInfo::WindowFormat ? QString() : DisplayFormat::name(info.format),
                    numberText(info.factor), numberText(info.offset), info.unit,
                    info.decimals == CPointInfo::AnyDecimals ? QString() : QString::number(info.decimals)});
    }
    return out;
}

bool CRegisterMapCsv::writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // The bytes are written through CAtomicFile, and its result and error message are passed on
    // unchanged.
    return CAtomicFile::save(path, bytes, error);
}
