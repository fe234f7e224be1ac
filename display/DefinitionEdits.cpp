/*
 * Turns the text of the definition bar's slave, address and length fields into document values and
 * turns the document's values back into the bar's text. Every field is read by scanNumber, which
 * scans like "%d" or "%x"; accepts and the apply functions check the same ranges, and rangeMessage
 * names those ranges to the user. Addresses are shifted by addressOffset both ways, so a typed
 * address and a shown one agree with the protocol-address setting.
 */
#include "display/DefinitionEdits.h"

#include "scan/Quorvel64Doc.h"

namespace DefinitionEdits {

namespace {

// -1 ends the scan; letters count as digits only when reading hexadecimal.
int digitOf(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

bool scanNumber(const QString& input, bool hex, qint64& value)
{
    const QString text = input.left(39);
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // A "0x" or "0X" prefix is skipped only in hexadecimal, as "%x" would.
    if (hex && i + 1 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X')))
        i += 2;
    qint64 v = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const int d = digitOf(text[i], hex);
        if (d < 0)
            break;
        v = v * (hex ? 16 : 10) + d;
        ++digits;
        // Past 2^40 the scan stops and still succeeds; the number is then above every range, so
        // each caller's range check rejects it.
        if (v > (qint64(1) << 40))
            break; // far out of every range; stop before it can overflow
    }
    if (digits == 0)
        return false;
    // The sign is applied after the digits, so "-5" gives -5 and a lone "-" reads no digit and
    // fails.
    value = negative ? -v : v;
    return true;
}

bool applySlave(CQuorvel64Doc& doc, const QString& text)
{
    qint64 n = 0;
    if (!scanNumber(text, false, n) || n < 1 || n > 255)
        return false;
    return doc.setSlave(static_cast<quint8>(n));
}

namespace {
// With protocol addresses the start address is typed as the protocol counts it, from 0.
int addressOffset(const CQuorvel64Doc& doc)
{
    return doc.display().protocolAddresses ? 1 : 0;
}
} // namespace

bool applyAddress(CQuorvel64Doc& doc, const QString& text)
{
    qint64 n = 0;
    const int offset = addressOffset(doc);
    // Typed addresses are 1-65536, or 0-65535 with protocol addresses; adding the offset gives
    // 1-65536 either way, and 65536 & 0xFFFF stores 0.
    if (!scanNumber(text, doc.display().hexAddresses != 0, n) || n < 1 - offset || n > 65536 - offset)
        return false;
    return doc.setStartAddress(static_cast<quint16>((n + offset) & 0xFFFF)); // 65536 is held as 0
}

bool applyLength(CQuorvel64Doc& doc, const QString& text)
{
    qint64 n = 0;
    if (!scanNumber(text, false, n) || n < 1 || n > maxLength(doc))
        return false;
    return doc.setLength(static_cast<quint16>(n));
}

int maxLength(const CQuorvel64Doc& doc)
{
    // The read answer's byte count is one byte: at most 250 data bytes (248 in whole 32-bit registers).
    constexpr int MaxBits = 2000;
    constexpr int MaxRegisters = 125;
    constexpr int MaxLongRegisters = 62;
    const CModbusMsg& d = doc.definition();
    // The point type's kind is checked first, so a bit block gets 2000 on any link.
    if (PointType::isBit(d.functionCode))
        return MaxBits;
    if (Protocol::isLongRegisterBlock(doc.connectionProtocol(), d.functionCode, d.address))
        return MaxLongRegisters;
    return MaxRegisters;
}

bool applyPointType(CQuorvel64Doc& doc, int selection)
{
    // The list is counted from 0 and point types from 1: selection 0 gives type 1, and a type
    // PointType refuses changes nothing.
    if (!PointType::isValid(selection + 1))
        return false;
    return doc.setPointType(static_cast<quint8>(selection + 1));
}

// The same checks as the apply functions, without touching the document.
bool accepts(const CQuorvel64Doc& doc, Field field, const QString& text)
{
    qint64 n = 0;
    switch (field) {
    case Field::Slave:
        return scanNumber(text, false, n) && n >= 1 && n <= 255;
    case Field::Address:
        return scanNumber(text, doc.display().hexAddresses != 0, n) && n >= 1 - addressOffset(doc) &&
               n <= 65536 - addressOffset(doc);
    case Field::Length:
        return scanNumber(text, false, n) && n >= 1 && n <= maxLength(doc);
    }
    return false;
}

QString rangeMessage(const CQuorvel64Doc& doc, Field field)
{
    const QString between = QStringLiteral("Enter an integer between %1 and %2.");
    switch (field) {
    case Field::Slave:
        return between.arg(1).arg(255);
    case Field::Address:
        // The hexadecimal bounds are 0-65535 and 1-65536 written in hexadecimal.
        if (doc.display().protocolAddresses)
            return doc.display().hexAddresses
                       ? QStringLiteral("Enter a hexadecimal number between 0 and FFFF.")
                       : between.arg(0).arg(65535);
        return doc.display().hexAddresses ? QStringLiteral("Enter a hexadecimal number between 1 and 10000.")
                                          : between.arg(1).arg(65536);
    case Field::Length:
        return between.arg(1).arg(maxLength(doc));
    }
    return QString();
}

void resetCounters(CQuorvel64Doc& doc)
{
    doc.resetCounters();
}

QString slaveText(const CQuorvel64Doc& doc)
{
    return QString::asprintf("%3d", doc.definition().slave);
}

QString addressText(const CQuorvel64Doc& doc)
{
    // The stored start address less the offset, so with protocol addresses the field shows it
    // counted from 0.
    const int address = int(startAddress(doc.definition().address)) - addressOffset(doc);
    QString text = QString::asprintf(doc.display().hexAddresses ? "%4x" : "%4d", address);
    // Only the first three characters are padded, keeping a fourth digit: 42 as "%4d" is "  42"
    // and becomes "0042"; 0x1a as "%4x" becomes "001a".
    for (int i = 0; i < 3 && i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            text[i] = QLatin1Char('0');
    }
    return text;
}

QString lengthText(const CQuorvel64Doc& doc)
{
    return QString::number(doc.definition().quantity);
}

QString pollCounterText(const CQuorvel64Doc& doc)
{
    return QStringLiteral("Number of Polls: %1").arg(doc.pollCount());
}

QString responseCounterText(const CQuorvel64Doc& doc)
{
    return QStringLiteral("Valid Slave Responses: %1").arg(doc.responseCount());
}

} // namespace DefinitionEdits
