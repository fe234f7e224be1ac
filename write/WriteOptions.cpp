/*
 * Parses and checks the command line of the `write` command, then turns it into one write request
 * for a given link protocol. parse() builds the option set through commandLine(). It takes the
 * first positional argument as the connection and settles exactly one action from --type, --mask
 * or --raw, checking each range and combination. buildRequest() runs later on the stored strings:
 * it encodes each value into 16-bit words, through the helpers of the anonymous namespace, and
 * picks the single or multiple function code. Every failure comes back as a one-line error text,
 * and nothing is sent here.
 */
#include "write/WriteOptions.h"

#include "link/ModbusTypes.h"
#include "write/WritePointDlg.h"

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Modbus limits of one request: 1968 coils, 123 registers (61 of 32 bits).
constexpr int MaxCoils = 1968;
constexpr int MaxRegisters = 123;
// For a 32-bit register block this limit is checked against the number of values, not the number
// of words they produce.
constexpr int MaxLongRegisters = 61;

// Base 10 only: a leading sign is accepted, while text that is empty, has a "0x" prefix or
// overflows qint64 gives nullopt.
std::optional<qint64> decimal(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Decimal, or hexadecimal with 0x.
std::optional<qint64> decimalOrHex(const QString& text)
{
    // The prefix is matched without case, so "0X10" and "0x10" both give 16.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qint64 v = text.mid(2).toLongLong(&ok, 16);
        // toLongLong accepts a sign after the prefix, so "0x-1" is refused here explicitly; a mask
        // must be written as a non-negative number.
        return ok && !text.mid(2).startsWith(QLatin1Char('-')) ? std::optional<qint64>(v) : std::nullopt;
    }
    return decimal(text);
}

// The digit count bounds the value: with maxDigits 4, "FFFF" (65535) passes but "10000" is refused
// even though it is valid hex. A bare "0x" leaves nothing and is refused.
std::optional<quint64> hexadecimal(const QString& text, int maxDigits)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    if (t.isEmpty() || t.size() > maxDigits)
        return std::nullopt;
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    return ok ? std::optional<quint64>(v) : std::nullopt;
}

std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Infinite and NaN results are refused, so only finite numbers reach the float encodings.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// One value of a standard register write in display format `format`: its registers at increasing
// addresses.
bool encodeValue(const QString& text, int format, std::vector<quint16>& words, QString& error)
{
    // Builds the error text naming the value, the format and the accepted range, and returns false
    // so each check can end with `return bad(...)`.
    const auto bad = [&](const char* what) {
        error = QStringLiteral("value \"%1\" does not fit format %2 (%3)")
                    .arg(text, DisplayFormat::name(format), QLatin1String(what));
        return false;
    };
    const DisplayFormat::Info& f = DisplayFormat::info(format);
    // Two- and four-register formats are encoded as a bit pattern; a four-register format (wide)
    // is a 64-bit value.
    if (f.registers > 1) {
        // The value's bits, split into the format's registers in its byte and register order.
        std::optional<quint64> bits;
        const char* what = "";
        const bool wide = f.registers == 4;
        switch (f.value) {
        case DisplayFormat::Value::Float:
            // A double keeps its full bit pattern. A single-precision value beyond the float
            // maximum is refused rather than turned into infinity; smaller values are rounded to
            // the nearest float.
            if (const std::optional<double> v = number(text); v && wide) {
                bits = std::bit_cast<quint64>(*v);
            } else if (v && std::fabs(*v) <= std::numeric_limits<float>::max()) {
                bits = std::bit_cast<quint32>(static_cast<float>(*v));
            }
            what = wide ? "a double-precision number" : "a single-precision number";
            break;
        case DisplayFormat::Value::Signed:
            // Out of range the bits stay empty. A 32-bit signed value keeps only its low 32 bits,
            // so -1 becomes 0xFFFFFFFF with the upper half zero.
            if (const std::optional<qint64> v = decimal(text);
                v && (wide ||
                      (*v >= std::numeric_limits<qint32>::min() && *v <= std::numeric_limits<qint32>::max())))
                bits = wide ? quint64(*v) : quint64(quint32(qint32(*v)));
            what = wide ? "-9223372036854775808 to 9223372036854775807" : "-2147483648 to 2147483647";
            break;
        case DisplayFormat::Value::Unsigned:
        case DisplayFormat::Value::Bits: {
            bool ok = false;
            // A leading minus leaves ok false, so a negative value is refused instead of being
            // read as a large unsigned number. Bit formats are entered as unsigned decimal.
            const quint64 v = text.startsWith(QLatin1Char('-')) ? 0 : text.toULongLong(&ok, 10);
            if (ok && (wide || v <= 0xFFFFFFFFULL))
                bits = v;
            what = wide ? "0 to 18446744073709551615" : "0 to 4294967295";
            break;
        }
        }
        if (!bits)
            return bad(what);
        // The array is sized for the widest format; only the first f.registers words are appended,
        // so a two-register format adds two.
        std::array<quint16, 4> w{};
        DisplayFormat::split(format, *bits, w.data());
        words.insert(words.end(), w.begin(), w.begin() + f.registers);
        return true;
    }
    switch (format) {
    // Binary accepts an optional 0b prefix. The 16-digit limit is checked on the text, so
    // "0000000000000001" passes but 17 digits are refused even when the value would fit.
    case DisplayFormat::Binary: {
        QString t = text;
        if (t.startsWith(QLatin1String("0b"), Qt::CaseInsensitive))
            t = t.mid(2);
        bool ok = false;
        const uint v = t.toUInt(&ok, 2);
        if (!ok || t.size() > 16)
            return bad("1 to 16 binary digits");
        words.push_back(static_cast<quint16>(v));
        return true;
    }
    case DisplayFormat::Hex: {
        const std::optional<quint64> v = hexadecimal(text, 4);
        if (!v)
            return bad("0 to FFFF");
        words.push_back(static_cast<quint16>(*v));
        return true;
    }
    // A signed 16-bit value is stored in two's complement: -1 becomes 0xFFFF.
    case DisplayFormat::Integer: {
        const std::optional<qint64> v = decimal(text);
        if (!v || *v < -32768 || *v > 32767)
            return bad("-32768 to 32767");
        words.push_back(static_cast<quint16>(static_cast<qint16>(*v)));
        return true;
    }
    // Every other single-register format is read as an unsigned decimal from 0 to 65535.
    default: {
        const std::optional<qint64> v = decimal(text);
        if (!v || *v < 0 || *v > 65535)
            return bad("0 to 65535");
        words.push_back(static_cast<quint16>(*v));
        return true;
    }
    }
}

// One value of a 32-bit register of a Daniel/Enron/Omni link.
bool encodeLongRegister(const QString& text, CWritePoint::Register kind, int format,
                        std::vector<quint16>& words, QString& error)
{
    std::optional<quint32> bits;
    const char* what = "";
    // A float register takes one single-precision value whatever the display format; values beyond
    // the float maximum are refused.
    if (kind == CWritePoint::Register::LongFloat) {
        what = "a single-precision number";
        const std::optional<double> v = number(text);
        if (v && std::fabs(*v) <= std::numeric_limits<float>::max())
            bits = std::bit_cast<quint32>(static_cast<float>(*v));
    } else if (format == DisplayFormat::Hex) {
        what = "0 to FFFFFFFF";
        if (const std::optional<quint64> v = hexadecimal(text, 8))
            bits = static_cast<quint32>(*v);
    } else if (format == DisplayFormat::Integer ||
               (DisplayFormat::isTwoRegister(format) && DisplayFormat::isSigned(format))) {
        what = "-2147483648 to 2147483647";
        const std::optional<qint64> v = decimal(text);
        if (v && *v >= std::numeric_limits<qint32>::min() && *v <= std::numeric_limits<qint32>::max())
            bits = static_cast<quint32>(static_cast<qint32>(*v));
    } else if (format == DisplayFormat::UnsignedDecimal ||
               (DisplayFormat::isTwoRegister(format) && !DisplayFormat::isFloat(format))) {
        what = "0 to 4294967295";
        const std::optional<qint64> v = decimal(text);
        if (v && *v >= 0 && *v <= 0xFFFFFFFFLL)
            bits = static_cast<quint32>(*v);
    } else {
        error = QStringLiteral("a 32-bit integer register takes the formats unsigned, integer, hex, long or "
                               "ulong, not %1")
                    .arg(DisplayFormat::name(format));
        return false;
    }
    if (!bits) {
        error =
            QStringLiteral("value \"%1\" does not fit a 32-bit register (%2)").arg(text, QLatin1String(what));
        return false;
    }
    // The 32-bit value is appended as that register's words.
    const auto w = RegisterWords::longRegister(*bits);
    words.insert(words.end(), w.begin(), w.end());
    return true;
}

} // namespace

// A single description serves both for parsing and for the help text, so an option added here is
// parsed and documented at once.
CCommandLine CWriteOptions::commandLine()
{
    CCommandLine line(
        QStringLiteral("write"),
        {QStringLiteral("CONNECTION --type coil --address A [options] V..."),
         QStringLiteral("CONNECTION --type register --address A [--format F] [options] V..."),
         QStringLiteral("CONNECTION --mask ADDRESS AND OR [options]"),
         QStringLiteral("CONNECTION --raw HEX [options]")},
        QStringLiteral("Writes to a Modbus slave the way a scan window does and waits for the answer."));
    line.describeConnections();
    line.addOption(QStringLiteral("type"), QStringLiteral("coil|register"),
                   QStringLiteral("coil: one value (0 or 1) writes a single coil (function 5), several\n"
                                  "values write consecutive coils (15)\n"
                                  "register: values in display format F; one 16-bit value writes a\n"
                                  "single register (6), several values or a 32/64-bit format write\n"
                                  "consecutive registers (16) in that format's register order; on a\n"
                                  "Daniel/Enron/Omni link a 32-bit register (from 5001) takes one value\n"
                                  "per register"));
    line.addOption(QStringLiteral("mask"), QStringLiteral("ADDRESS AND OR"),
                   QStringLiteral("mask write register (22); masks in decimal or 0x-hex"));
    line.addOption(QStringLiteral("raw"), QStringLiteral("HEX"),
                   QStringLiteral("a user-defined command as typed: slave, function and data bytes in hex\n"
                                  "(\"01 06 00 00 00 2A\" or \"01060000002A\"); the checksum is added on\n"
                                  "RTU and ASCII lines; the answer's bytes are printed in hex"));
    line.addOption(QStringLiteral("slave"), QStringLiteral("N"),
                   QStringLiteral("slave address, 0 to 255 (default 1); 0 on a serial framing is the\n"
                                  "broadcast: sent, no answer waited for"));
    line.addAddressOptions(QStringLiteral("first point"));
    line.addOption(QStringLiteral("format"), QStringLiteral("CODE"),
                   QStringLiteral("display format of register values, by code or name (default 2,\n"
                                  "unsigned): ") +
                       DisplayFormat::helpList());
    line.addSwitch(QStringLiteral("force-multiple"),
                   QStringLiteral("send single writes as multiple writes (5 as 15, 6 as 16)"));
    line.addOption(QStringLiteral("poll-delay"), QStringLiteral("MS"),
                   QStringLiteral("pause before each request on the link, 0 to 10000 ms (default 250 on\n"
                                  "serial, modem and Telnet links, none on modbus/TCP and TLS links)"));
    line.addSwitch(QStringLiteral("json"),
                   QStringLiteral("print one JSON object: time, connection, slave, function, address, what\n"
                                  "was sent (words, coils, and/or, or request), response for a raw\n"
                                  "command, ok, code, status, exception"));
    line.setEpilogue(QStringLiteral(
        "Exit status: 0 when the write succeeded, 1 when the slave refused it or it failed (the status\n"
        "text is printed), 2 for a bad command line or a value that does not fit its format, 3 when\n"
        "the connection cannot be made."));
    return line;
}

QString CWriteOptions::usage()
{
    return commandLine().helpText();
}

bool CWriteOptions::parse(const QStringList& args, CWriteOptions& out, QString& error)
{
    CCommandLine line = commandLine();
    if (!line.parse(args, error))
        return false;
    CWriteOptions o;
    // Help and version are answered before any check, so `--help` works without a connection or an
    // action.
    if (line.answersHelpOrVersion(o)) {
        out = o;
        return true;
    }
    // The connection first, then the values (which may be negative numbers), or the masks.
    QStringList positional = line.positional();
    // The first positional argument is the connection; the rest are the values, or the AND and OR
    // masks of --mask.
    if (!positional.isEmpty())
        o.connection = positional.takeFirst();
    o.values = positional;
    o.forceMultiple = line.isSet(QStringLiteral("force-multiple"));
    o.json = line.isSet(QStringLiteral("json"));

    int actions = 0;
    if (line.isSet(QStringLiteral("mask"))) {
        // Three values: ADDRESS AND OR.
        if (o.values.size() < 2) {
            error = QStringLiteral("--mask needs ADDRESS AND OR");
            return false;
        }
        const QString maskAddress = line.value(QStringLiteral("mask"));
        const std::optional<qint64> a = decimal(maskAddress);
        if (!a || *a < 1 || *a > 65536) {
            error = QStringLiteral("--mask address must be 1 to 65536, not \"%1\"").arg(maskAddress);
            return false;
        }
        // takeFirst removes both masks from the values, so any further argument is refused later
        // as unexpected. Example: "--mask 40 0xFF00 0x0012" gives address 40, AND 0xFF00, OR
        // 0x0012.
        const std::optional<qint64> andMask = decimalOrHex(o.values.takeFirst());
        const std::optional<qint64> orMask = decimalOrHex(o.values.takeFirst());
        if (!andMask || *andMask < 0 || *andMask > 0xFFFF || !orMask || *orMask < 0 || *orMask > 0xFFFF) {
            error = QStringLiteral("--mask AND and OR must be 0 to 65535 (or 0x0000 to 0xFFFF)");
            return false;
        }
        o.action = Action::Mask;
        ++actions;
        o.address = int(*a);
        o.andMask = static_cast<quint16>(*andMask);
        o.orMask = static_cast<quint16>(*orMask);
    }
    // The slave must be 0 to 255 and the poll delay 0 to 10000 ms; a value out of range ends
    // parsing with the reader's error.
    if (!line.readNumber(QStringLiteral("slave"), 0, 255, QStringLiteral("0 to 255"), o.slave, error) ||
        !line.readNumber(QStringLiteral("poll-delay"), 0, 10000, QStringLiteral("0 to 10000 ms"),
                         o.pollDelayMs, error))
        return false;
    // Whether --address was given is recorded here because it later makes --address required for
    // coils and registers and forbidden for mask and raw. n starts from o.address, which already
    // holds the mask address when --mask was given.
    const bool haveAddress = line.isSet(QStringLiteral("address"));
    qint64 n = o.address;
    if (!line.address(n, error))
        return false;
    o.address = int(n);
    if (line.isSet(QStringLiteral("type"))) {
        const QString value = line.value(QStringLiteral("type"));
        // The plural forms are accepted as well.
        if (value == QLatin1String("coil") || value == QLatin1String("coils")) {
            o.action = Action::Coils;
        } else if (value == QLatin1String("register") || value == QLatin1String("registers")) {
            o.action = Action::Registers;
        } else {
            error = QStringLiteral("--type must be coil or register, not \"%1\"").arg(value);
            return false;
        }
        ++actions;
    }
    const bool haveFormat = line.isSet(QStringLiteral("format"));
    if (haveFormat) {
        const QString value = line.value(QStringLiteral("format"));
        // The format may be given by code or by name; an unknown one yields a negative code.
        o.displayFormat = DisplayFormat::fromName(value);
        if (o.displayFormat < 0) {
            error = QStringLiteral("unknown display format \"%1\"").arg(value);
            return false;
        }
    }
    if (line.isSet(QStringLiteral("raw"))) {
        // Hex digit pairs; blanks, commas and colons between bytes are ignored.
        const QString value = line.value(QStringLiteral("raw"));
        // Blanks, commas and colons are dropped, so "01 06 00 00 00 2A" and "01060000002A" both
        // become 12 digits, or 6 bytes.
        QString digits;
        for (const QChar c : value) {
            if (c != QLatin1Char(' ') && c != QLatin1Char(',') && c != QLatin1Char(':'))
                digits += c;
        }
        // The digit count must be even, from 4 to 1028 digits, that is 2 to 514 bytes. A character
        // outside Latin-1 converts to 0 and fails isxdigit.
        bool valid = digits.size() % 2 == 0 && digits.size() >= 4 && digits.size() <= 2 * 514;
        for (const QChar c : std::as_const(digits))
            valid = valid && isxdigit(c.toLatin1());
        if (!valid) {
            error = QStringLiteral("--raw needs 2 to 514 bytes as hex digit pairs (slave, function, data), "
                                   "not \"%1\"")
                        .arg(value.left(40));
            return false;
        }
        o.raw = QByteArray::fromHex(digits.toLatin1());
        o.action = Action::Raw;
        ++actions;
    }
    if (o.connection.isEmpty()) {
        error = QStringLiteral("no connection given (try --help)");
        return false;
    }
    // Each of --type, --mask and --raw counts once, so any two together are refused, as is none of
    // them.
    if (actions != 1) {
        error = actions == 0 ? QStringLiteral("one of --type, --mask or --raw is required")
                             : QStringLiteral("give only one of --type, --mask and --raw");
        return false;
    }
    if (haveFormat && o.action != Action::Registers) {
        error = QStringLiteral("--format applies to --type register only");
        return false;
    }
    // Coil and register writes need an address and at least one value; mask and raw writes take
    // neither.
    if (o.action == Action::Coils || o.action == Action::Registers) {
        if (!haveAddress) {
            error = QStringLiteral("--address is required");
            return false;
        }
        if (o.values.isEmpty()) {
            error = QStringLiteral("no values given");
            return false;
        }
    } else {
        if (haveAddress) {
            error = QStringLiteral("--address applies to --type only");
            return false;
        }
        if (!o.values.isEmpty()) {
            error = QStringLiteral("unexpected argument \"%1\"").arg(o.values.front());
            return false;
        }
    }
    if (o.action == Action::Coils) {
        for (const QString& v : std::as_const(o.values)) {
            if (v != QLatin1String("0") && v != QLatin1String("1")) {
                error = QStringLiteral("coil value \"%1\" must be 0 or 1").arg(v);
                return false;
            }
        }
        // The last coil must not pass 65536: address 65530 with 8 values reaches 65537 and is
        // refused.
        if (o.values.size() > MaxCoils || o.address + o.values.size() - 1 > 65536) {
            error = QStringLiteral("%1 coils from %2 do not fit one request (at most %3, up to coil 65536)")
                        .arg(o.values.size())
                        .arg(o.address)
                        .arg(MaxCoils);
            return false;
        }
    }
    out = o;
    return true;
}

bool CWriteOptions::buildRequest(int protocol, CWriteRequest& out, QString& error) const
{
    CWriteRequest r;
    r.slave = static_cast<quint8>(slave);
    // Addresses are one-based and stored unchanged in the 16-bit field, so 40 stays 40.
    r.address = static_cast<quint16>(address & 0xFFFF); // 65536 is held as 0
    switch (action) {
    case Action::Coils:
        // Each coil becomes one word, 1 or 0; a single value picks function 5, more pick 15.
        r.quantity = static_cast<quint16>(values.size());
        r.functionCode =
            values.size() == 1 ? FunctionCode::WriteSingleCoil : FunctionCode::WriteMultipleCoils;
        for (const QString& v : values)
            r.words.push_back(v == QLatin1String("1") ? 1 : 0);
        break;
    case Action::Mask:
        r.functionCode = FunctionCode::MaskWriteRegister;
        // A mask write carries its two masks as the request's words, AND first.
        r.quantity = 2;
        r.words = {andMask, orMask};
        break;
    case Action::Registers: {
        // On a link whose registers from this address form a 32-bit block, each value fills one
        // 32-bit register; the register kind at the start address decides between the float and
        // the integer encoding.
        const bool longBlock =
            Protocol::isLongRegisterBlock(protocol, FunctionCode::WriteMultipleRegisters, r.address);
        if (longBlock) {
            const CWritePoint::Register kind = CWritePoint::registerKindAt(protocol, startAddress(r.address));
            for (const QString& v : values) {
                if (!encodeLongRegister(v, kind, displayFormat, r.words, error))
                    return false;
            }
            // The count is checked after encoding, so a value that does not fit its format is
            // reported first.
            if (values.size() > MaxLongRegisters) {
                error = QStringLiteral("%1 32-bit registers do not fit one request (at most %2)")
                            .arg(values.size())
                            .arg(MaxLongRegisters);
                return false;
            }
            r.quantity = static_cast<quint16>(values.size());
            r.functionCode = FunctionCode::WriteMultipleRegisters;
            break;
        }
        // On such a link the 16-bit registers outside the block refuse multi-register formats,
        // since one value there would span several registers.
        if (Protocol::hasLongRegisters(protocol) &&
            (DisplayFormat::isTwoRegister(displayFormat) || DisplayFormat::isFourRegister(displayFormat))) {
            error = QStringLiteral("format %1 spans several registers; the 16-bit registers of a 32-bit "
                                   "register link (up to 5000) take 16-bit formats")
                        .arg(DisplayFormat::name(displayFormat));
            return false;
        }
        for (const QString& v : values) {
            if (!encodeValue(v, displayFormat, r.words, error))
                return false;
        }
        // The limit counts words rather than values: 31 values of a four-register format make 124
        // words, which is over 123. Address 65535 with two words ends at 65536 and still passes.
        const int registers = int(r.words.size());
        if (registers > MaxRegisters || address + registers - 1 > 65536) {
            error = QStringLiteral("%1 registers from %2 do not fit one request (at most %3, up to register "
                                   "65536)")
                        .arg(registers)
                        .arg(address)
                        .arg(MaxRegisters);
            return false;
        }
        r.quantity = static_cast<quint16>(registers);
        // Only a single word uses function 6; one value of a 32- or 64-bit format yields several
        // words and so uses function 16.
        r.functionCode =
            registers == 1 ? FunctionCode::WriteSingleRegister : FunctionCode::WriteMultipleRegisters;
        break;
    }
    // A raw command keeps its bytes in `raw` and has no request built here.
    case Action::Raw:
    case Action::None:
        error = QStringLiteral("not a coil, register or mask write");
        return false;
    }
    out = r;
    return true;
}
