/*
 * Turns one script line into a CScriptEntry and converts field texts to numbers without depending
 * on the locale. parseLine takes the text after the last comma as the control field, then reads
 * the fields before it in order: description, node, function, then by function the address,
 * quantity and as many data fields as the quantity needs. Data go to commandData for writes (5, 6,
 * 15, 16, loopback 0) and to expectedData otherwise. Every number conversion reads a leading
 * prefix and ignores the rest of the field.
 */
#include "script/ScriptParser.h"

#include <QList>

#include <bit>
#include <charconv>
#include <cstdint>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Reads [blanks][sign]digits; the magnitude stops growing well beyond 32 bits.
qint64 leadingInteger(const QByteArray& text)
{
    int i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits past 2^40 are consumed but no longer added, so qint64 cannot overflow and decimal
        // still saturates; "99999999999999" stops at 9999999999999.
        if (value < (qint64(1) << 40))
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

quint32 hexAfterX(const QByteArray& text)
{
    // Callers only come here when the field holds an x; anything before it, such as a leading 0,
    // is ignored, and reading stops at the first non-hex character.
    const int x = text.indexOf('x');
    quint32 value = 0;
    for (int i = x + 1; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // More than eight digits shift the earliest out of 32 bits, e.g. x123456789 yields
        // 0x23456789.
        value = (value << 4) | static_cast<quint32>(digit);
    }
    return value;
}

float leadingFloat(const QByteArray& text)
{
    // Blanks and the sign are taken by hand because from_chars accepts neither leading blanks nor
    // a plus sign; the sign is applied after parsing.
    int i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    float value = 0.0f;
    // from_chars does not depend on the process locale, unlike strtof.
    const auto result = std::from_chars(text.constData() + i, text.constData() + text.size(), value);
    if (result.ec != std::errc())
        value = result.ec == std::errc::result_out_of_range ? value : 0.0f;
    return negative ? -value : value;
}

// The fields before the control field, read one after another. A field longer than 100 characters
// is cut there; its 101st character stands for the comma.
class CFieldReader
{
public:
    explicit CFieldReader(QByteArray text) : m_text(std::move(text)) {}

    QByteArray next()
    {
        // Past the end every call returns an empty field, which decimal reads as 0.
        if (m_pos >= m_text.size())
            return {};
        const int start = m_pos;
        // A 105-character field returns its first 100 characters, the 101st is skipped, and
        // characters 102 to 105 start the next field.
        while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_pos - start < CScriptParser::MaxFieldLength)
            ++m_pos;
        QByteArray field = m_text.mid(start, m_pos - start);
        ++m_pos; // the comma, or the character that stands for it
        return field;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    QByteArray m_text;
    int m_pos = 0;
};

// Number of data fields for `quantity` units of which one field holds `perField`, rounded up.
qint64 fieldsFor(qint64 quantity, qint64 perField)
{
    // E.g. 33 coils at 32 per field need 2 fields, 5 registers at 2 per field need 3, a negative
    // quantity none.
    return quantity <= 0 ? 0 : (quantity + perField - 1) / perField;
}

// Takes up to `count` fields; a field asked for beyond the present ones is empty, so nothing needs to
// be stored for it.
QStringList takeFields(CFieldReader& fields, qint64 count)
{
    QStringList list;
    // Stops when the line runs out, so a line with fewer data fields gives a shorter list, not
    // empty padding.
    for (qint64 i = 0; i < count && !fields.atEnd(); ++i)
        list.append(QString::fromLatin1(fields.next()));
    return list;
}

CScriptEntry::ControlKind controlKindOf(const QByteArray& field, qint32& tolerance)
{
    // Only the first character picks the kind, so "Reply" counts as R, while "5" or any unknown
    // text is Normal.
    tolerance = 0;
    using Kind = CScriptEntry::ControlKind;
    if (field.isEmpty())
        return Kind::Normal;
    switch (field[0]) {
    case 'R':
    case 'r':
        return Kind::NoResponse;
    case 'C':
    case 'c':
        return Kind::BadChecksum;
    case 'D':
    case 'd':
        return Kind::QuantityOnly;
    case '1':
        return Kind::Exception1;
    case '2':
        return Kind::Exception2;
    case '3':
        return Kind::Exception3;
    case '4':
        return Kind::Exception4;
    case '6':
        return Kind::Exception6;
    case '%':
        // "%10" gives tolerance 10; parseLine clears it again for functions other than 3 and 4.
        tolerance = CScriptParser::decimal(field.mid(1));
        return Kind::Normal;
    default:
        return Kind::Normal;
    }
}

bool isSupportedFunction(qint32 function)
{
    return (function >= 0 && function <= 8) || function == 15 || function == 16 || function == 17 ||
           function == 67;
}

bool isSupportedLoopback(qint32 sub)
{
    return sub == 0 || sub == 1 || sub == 4 || sub == 10 || sub == 12 || sub == 13 || sub == 14 || sub == 18;
}

} // namespace

qint32 CScriptParser::decimal(const QByteArray& field)
{
    const qint64 value = leadingInteger(field);
    // E.g. "5000000000" gives INT32_MAX.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<qint32>(value);
}

qint32 CScriptParser::addressNumber(const QByteArray& field)
{
    // An x anywhere selects hex, so "0x64" and "x64" both give 100.
    if (field.contains('x'))
        return static_cast<qint32>(hexAfterX(field));
    return decimal(field);
}

quint32 CScriptParser::dataValue(const QString& field)
{
    const QByteArray text = field.toLatin1();
    if (text.isEmpty())
        return 0;
    if (text.contains('.'))
        return std::bit_cast<quint32>(leadingFloat(text));
    if (text.contains('x'))
        return hexAfterX(text);
    // Negative numbers wrap to two's complement, e.g. "-1" gives 0xFFFFFFFF; larger magnitudes
    // keep only their low 32 bits.
    return static_cast<quint32>(static_cast<quint64>(leadingInteger(text)) & 0xFFFFFFFFu);
}

bool CScriptParser::parseLine(const QByteArray& line, CScriptEntry& entry)
{
    // addressValue survives the reset, so functions 7, 8, 17 and 67, which read no address into
    // it, keep the previous entry's value for display and the log.
    const qint32 keptAddress = entry.addressValue;
    entry = CScriptEntry();
    entry.addressValue = keptAddress;

    auto fail = [&entry](const char* text) {
        entry.parseError = QString::fromLatin1(text);
        return false;
    };

    // The last field is always the control field; without any comma there are no fields at all.
    const int lastComma = line.lastIndexOf(',');
    // A line of blanks alone reports an empty entry; other text without a comma has no control
    // field to split off.
    if (lastComma < 0)
        return fail(line.trimmed().isEmpty() ? "Empty Script Entry" : "No Fields in Script Entry");
    // The control field is read first, so an entry that fails later still carries its control kind
    // and tolerance.
    entry.controlKind = controlKindOf(line.mid(lastComma + 1), entry.tolerance);

    CFieldReader fields(line.left(lastComma));
    entry.description = QString::fromLatin1(fields.next());

    entry.node = decimal(fields.next());
    // An empty node field reads as 0 and passes.
    if (entry.node > 255)
        return fail("Invalid Node Address");

    entry.functionCode = decimal(fields.next());
    // A negative function gets its own message ahead of the supported-function check.
    if (entry.functionCode < 0)
        return fail("Unexpected Data Field");
    if (!isSupportedFunction(entry.functionCode))
        return fail("Unsupported Function");
    if (entry.functionCode != 3 && entry.functionCode != 4)
        entry.tolerance = 0;

    const qint32 function = entry.functionCode;
    switch (function) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 15:
    case 16: {
        entry.addressValue = addressNumber(fields.next());
        // address keeps the low 16 bits, e.g. 65537 gives 1, while addressValue keeps 65537.
        entry.address = static_cast<quint16>(entry.addressValue);
        entry.quantity = decimal(fields.next());
        if (entry.quantity == 0)
            return fail("Invalid data Length, (0)");
        // Bit functions pack 32 units a field, register functions 2: function 3 with quantity 5
        // takes 3 fields, function 1 with 40 coils takes 2.
        const bool bits = function <= 2 || function == 15;
        QStringList data = takeFields(fields, fieldsFor(entry.quantity, bits ? 32 : 2));
        (function == 15 || function == 16 ? entry.commandData : entry.expectedData) = std::move(data);
        break;
    }
    case 5:
    case 6:
        entry.addressValue = addressNumber(fields.next());
        entry.address = static_cast<quint16>(entry.addressValue);
        // The quantity position of 5 and 6 is skipped; exactly one data field is taken.
        fields.next(); // ignored
        entry.commandData = takeFields(fields, 1);
        break;
    case 7:
        // Function 7 skips the address and quantity positions and expects one data field.
        fields.next();
        fields.next();
        entry.expectedData = takeFields(fields, 1);
        break;
    case 8:
        entry.subFunction = decimal(fields.next());
        if (!isSupportedLoopback(entry.subFunction))
            return fail("Unsupported Loopback Function");
        fields.next();
        // Sub-function 0 sends its one field, 10 takes none, every other supported one expects one
        // field.
        if (entry.subFunction == 0)
            entry.commandData = takeFields(fields, 1);
        else if (entry.subFunction != 10)
            entry.expectedData = takeFields(fields, 1);
        break;
    case 17:
        entry.expectedData = takeFields(fields, 3);
        break;
    case 67:
        // Function 67 keeps its start only in 16-bit `address`; its quantity counts bytes, four to
        // a field, so 10 bytes take 3 fields.
        entry.address = static_cast<quint16>(decimal(fields.next()));
        entry.quantity = decimal(fields.next());
        if (entry.quantity == 0)
            return fail("Invalid Number of Bytes, (0)");
        entry.expectedData = takeFields(fields, fieldsFor(entry.quantity, 4));
        break;
    default:
        break;
    }
    return true;
}
