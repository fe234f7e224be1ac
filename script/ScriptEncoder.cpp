/*
 * Builds a script entry's request and expected answer as wire frames, judges an actual answer
 * against the expected one, and formats frames for display. encode first lays out the bare bytes
 * (node, function, fields) by function code, then wraps them as binary with a CRC or as an ASCII
 * line with an LRC. TCP uses binary framing, and only its expected frame goes without a checksum.
 * judge compares lengths first, then either register values within a tolerance or the bytes
 * exactly. A frame that cannot be built or exceeds MaxFrameLength leaves encode's frames empty.
 */
#include "script/ScriptEncoder.h"

#include "link/Checksum.h"
#include "script/ScriptEntry.h"
#include "script/ScriptParser.h"

#include <QStringList>

namespace {

using Kind = CScriptEntry::ControlKind;

void appendWord(QByteArray& frame, quint32 value)
{
    // High byte first, and bits above 16 are dropped, e.g. 0x12345 appends 0x23 then 0x45.
    frame.append(static_cast<char>((value >> 8) & 0xFF));
    frame.append(static_cast<char>(value & 0xFF));
}

// The frame bytes plus checksum: CRC low byte first in binary form, ":" hex LRC CR LF in ASCII form.
QByteArray wireFrame(const QByteArray& bytes, bool binary, bool withCrc)
{
    const auto* data = reinterpret_cast<const quint8*>(bytes.constData());
    if (binary) {
        QByteArray frame = bytes;
        if (withCrc) {
            const quint16 crc = CChecksum::crc16(data, static_cast<int>(bytes.size()));
            frame.append(static_cast<char>(crc & 0xFF));
            frame.append(static_cast<char>(crc >> 8));
        }
        return frame;
    }
    QByteArray text;
    // Colon, two hex digits per byte, two LRC digits and CR LF: 2n + 5 characters.
    text.reserve(2 * bytes.size() + 5);
    text.append(':');
    auto appendHex = [&text](quint8 byte) {
        text.append(CChecksum::hexDigit(byte >> 4));
        text.append(CChecksum::hexDigit(byte));
    };
    for (char c : bytes)
        appendHex(static_cast<quint8>(c));
    // The LRC is taken over the raw bytes, not over their hex text.
    appendHex(CChecksum::lrc(data, static_cast<int>(bytes.size())));
    text.append("\r\n");
    return text;
}

// Frame bytes of the request, before the checksum; empty when they cannot be built within limits.
QByteArray requestBytes(const CScriptEntry& entry)
{
    QByteArray b;
    const int function = entry.functionCode;
    b.append(static_cast<char>(entry.node & 0xFF));
    b.append(static_cast<char>(function & 0xFF));
    // Script addresses are 1-based and go out 0-based; address 0 wraps to 0xFFFF.
    const quint32 address = static_cast<quint16>(entry.address - 1);
    const quint32 quantity = static_cast<quint32>(entry.quantity) & 0xFFFF;
    switch (function) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        appendWord(b, address);
        appendWord(b, quantity);
        break;
    case 5: {
        // A coil goes on for any non-zero first command byte.
        const QByteArray data = CScriptEncoder::dataBytes(entry.commandData, true, 1);
        appendWord(b, address);
        b.append(static_cast<char>(data[0] != 0 ? 0xFF : 0x00));
        // The value word is thus FF 00 or 00 00.
        b.append('\0');
        break;
    }
    case 6:
        appendWord(b, address);
        // The register value goes out high byte first.
        b.append(CScriptEncoder::dataBytes(entry.commandData, false, 2));
        break;
    case 7:
    case 17:
        break;
    case 8:
        appendWord(b, static_cast<quint32>(entry.subFunction) & 0xFFFF);
        // Sub-function 0 carries the command data; any other sends two zero bytes.
        if (entry.subFunction == 0)
            b.append(CScriptEncoder::dataBytes(entry.commandData, false, 2));
        else
            b.append(2, '\0');
        break;
    case 15:
    case 16: {
        // Byte count of function 16 travels as its low 8 bits; the data is all of it.
        const qint64 count = function == 15 ? (qint64(entry.quantity) + 7) / 8 : 2 * qint64(entry.quantity);
        // Zero or negative quantities and counts above MaxFrameLength build no request, e.g. 10
        // coils need (10+7)/8 = 2 bytes and 10 registers need 20.
        if (entry.quantity <= 0 || count > CScriptFrames::MaxFrameLength)
            return {};
        appendWord(b, address);
        appendWord(b, quantity);
        b.append(static_cast<char>(count & 0xFF));
        b.append(CScriptEncoder::dataBytes(entry.commandData, function == 15, static_cast<int>(count)));
        break;
    }
    case 67:
        // Function 67 sends the address as written, without the 1-based shift.
        appendWord(b, entry.address);
        appendWord(b, quantity);
        break;
    default:
        return {};
    }
    return b;
}

// Frame bytes of the expected answer, before the checksum. `ok` turns false when the frame would not
// fit.
QByteArray expectedBytes(const CScriptEntry& entry, const QByteArray& request, bool& ok)
{
    ok = true;
    QByteArray b;
    const int function = entry.functionCode;
    b.append(static_cast<char>(entry.node & 0xFF));
    b.append(static_cast<char>(function & 0xFF));
    switch (function) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
        // Bit reads (0-2) need (quantity+7)/8 bytes, e.g. 9 gives 2; register reads count 2 per
        // register kept to the low 8 bits, e.g. 200 registers give 400 & 0xFF = 144.
        const qint64 count =
            function <= 2 ? (qint64(entry.quantity) + 7) / 8 : (2 * qint64(entry.quantity)) & 0xFF;
        if (count < 0 || count > CScriptFrames::MaxFrameLength) {
            ok = false;
            return {};
        }
        b.append(static_cast<char>(count & 0xFF));
        b.append(CScriptEncoder::dataBytes(entry.expectedData, function <= 2, static_cast<int>(count)));
        break;
    }
    case 5:
    case 6:
        return request; // the echo
    case 7:
        // The status byte is the first byte in register order: bits 8-15 of the first field.
        b.append(CScriptEncoder::dataBytes(entry.expectedData, false, 1));
        break;
    case 8:
        appendWord(b, static_cast<quint32>(entry.subFunction) & 0xFFFF);
        if (entry.subFunction == 0)
            b.append(CScriptEncoder::dataBytes(entry.commandData, false, 2));
        else if (entry.subFunction == 10)
            b.append(2, '\0');
        else
            b.append(CScriptEncoder::dataBytes(entry.expectedData, false, 2));
        break;
    case 15:
    case 16:
        // Node, function, address and quantity: the first six request bytes.
        return request.left(6);
    case 17: {
        auto field = [&entry](int i) {
            // Fields missing from the expected data read as 0.
            return i < entry.expectedData.size() ? CScriptParser::dataValue(entry.expectedData[i]) : 0u;
        };
        const quint32 third = field(2);
        b.append(static_cast<char>(5));
        b.append(static_cast<char>(field(0) & 0xFF));
        b.append(static_cast<char>(field(1) & 0xFF));
        // The third field contributes three bytes, bits 16-23 first down to 0-7.
        b.append(static_cast<char>((third >> 16) & 0xFF));
        b.append(static_cast<char>((third >> 8) & 0xFF));
        b.append(static_cast<char>(third & 0xFF));
        break;
    }
    case 67: {
        // Here the quantity is the byte count itself.
        const qint64 count = entry.quantity;
        if (count < 0 || count > CScriptFrames::MaxFrameLength) {
            ok = false;
            return {};
        }
        b.append(static_cast<char>(count & 0xFF));
        b.append(CScriptEncoder::dataBytes(entry.expectedData, false, static_cast<int>(count)));
        break;
    }
    default:
        ok = false;
        return {};
    }
    return b;
}

int hexValueUpper(char c)
{
    // Only digits and uppercase A-F count; anything else, lowercase included, reads as 0.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Register values of a read answer: words after node, function and byte count.
QList<quint32> registerValues(const QByteArray& frame, bool binary)
{
    QList<quint32> values;
    if (binary) {
        // The checksum follows the data unless the link is TCP; only whole data words count, and a
        // word is taken only when it lies before the checksum or the frame's end.
        const int count = frame.size() > 2 ? static_cast<quint8>(frame[2]) : 0;
        // E.g. a 9-byte frame with count 4 (3 header, 4 data, 2 CRC) reads words at 3 and 5, then
        // stops because 8 is not below 7.
        for (int i = 3; i + 1 < frame.size() && i + 1 < 3 + count; i += 2)
            values.append((quint32(static_cast<quint8>(frame[i])) << 8) | static_cast<quint8>(frame[i + 1]));
        return values;
    }
    // ":" node function count, then four hex digits per register, then the LRC and CR LF.
    const int end = static_cast<int>(frame.size()) - 4;
    // Only complete four-digit groups are read, e.g. one register makes 15 characters, end is 11,
    // and one group at 7 is taken.
    for (int i = 7; i + 4 <= end; i += 4) {
        quint32 value = 0;
        for (int k = 0; k < 4; ++k)
            value = (value << 4) | static_cast<quint32>(hexValueUpper(frame[i + k]));
        values.append(value);
    }
    return values;
}

} // namespace

QByteArray CScriptEncoder::dataBytes(const QStringList& fields, bool bitOrder, int count)
{
    QByteArray bytes;
    // A non-positive count gives an empty array.
    if (count <= 0)
        return bytes;
    bytes.reserve(count);
    // Fields are turned into four bytes each until count bytes exist; missing fields are read as
    // empty text, and the last field may be cut short, e.g. count 2 takes only its first two
    // bytes.
    for (int i = 0; bytes.size() < count; ++i) {
        const QString field = i < fields.size() ? fields[i] : QString();
        const quint32 v = CScriptParser::dataValue(field);
        quint8 four[4];
        // Bit order takes the value low byte first; register order and float fields take each
        // 16-bit half high byte first, low half first, e.g. 0x11223344 gives 33 44 11 22 in
        // register order and 44 33 22 11 in bit order.
        if (bitOrder && !CScriptParser::isFloatField(field)) {
            four[0] = v & 0xFF;
            four[1] = (v >> 8) & 0xFF;
            four[2] = (v >> 16) & 0xFF;
            four[3] = (v >> 24) & 0xFF;
        } else {
            four[0] = (v >> 8) & 0xFF;
            four[1] = v & 0xFF;
            four[2] = (v >> 24) & 0xFF;
            four[3] = (v >> 16) & 0xFF;
        }
        for (int k = 0; k < 4 && bytes.size() < count; ++k)
            bytes.append(static_cast<char>(four[k]));
    }
    return bytes;
}

CScriptFrames CScriptEncoder::encode(const CScriptEntry& entry, bool rtuFraming, bool tcp)
{
    CScriptFrames frames;
    // TCP always gets binary framing, whatever rtuFraming says.
    const bool binary = rtuFraming || tcp;
    const QByteArray request = requestBytes(entry);
    // An unknown function or an out-of-range quantity returns both frames empty.
    if (request.isEmpty())
        return frames;
    frames.request = wireFrame(request, binary, true);

    switch (entry.controlKind) {
    case Kind::NoResponse:
    // These leave the expected frame empty, so judge passes them only on an empty answer.
    case Kind::BadChecksum:
        break;
    case Kind::Exception1:
    case Kind::Exception2:
    case Kind::Exception3:
    case Kind::Exception4:
    case Kind::Exception6: {
        QByteArray b;
        b.append(static_cast<char>(entry.node & 0xFF));
        // The exception answer sets the function's high bit, e.g. 3 becomes 131, then carries the
        // exception code.
        b.append(static_cast<char>((entry.functionCode + 128) & 0xFF));
        b.append(static_cast<char>(CScriptEntry::exceptionCode(entry.controlKind)));
        frames.expected = wireFrame(b, binary, !tcp);
        break;
    }
    default: {
        bool ok = true;
        const QByteArray expected = expectedBytes(entry, request, ok);
        if (!ok) {
            // The request is cleared too, so a failed answer never leaves half a pair.
            frames.request.clear();
            return frames;
        }
        frames.expected = wireFrame(expected, binary, !tcp);
        break;
    }
    }
    // Checked on the wire size, after the checksum and the ASCII doubling, e.g. a 20-byte body
    // becomes 45 characters.
    if (frames.request.size() > CScriptFrames::MaxFrameLength ||
        frames.expected.size() > CScriptFrames::MaxFrameLength) {
        frames.request.clear();
        frames.expected.clear();
    }
    return frames;
}

void CScriptEncoder::corruptChecksum(QByteArray& request, bool rtuFraming, bool tcp)
{
    // Nothing is changed on TCP or for an empty request.
    if (tcp || request.isEmpty())
        return;
    // The last CRC byte, its high byte, is raised by one, wrapping 0xFF to 0x00.
    if (rtuFraming) {
        request[request.size() - 1] = static_cast<char>(static_cast<quint8>(request.back()) + 1);
        return;
    }
    // ":" ... LRC hi, LRC lo, CR, LF
    if (request.size() >= 3) {
        // The low LRC hex digit sits three characters from the end, before CR LF; raising it by
        // one changes e.g. '4' to '5'.
        const qsizetype at = request.size() - 3;
        request[at] = static_cast<char>(static_cast<quint8>(request[at]) + 1);
    }
}

CScriptFrames::Result CScriptEncoder::judge(const CScriptEntry& entry, const CScriptFrames& frames,
                                            bool rtuFraming, bool tcp)
{
    using Result = CScriptFrames::Result;
    // Parse errors and unsent requests keep their result unchanged.
    if (frames.result == Result::ParseError || frames.result == Result::NotSent)
        return frames.result;
    // A length mismatch fails before any tolerance is applied, so tolerance never accepts a
    // different length.
    if (frames.actual.size() != frames.expected.size())
        return Result::UnexpectedResponse;
    if (entry.controlKind == Kind::Normal && entry.tolerance > 0) {
        const bool binary = rtuFraming || tcp;
        const QList<quint32> expected = registerValues(frames.expected, binary);
        const QList<quint32> actual = registerValues(frames.actual, binary);
        // Only register pairs present in both lists are compared; node, function and checksum
        // bytes are not.
        for (int i = 0; i < actual.size() && i < expected.size(); ++i) {
            const float e = static_cast<float>(expected[i]);
            // The tolerance is a percentage of the expected value, e.g. expected 200 at 5 accepts
            // 190..210, with the low bound clamped at 0.
            const float t = static_cast<float>(entry.tolerance) * e / 100.0f;
            const float low = e - t > 0.0f ? e - t : 0.0f;
            const float a = static_cast<float>(actual[i]);
            if (a < low || a > e + t)
                return Result::UnexpectedResponse;
        }
        return Result::Passed;
    }
    // QuantityOnly needs only the matching length checked above.
    if (entry.controlKind == Kind::QuantityOnly)
        return Result::Passed;
    return frames.actual == frames.expected ? Result::Passed : Result::UnexpectedResponse;
}

QString CScriptEncoder::formatFrame(const QByteArray& frame, bool byteList, bool hex)
{
    // Without the list form the bytes are shown as Latin-1 text, which suits ASCII frames.
    if (!byteList)
        return QString::fromLatin1(frame);
    QStringList parts;
    parts.reserve(frame.size());
    for (char c : frame) {
        const auto byte = static_cast<quint8>(c);
        // Hex entries are two uppercase digits, e.g. 10 gives "0A"; decimal ones are unpadded, and
        // all are joined by commas without spaces.
        parts.append(hex ? QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper()
                         : QString::number(byte));
    }
    return parts.join(QLatin1Char(','));
}
