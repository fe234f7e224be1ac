/*
 * Turns one point of a scan window into a pre-filled write dialog model and then into a write
 * request. fromScan() takes the point's data words out of a polled block. open() chooses the
 * dialog kind, the request shape and the value text for that point. The dialog edits the public
 * fields, and validate() parses them in order: address, value, node. Only when all three pass does
 * it commit m_slave, m_address and m_bits, and request() builds the function code and data words
 * from those committed values.
 */
#include "write/WritePointDlg.h"

#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "link/ValueFormat.h"
#include "write/FieldText.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// The highest address and the highest unsigned single-width value that validate() accepts.
constexpr qint64 MaxUnsigned32 = 0xFFFFFFFFLL;

} // namespace

// Worked cases: every address on a link without long registers gives Word. On a long-register
// link, 4000 gives Word, 6000 gives LongInteger and 7001 gives LongFloat.
CWritePoint::Register CWritePoint::registerKindAt(int protocol, qint64 address)
{
    if (!Protocol::hasLongRegisters(protocol) || address <= 5000)
        return Register::Word;
    return address <= 7000 ? Register::LongInteger : Register::LongFloat;
}

std::optional<CWritePoint> CWritePoint::fromScan(const CModbusMsg& definition, int index, int displayFormat,
                                                 int protocol)
{
    const int type = definition.functionCode;
    // Only coil-status and holding-register blocks give a point; the index must also lie inside
    // the block's quantity and inside the data buffer.
    if (type != PointType::CoilStatus && type != PointType::HoldingRegister)
        return std::nullopt; // inputs cannot be written
    if (index < 0 || index >= definition.quantity || index >= CModbusMsg::DataWords)
        return std::nullopt;

    CWritePoint p;
    p.pointType = static_cast<quint8>(type);
    p.slave = definition.slave;
    p.displayFormat = displayFormat;
    p.protocol = protocol;
    const qint64 start = startAddress(definition.address);
    if (type == PointType::CoilStatus) {
        p.address = start + index;
        // A coil block holds one data word per point.
        p.words[0] = definition.data[index];
        return p;
    }

    if (Protocol::hasLongRegisters(protocol)) {
        // No pairing. The point's own address decides the kind of register written, as it decides the
        // width the library sends; the block's start decided how its values were read.
        p.address = start + index;
        p.registerKind = registerKindAt(protocol, p.address);
        if (!Protocol::isLongRegisterBlock(protocol, type, definition.address)) {
            p.words[0] = definition.data[index]; // read as a 16-bit register
        } else {
            // A long-register block stores two data words per point, so index 3 reads data[6] and
            // data[7]; an index whose second word would fall past the buffer gives no point.
            if (2 * index + 1 >= CModbusMsg::DataWords)
                return std::nullopt;
            p.words[0] = definition.data[2 * index];
            p.words[1] = definition.data[2 * index + 1];
        }
        return p;
    }

    // Two- and four-register values are aligned to the block's first point.
    int first = index;
    int span = 1;
    if (DisplayFormat::isTwoRegister(displayFormat)) {
        // Clearing the low bits rounds the index down to its value's first register. With a
        // two-register format, index 5 gives first 4, span 2, address start+4 and words data[4]
        // and data[5]; with a four-register format, index 6 gives first 4.
        first = index & ~1;
        span = 2;
    } else if (DisplayFormat::isFourRegister(displayFormat)) {
        first = index & ~3;
        span = 4;
    }
    if (first + span > CModbusMsg::DataWords)
        return std::nullopt;
    p.address = start + first;
    for (int k = 0; k < span; ++k)
        p.words[k] = definition.data[first + k];
    return p;
}

bool CWritePointDlg::open(const CWritePoint& point)
{
    // Every piece of state is reset here, so one model can be reopened for another point without
    // carrying over the last point's kind, count or flags.
    m_protocol = point.protocol;
    node = QString::number(point.slave);
    address = QString::number(point.address);
    m_hexAddresses = point.hexAddresses;
    value.clear();
    on = false;
    bits = 0;
    m_count = 1;
    m_double = false;
    m_signed32 = false;
    m_format = point.displayFormat;
    const quint16 word = point.words[0];
    const quint32 long32 = (quint32(point.words[1]) << 16) | word; // a 32-bit register: low word first

    if (point.pointType == PointType::CoilStatus) {
        m_kind = Kind::Coil;
        m_request = Request::Coil;
        // Any nonzero data word opens the coil dialog as On.
        on = word != 0;
        return true;
    }
    if (point.pointType != PointType::HoldingRegister)
        return false;

    const int format = point.displayFormat;
    switch (point.registerKind) {
    // A 32-bit integer register is edited in decimal for the unsigned-decimal and integer formats,
    // and as eight hex digits otherwise; m_current keeps the number so a bad hex text can fall
    // back to it.
    case CWritePoint::Register::LongInteger:
        m_request = Request::LongRegister;
        m_kind = format == DisplayFormat::UnsignedDecimal || format == DisplayFormat::Integer
                     ? Kind::UnsignedLong
                     : Kind::LongHex;
        m_current = long32;
        value = m_kind == Kind::UnsignedLong ? QString::number(long32) : hexText(long32);
        return true;
    case CWritePoint::Register::LongFloat:
        m_request = Request::LongRegister;
        m_kind = Kind::Float;
        // The 32 register bits are read as a float and shown with 6 significant digits.
        value = QString::number(double(std::bit_cast<float>(long32)), 'g', 6);
        return true;
    case CWritePoint::Register::Word:
        break;
    }

    // A word register on a long-register link is always a single 16-bit write; a binary format
    // falls through to Hex here, because only the standard-link branch below offers the bit boxes.
    if (Protocol::hasLongRegisters(point.protocol)) {
        // The 16-bit registers of a 32-bit register link.
        m_request = Request::Register;
        m_kind = format == DisplayFormat::UnsignedDecimal ? Kind::Unsigned
                 : format == DisplayFormat::Integer       ? Kind::Integer
                                                          : Kind::Hex;
    } else if (DisplayFormat::isTwoRegister(format)) {
        // DisplayFormat::join assembles the two words in the format's register order before they
        // are shown as a float, a signed 32-bit number or an unsigned one.
        m_request = Request::Registers;
        m_count = 2;
        m_kind = DisplayFormat::isFloat(format)    ? Kind::Float
                 : DisplayFormat::isSigned(format) ? Kind::Integer
                                                   : Kind::UnsignedLong;
        m_signed32 = m_kind == Kind::Integer;
        const auto v = quint32(DisplayFormat::join(format, point.words.data()));
        if (m_kind == Kind::Float)
            value = QString::number(double(std::bit_cast<float>(v)), 'g', 6);
        else if (m_kind == Kind::Integer)
            value = QString::number(static_cast<qint32>(v));
        else
            value = QString::number(v);
        return true;
    } else if (DisplayFormat::isFourRegister(format) && !DisplayFormat::isFloat(format)) {
        // A 64-bit integer, edited in decimal.
        m_request = Request::Registers;
        m_count = 4;
        const quint64 v = DisplayFormat::join(format, point.words.data());
        m_kind = DisplayFormat::isSigned(format) ? Kind::Integer : Kind::UnsignedLong;
        value = m_kind == Kind::Integer ? QString::number(qint64(v)) : QString::number(v);
        return true;
    } else if (DisplayFormat::isFourRegister(format)) {
        m_request = Request::Registers;
        m_count = 4;
        m_double = true;
        m_kind = Kind::Float;
        // Edited with single precision.
        const double d = std::bit_cast<double>(DisplayFormat::join(format, point.words.data()));
        value = QString::number(double(static_cast<float>(d)), 'g', 6);
        return true;
    } else {
        m_request = Request::Register;
        m_kind = format == DisplayFormat::Binary            ? Kind::Binary
                 : format == DisplayFormat::UnsignedDecimal ? Kind::Unsigned
                 : format == DisplayFormat::Integer         ? Kind::Integer
                                                            : Kind::Hex;
    }

    // For example, word 0xFFFF shows as "65535" when Unsigned, "-1" when Integer and "FFFF" when
    // Hex; the Binary kind fills the check boxes instead of the text.
    switch (m_kind) {
    case Kind::Binary:
        bits = word;
        break;
    case Kind::Unsigned:
        value = QString::number(word);
        break;
    case Kind::Integer:
        value = QString::number(static_cast<qint16>(word));
        break;
    default:
        m_current = word;
        value = hexText(word);
        break;
    }
    return true;
}

QString CWritePointDlg::caption() const
{
    switch (m_kind) {
    case Kind::Coil:
        return QStringLiteral("Write Coil");
    case Kind::Float:
        return QStringLiteral("Write Floating Pt.");
    case Kind::UnsignedLong:
        return QStringLiteral("Write Unsigned Long Integer");
    case Kind::LongHex:
        return QStringLiteral("Write Long Integer");
    // Unsigned, Integer, Hex and Binary all share this caption.
    default:
        return QStringLiteral("Write Register");
    }
}

QString CWritePointDlg::valueLabel() const
{
    switch (m_kind) {
    case Kind::Coil:
    case Kind::Binary:
        return QString();
    case Kind::Hex:
    case Kind::LongHex:
        return QStringLiteral("Value, (HEX):");
    default:
        return QStringLiteral("Value:");
    }
}

QString CWritePointDlg::failureText() const
{
    return isCoil() ? QStringLiteral("Coil Write Failure") : QStringLiteral("Register Write Failure");
}

QString CWritePointDlg::hexText(quint64 v) const
{
    // The number is zero-padded and upper case: 255 becomes "00FF", or "000000FF" for LongHex. The
    // width is a minimum, so a longer number is not cut.
    const int digits = m_kind == Kind::LongHex ? 8 : 4;
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

bool CWritePointDlg::checkHexValue(QString& caption, QString& message)
{
    const bool wide = m_kind == Kind::LongHex;
    bool overflow = false;
    // At most 20 characters of the edit are read.
    const std::optional<quint64> v = FieldText::hexDigits(value.left(20), wide ? 32 : 16, &overflow);
    // A 16-bit edit fails only when no value comes back; a 32-bit edit also fails when the
    // overflow flag is set. On failure value goes back to the last accepted number, and on success
    // m_current takes the new one.
    if (!v || (wide && overflow)) {
        caption = QStringLiteral("Invalid HEX Character");
        message = wide ? QStringLiteral("Please Enter a Value between 00000000 and ffffffff")
                       : QStringLiteral("Please Enter a Value between 0000 and ffff");
        value = hexText(m_current);
        return false;
    }
    m_current = *v;
    return true;
}

QString CWritePointDlg::windowLabel(const QString& addressText) const
{
    const std::optional<qint64> a = FieldText::integer(addressText);
    // Only 1 to 65536 names a point. Masking turns 65536 into 0, the same way CWriteRequest holds
    // that address.
    if (!a || *a < 1 || *a > 65536)
        return QString();
    const int pointType = isCoil() ? PointType::CoilStatus : PointType::HoldingRegister;
    QString label = ValueFormat::addressLabel(pointType, quint16(*a & 0xFFFF), 0, m_hexAddresses).trimmed();
    // The label is trimmed first, so the character dropped is the last visible one.
    label.chop(1); // the colon
    return label;
}

bool CWritePointDlg::validate(QString& message, Field& field, QString* caption)
{
    // field is set before each stage, so a failure names the field that stage checked. Nothing is
    // committed until the end, so a failed call leaves the previous request unchanged.
    field = Field::Address;
    const std::optional<qint64> a = FieldText::integer(address);
    if (!a || *a < 0 || *a > MaxUnsigned32) {
        message = FieldText::positiveMessage();
        return false;
    }
    // The first check lets any address up to 0xFFFFFFFF through; coils are then limited to 1 to
    // 65536.
    if (isCoil() && (*a < 1 || *a > 65536)) {
        message = FieldText::rangeMessage(1, 65536);
        return false;
    }
    if (!isCoil()) {
        // The library sends a register from 5001 on a Daniel/Enron/Omni link as 32 bits: the address
        // must be one of the kind of register this dialog edits, or the words sent would not be the
        // ones typed.
        const auto a16 = static_cast<quint16>(*a & 0xFFFF);
        const bool wide =
            Protocol::isLongRegisterBlock(m_protocol, FunctionCode::WriteMultipleRegisters, a16);
        // The address is rejected when its register width differs from the width the dialog was
        // opened for: a long-register dialog needs a wide address, and a 16-bit dialog needs a
        // narrow one.
        if (wide != (m_request == Request::LongRegister)) {
            message = wide ? QStringLiteral("Register %1 is a 32-bit register on this connection; enter a "
                                            "register up to 5000.")
                                 .arg(*a)
                           : QStringLiteral("Register %1 is a 16-bit register on this connection; enter a "
                                            "register from 5001 on.")
                                 .arg(*a);
            return false;
        }
    }

    field = Field::Value;
    quint64 taken = 0;
    switch (m_kind) {
    case Kind::Coil:
        taken = on ? 1 : 0;
        break;
    case Kind::Binary:
        taken = bits;
        break;
    case Kind::UnsignedLong:
        // A 64-bit unsigned value is parsed with toULongLong, which reaches values above the
        // qint64 range. A leading minus sign skips the parse, so ok stays false and the text is
        // rejected.
        if (m_count == 4) {
            bool ok = false;
            const QString t = value.trimmed();
            const quint64 v = t.startsWith(QLatin1Char('-')) ? 0 : t.toULongLong(&ok, 10);
            if (!ok) {
                message = FieldText::positiveMessage();
                return false;
            }
            taken = v;
            break;
        }
        [[fallthrough]];
    case Kind::Unsigned: {
        const std::optional<qint64> v = FieldText::integer(value);
        // Unsigned accepts up to 0xFFFFFFFF even for a single register; request() then keeps only
        // the low 16 bits, so 70000 would send 4464.
        if (!v || *v < 0 || *v > MaxUnsigned32) {
            message = FieldText::positiveMessage();
            return false;
        }
        taken = quint64(*v);
        break;
    }
    case Kind::Integer: {
        const std::optional<qint64> v = FieldText::integer(value);
        if (!v) {
            message = FieldText::integerMessage();
            return false;
        }
        if (m_count == 4) {
            taken = quint64(*v); // every 64-bit integer fits
            break;
        }
        // The 32-bit range also applies to a 16-bit Integer dialog; a single-register write then
        // sends the low 16 bits, so -1 becomes 0xFFFF.
        constexpr qint64 low = std::numeric_limits<qint32>::min();
        constexpr qint64 high = std::numeric_limits<qint32>::max();
        if (*v < low || *v > high) {
            message = FieldText::rangeMessage(low, high);
            return false;
        }
        // The stored pattern is the two's-complement 32-bit form: -2 becomes 0xFFFFFFFE.
        taken = static_cast<quint32>(static_cast<qint32>(*v));
        break;
    }
    case Kind::Float: {
        bool ok = false;
        const double v = value.trimmed().toDouble(&ok);
        // Text that is not a number is rejected, and so are infinity and NaN; a finite value
        // larger than the biggest float gets the range message.
        if (!ok || !std::isfinite(v)) {
            message = FieldText::numberMessage();
            return false;
        }
        constexpr double limit = std::numeric_limits<float>::max();
        if (std::fabs(v) > limit) {
            message = QStringLiteral("Enter a number between %1 and %2.").arg(-limit).arg(limit);
            return false;
        }
        const float single = static_cast<float>(v);
        // A double is written as the edited single-precision number widened again.
        taken =
            m_double ? std::bit_cast<quint64>(static_cast<double>(single)) : std::bit_cast<quint32>(single);
        break;
    }
    case Kind::Hex:
    case Kind::LongHex: {
        // A confirmation while the edit still has the focus takes the typed text as well.
        QString hexCaption;
        // On failure the hex check has already reset value, and its caption goes back through the
        // optional pointer so the dialog can use it.
        if (!checkHexValue(hexCaption, message)) {
            if (caption)
                *caption = hexCaption;
            return false;
        }
        taken = m_current;
        break;
    }
    }

    field = Field::Node;
    const std::optional<qint64> n = FieldText::integer(node);
    if (!n) {
        message = FieldText::integerMessage();
        return false;
    }
    // Node accepts 0 to 255.
    if (*n < 0 || *n > 255) {
        message = FieldText::rangeMessage(0, 255);
        return false;
    }

    // Everything has passed, so the parsed node, the address's low 16 bits and the value's bits
    // are committed together.
    field = Field::None;
    m_slave = static_cast<quint8>(*n);
    m_address = static_cast<quint16>(*a & 0xFFFF);
    m_bits = taken;
    return true;
}

CWriteRequest CWritePointDlg::request() const
{
    // The request is built only from the committed values; before any successful validate() it
    // carries the default slave, address and bits.
    CWriteRequest r;
    r.slave = m_slave;
    r.address = m_address;
    switch (m_request) {
    case Request::Coil:
        r.functionCode = FunctionCode::WriteSingleCoil;
        r.quantity = 1;
        // Any nonzero value writes the coil as 1.
        r.words = {static_cast<quint16>(m_bits != 0 ? 1 : 0)};
        break;
    case Request::Register:
        r.functionCode = FunctionCode::WriteSingleRegister;
        r.quantity = 1;
        r.words = {static_cast<quint16>(m_bits & 0xFFFF)};
        break;
    case Request::Registers: {
        r.functionCode = FunctionCode::WriteMultipleRegisters;
        r.quantity = static_cast<quint16>(m_count);
        std::array<quint16, 4> w{};
        // split lays the value out in the same register order that join read it in open(); only
        // the first m_count of the four words are sent.
        DisplayFormat::split(m_format, m_bits, w.data());
        r.words.assign(w.begin(), w.begin() + m_count);
        break;
    }
    case Request::LongRegister: {
        r.functionCode = FunctionCode::WriteMultipleRegisters;
        // The quantity counts one long register even though two data words are sent for it.
        r.quantity = 1;
        const auto w = RegisterWords::longRegister(static_cast<quint32>(m_bits));
        r.words.assign(w.begin(), w.end());
        break;
    }
    }
    return r;
}
