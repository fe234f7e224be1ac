#include "link/ValueFormat.h"

#include "link/ModbusMsg.h"

#include <algorithm>
#include <bit>

namespace ValueFormat {

namespace {

// Blanks at the given character positions become "0".
QString zeroBlanks(QString text, int from, int to)
{
    for (int k = from; k <= to && k < text.size(); ++k) {
        if (text[k] == QLatin1Char(' '))
            text[k] = QLatin1Char('0');
    }
    return text;
}

quint16 word(const CModbusMsg& r, qint64 index)
{
    return index >= 0 && index < CModbusMsg::DataWords ? r.data[index] : 0;
}

// 32 bits from words first and first+1, in a format's register order.
quint32 pair(const CModbusMsg& r, qint64 first, bool firstIsLow)
{
    const quint16 words[] = {word(r, first), word(r, first + 1)};
    return RegisterWords::join32(words, firstIsLow);
}

// The bits of the value that starts at word `first`, in the format's byte and register order.
quint64 joined(const CModbusMsg& r, qint64 first, int displayFormat)
{
    const quint16 words[] = {word(r, first), word(r, first + 1), word(r, first + 2), word(r, first + 3)};
    return DisplayFormat::join(displayFormat, words);
}

bool outOfDisplayRange(double f)
{
    return f < -999999999.99 || f > 999999999.99;
}

// Small text builder for the hot paths: one line per point at every poll, so no format parsing.
class Text
{
public:
    Text& put(const char* s)
    {
        while (*s)
            m_buf[m_len++] = *s++;
        return *this;
    }
    Text& put(char c)
    {
        m_buf[m_len++] = c;
        return *this;
    }
    // Decimal digits of v, padded on the left with `fill` to at least `width` characters.
    Text& number(qint64 v, int width, char fill)
    {
        const bool negative = v < 0;
        return digits(negative ? quint64(0) - quint64(v) : quint64(v), negative, width, fill);
    }
    Text& unsignedNumber(quint64 v, int width, char fill) { return digits(v, false, width, fill); }
    Text& digits(quint64 u, bool negative, int width, char fill)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            digits[n++] = '-';
        for (int k = n; k < width; ++k)
            m_buf[m_len++] = fill;
        while (n)
            m_buf[m_len++] = digits[--n];
        return *this;
    }
    // Upper-case hexadecimal digits of v, zero-padded to at least `width` digits.
    Text& hex(quint64 v, int width)
    {
        static const char HexDigits[] = "0123456789ABCDEF";
        char digits[20];
        int n = 0;
        do {
            digits[n++] = HexDigits[v & 0xF];
            v >>= 4;
        } while (v);
        for (int k = n; k < width; ++k)
            m_buf[m_len++] = '0';
        while (n)
            m_buf[m_len++] = digits[--n];
        return *this;
    }
    QString str() const { return QString::fromLatin1(m_buf, m_len); }
    void appendTo(QByteArray& out) const { out.append(m_buf, m_len); }

private:
    char m_buf[64];
    int m_len = 0;
};

void appendSixteenBit(QByteArray& out, quint16 w, int displayFormat)
{
    switch (displayFormat) {
    case DisplayFormat::Binary: {
        out += " <";
        for (int bit = 15; bit >= 0; --bit)
            out += (w >> bit) & 1 ? '1' : '0';
        out += '>';
        return;
    }
    case DisplayFormat::Hex:
        Text().put(" <").hex(w, 4).put("H>").appendTo(out);
        return;
    case DisplayFormat::Integer:
        Text().put(" <").number(qint16(w), 5, ' ').put('>').appendTo(out);
        return;
    default:
        Text().put(" <").number(w, 5, '0').put('>').appendTo(out);
        return;
    }
}

} // namespace

int referencePrefix(int pointType)
{
    switch (pointType) {
    case PointType::CoilStatus:
        return 0;
    case PointType::InputStatus:
        return 1;
    case PointType::HoldingRegister:
        return 4;
    case PointType::InputRegister:
        return 3;
    default:
        return 0;
    }
}

QString pointTypeName(int pointType)
{
    switch (pointType) {
    case PointType::CoilStatus:
        return QStringLiteral("01: COIL STATUS");
    case PointType::InputStatus:
        return QStringLiteral("02: INPUT STATUS");
    case PointType::HoldingRegister:
        return QStringLiteral("03: HOLDING REGISTER");
    case PointType::InputRegister:
        return QStringLiteral("04: INPUT REGISTER");
    default:
        return QString();
    }
}

void appendAddressLabel(QByteArray& out, int pointType, quint16 storedAddress, int i, int style)
{
    const bool fromZero = (style & ProtocolAddresses) != 0;
    // Register n is n - 1 on the wire.
    const qint64 address = startAddress(storedAddress) + i - (fromZero ? 1 : 0);
    // " %4X" and "%d%4d" with the blanks of the four-wide field turned into zeros; protocol addresses
    // without the reference prefix, five digits wide.
    if (style & HexAddresses)
        Text().put(' ').hex(quint64(address), 4).put("H:").appendTo(out);
    else if (fromZero)
        Text().put(' ').number(address, 5, '0').put(':').appendTo(out);
    else
        Text().put(char('0' + referencePrefix(pointType))).number(address, 4, '0').put(':').appendTo(out);
}

QString addressLabel(int pointType, quint16 storedAddress, int i, int style)
{
    QByteArray text;
    appendAddressLabel(text, pointType, storedAddress, i, style);
    return QString::fromLatin1(text);
}

QString printLabel(int pointType, quint16 storedAddress, int i)
{
    const qint64 address = qint64(storedAddress) + i;
    return zeroBlanks(
        QString::asprintf("%d%4lld:", referencePrefix(pointType), static_cast<long long>(address)), 1, 3);
}

std::optional<qint64> parseAddressLabel(const QString& label, int pointType, int style)
{
    QString text = label.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    text = text.trimmed();
    bool ok = false;
    qint64 address = 0;
    // A window that labels its points as the protocol counts them (from 0) reads such labels too.
    const qint64 offset = (style & ProtocolAddresses) ? 1 : 0;
    if (text.endsWith(QLatin1Char('H'), Qt::CaseInsensitive)) {
        text.chop(1);
        if (text.isEmpty() || text.size() > 8)
            return std::nullopt;
        address = text.toLongLong(&ok, 16) + offset;
    } else if (offset) {
        ok = !text.isEmpty() && text.size() <= 8 &&
             std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        if (ok)
            address = text.toLongLong(&ok, 10) + offset;
    } else {
        // The reference prefix, then at least four digits.
        if (text.size() < 5 || text.size() > 9 ||
            text[0] != QLatin1Char(char('0' + referencePrefix(pointType))))
            return std::nullopt;
        const QString digits = text.mid(1);
        ok = std::all_of(digits.begin(), digits.end(),
                         [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        if (ok)
            address = digits.toLongLong(&ok, 10);
    }
    if (!ok || address < 1 || address > 65536 + 1999)
        return std::nullopt;
    return address;
}

QString captureLabel(int pointType, quint16 storedAddress)
{
    return zeroBlanks(QString::asprintf("%d%4d", referencePrefix(pointType), int(storedAddress)), 1, 3);
}

QString floatText(double f)
{
    if (outOfDisplayRange(f))
        return QStringLiteral("  ?????");
    if (f == 0.0)
        return QString::asprintf("  %5.4f", f);
    if ((f > -0.001 && f < 0.001) || f > 99999.0 || f < -99999.0)
        return QString::asprintf("  %3.2e", f);
    // A NaN passes every test above and lands here.
    return QString::asprintf("  %5.4f", f);
}

namespace {

// What point i of a record holds as its window shows it: the kind of value and its bits. The value
// text and the numeric value are both read from this, so formats and register orders are decoded in
// one place.
struct Decoded
{
    enum Shape
    {
        None,           // the line shows the address label alone
        Bit,            // coil or input status: bits is 0 or 1
        Word,           // one 16-bit register shown in `wordFormat`
        LongBlockInt,   // a 32-bit integer register of the Daniel/Enron/Omni slaves
        LongBlockFloat, // a 32-bit float register of the Daniel/Enron/Omni slaves
        Long,
        UnsignedLong,
        Float,
        Double,
        Int64,
        UnsignedInt64,
    };
    Shape shape = None;
    int wordFormat = DisplayFormat::UnsignedDecimal;
    quint64 bits = 0;
};

Decoded decode(const CModbusMsg& r, int i, int displayFormat, int protocol, bool anchored)
{
    if (i < 0)
        return {};
    const qint64 index = i;
    if (PointType::isBit(r.functionCode))
        return {Decoded::Bit, 0, word(r, index) != 0 ? 1u : 0u};

    if (Protocol::hasLongRegisters(protocol)) {
        // These slaves keep 32-bit registers in two address ranges; the start address of the block
        // decides for all its points. Each point arrives as two words, low half first.
        if (Protocol::isLongRegisterBlock(protocol, r.functionCode, r.address)) {
            if (Protocol::isLongIntegerBlock(r.address))
                return {Decoded::LongBlockInt, 0, pair(r, 2 * index, true)};
            if (Protocol::isLongFloatBlock(r.address))
                return {Decoded::LongBlockFloat, 0, pair(r, 2 * index, true)};
        }
        // 16-bit registers: the 32-bit and 64-bit formats cannot be chosen here; one the document
        // brought along shows the word in unsigned decimal.
        const int format =
            displayFormat == DisplayFormat::Binary || DisplayFormat::isSingleRegister(displayFormat)
                ? displayFormat
                : int(DisplayFormat::UnsignedDecimal);
        return {Decoded::Word, format, word(r, index)};
    }

    const DisplayFormat::Info& f = DisplayFormat::info(displayFormat);
    if (f.registers == 1)
        return {Decoded::Word, displayFormat, word(r, index)};
    // A value stands on the line of its first register; the lines of its other registers and of a
    // value cut off by the end of the block show the address label alone. A point with a format of its
    // own (`anchored`) starts its value at itself.
    if ((!anchored && index % f.registers != 0) || index + f.registers > qint64(r.quantity))
        return {};
    const quint64 bits = joined(r, index, displayFormat);
    const bool wide = f.registers == 4;
    switch (f.value) {
    case DisplayFormat::Value::Float:
        return {wide ? Decoded::Double : Decoded::Float, 0, bits};
    case DisplayFormat::Value::Signed:
        return {wide ? Decoded::Int64 : Decoded::Long, 0, bits};
    case DisplayFormat::Value::Unsigned:
    case DisplayFormat::Value::Bits:
        break;
    }
    return {wide ? Decoded::UnsignedInt64 : Decoded::UnsignedLong, 0, bits};
}

} // namespace

void appendValueText(QByteArray& out, const CModbusMsg& r, int i, int displayFormat, int protocol,
                     bool anchored)
{
    const Decoded d = decode(r, i, displayFormat, protocol, anchored);
    switch (d.shape) {
    case Decoded::None:
        return;
    case Decoded::Bit:
        out += d.bits ? " <1>" : " <0>";
        return;
    case Decoded::Word:
        appendSixteenBit(out, quint16(d.bits), d.wordFormat);
        return;
    case Decoded::LongBlockInt:
        if (displayFormat == DisplayFormat::Hex)
            out += QString::asprintf(" <%08XH>", unsigned(d.bits)).toLatin1();
        else
            out += zeroBlanks(QString::asprintf(" <%8d>", int(qint32(quint32(d.bits)))), 2, 8).toLatin1();
        return;
    case Decoded::LongBlockFloat: {
        const double f = std::bit_cast<float>(quint32(d.bits));
        out += outOfDisplayRange(f) ? QByteArray("  ?????") : QString::asprintf("  %5.2f", f).toLatin1();
        return;
    }
    case Decoded::Long:
        Text().put(" <").number(qint32(quint32(d.bits)), 10, ' ').put('>').appendTo(out);
        return;
    case Decoded::UnsignedLong:
        Text().put(" <").number(quint32(d.bits), 10, ' ').put('>').appendTo(out);
        return;
    case Decoded::Float:
        out += floatText(std::bit_cast<float>(quint32(d.bits))).toLatin1();
        return;
    case Decoded::Double:
        out += QString::asprintf("  %f", std::bit_cast<double>(d.bits)).toLatin1();
        return;
    case Decoded::Int64:
        Text().put(" <").number(qint64(d.bits), 20, ' ').put('>').appendTo(out);
        return;
    case Decoded::UnsignedInt64:
        Text().put(" <").unsignedNumber(d.bits, 20, ' ').put('>').appendTo(out);
        return;
    }
}

std::optional<double> value(const CModbusMsg& r, int i, int displayFormat, int protocol, bool anchored)
{
    const Decoded d = decode(r, i, displayFormat, protocol, anchored);
    switch (d.shape) {
    case Decoded::None:
        return std::nullopt;
    case Decoded::Bit:
        return double(d.bits);
    case Decoded::Word:
        return d.wordFormat == DisplayFormat::Integer ? double(qint16(quint16(d.bits))) : double(d.bits);
    case Decoded::LongBlockInt:
    case Decoded::Long:
        return double(qint32(quint32(d.bits)));
    case Decoded::UnsignedLong:
        return double(quint32(d.bits));
    case Decoded::LongBlockFloat:
    case Decoded::Float:
        return double(std::bit_cast<float>(quint32(d.bits)));
    case Decoded::Double:
        return std::bit_cast<double>(d.bits);
    case Decoded::Int64:
        return double(qint64(d.bits));
    case Decoded::UnsignedInt64:
        return double(d.bits);
    }
    return std::nullopt;
}

bool isSinglePrecision(const CModbusMsg& r, int i, int displayFormat, int protocol, bool anchored)
{
    const Decoded::Shape shape = decode(r, i, displayFormat, protocol, anchored).shape;
    return shape == Decoded::Float || shape == Decoded::LongBlockFloat;
}

QString valueText(const CModbusMsg& r, int i, int displayFormat, int protocol, bool anchored)
{
    QByteArray text;
    appendValueText(text, r, i, displayFormat, protocol, anchored);
    return QString::fromLatin1(text);
}

} // namespace ValueFormat
