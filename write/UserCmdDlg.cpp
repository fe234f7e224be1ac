/*
 * Holds and checks the fields of a hand-typed Modbus command and builds its frame. The edit
 * functions parse box text into the slave byte, the function byte and the data, read as decimal,
 * as hex or, on an ASCII line, as raw frame text. The text functions render the same state back
 * for the boxes, so setHexDisplay() changes only how the bytes are shown. crc() and lrc() compute
 * the checksum over slave, function and data for both the checksum box and frame(). Static helpers
 * size a command for a link and read the completion out of a raw answer.
 */
#include "write/UserCmdDlg.h"

#include "link/Checksum.h"
#include "link/ModbusTypes.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString hex2(int v)
{
    // Only the low byte is shown, as two upper-case hex digits: 10 gives "0A", and 300 gives "2C".
    return QString::asprintf("%02X", v & 0xFF);
}

QString joined(const QByteArray& bytes, bool hex)
{
    QStringList parts;
    // Bytes 1 and 255 give "1,255" in decimal and "01,FF" in hex.
    for (const char b : bytes) {
        const int v = static_cast<quint8>(b);
        parts << (hex ? hex2(v) : QString::number(v));
    }
    return parts.join(QLatin1Char(','));
}

// The leading decimal integer of a text ("%d"); none when it starts with none.
std::optional<qint64> leadingInteger(const QString& text)
{
    // Leading whitespace and one sign are allowed, only ASCII digits count, and reading stops at
    // the first other character: " 12abc" gives 12, while "-" or "abc" gives none.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    qint64 v = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++digits) {
        v = v * 10 + (t[i].unicode() - '0');
        // Capping the value keeps a long run of digits from overflowing, while the result still
        // reads as out of range.
        if (v > 0xFFFFFFFFLL)
            v = 0xFFFFFFFFLL; // far out of range already
    }
    if (digits == 0)
        return std::nullopt;
    return negative ? -v : v;
}

// Whether a command goes out as ASCII text: on an ASCII line, not on modbus/TCP.
bool asciiText(int protocol, bool tcp)
{
    return !tcp && Protocol::isValid(protocol) && Protocol::isAsciiFraming(protocol);
}

} // namespace

void CUserCmdDlg::open(const QString& connectionName, int protocol, bool tcp, int displayFormat, quint8 slave)
{
    m_connection = connectionName;
    // Typed as text exactly when the frame goes out as ASCII text.
    m_textEntry = asciiText(protocol, tcp);
    m_hex = displayFormat == DisplayFormat::Binary || displayFormat == DisplayFormat::Hex;
    m_slave = slave;
    m_function = 0;
    m_data.clear();
    m_response.clear();
}

QString CUserCmdDlg::slaveText() const
{
    // In text entry the slave and function always show as two hex digits, as they appear in the
    // ASCII frame.
    return m_textEntry || m_hex ? hex2(m_slave) : QString::number(m_slave);
}

QString CUserCmdDlg::functionText() const
{
    return m_textEntry || m_hex ? hex2(m_function) : QString::number(m_function);
}

QString CUserCmdDlg::dataText() const
{
    return m_textEntry ? QString::fromLatin1(m_data) : joined(m_data, m_hex);
}

QString CUserCmdDlg::checksumText() const
{
    if (m_textEntry)
        return hex2(lrc());
    const quint16 c = crc();
    const int low = c & 0xFF;
    const int high = c >> 8;
    return m_hex ? hex2(low) + QLatin1Char(',') + hex2(high) : QStringLiteral("%1,%2").arg(low).arg(high);
}

QString CUserCmdDlg::responseText() const
{
    if (!m_textEntry)
        return joined(m_response, m_hex);
    QString text;
    for (const char b : m_response) {
        const auto c = static_cast<unsigned char>(b);
        if (c >= 0x20 && c < 0x7F)
            text += QLatin1Char(static_cast<char>(c)); // the line's CR LF and any control bytes are not shown
    }
    return text;
}

bool CUserCmdDlg::editByte(const QString& text, quint8& target)
{
    if (m_textEntry || m_hex) {
        // The first two characters, read as hex digits.
        if (text.isEmpty()) {
            target = 0;
            return true;
        }
        // This branch never fails: a first character that is not a hex digit counts as 0, and a
        // second that is not one is ignored, so "7G" gives 7 and "G5" gives 5.
        const int first = std::max(0, hexValue(text[0]));
        const int second = text.size() > 1 ? hexValue(text[1]) : -1;
        target = static_cast<quint8>(second >= 0 ? first * 16 + second : first);
        return true;
    }
    const std::optional<qint64> v = leadingInteger(text);
    if (!v)
        return true; // nothing read: the value stays
    if (*v < 0 || *v > 255)
        return false;
    target = static_cast<quint8>(*v);
    return true;
}

bool CUserCmdDlg::editSlave(const QString& text, QString& error)
{
    if (editByte(text, m_slave))
        return true;
    error = QStringLiteral("Invalid Slave Address");
    return false;
}

bool CUserCmdDlg::editFunction(const QString& text, QString& error)
{
    if (editByte(text, m_function))
        return true;
    error = QStringLiteral("Invalid Function");
    return false;
}

bool CUserCmdDlg::editData(const QString& text, QString& error)
{
    // At most 1000 characters are read; in text entry the data is the first 511 of them as Latin-1
    // and is never refused.
    const QString t = text.left(MaxTypedCharacters);
    if (m_textEntry) {
        m_data = t.left(MaxDataText).toLatin1();
        return true;
    }
    // Digits accumulate into one byte until a character that is not a digit of the base ends it.
    // "1,2,300" keeps bytes 1 and 2 and fails at 300 with Value Too Large. ",5" and "1,,2" fail
    // because a separator has no number before it.
    m_data.clear();
    const int base = m_hex ? 16 : 10;
    int value = 0;
    bool pending = false;
    for (const QChar c : t) {
        const int digit =
            m_hex ? hexValue(c) : (c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1);
        if (digit >= 0) {
            value = value * base + digit;
            if (value > 255) {
                error = QStringLiteral("Value Too Large");
                return false;
            }
            pending = true;
            continue;
        }
        if (!pending) {
            error = QStringLiteral("Invalid Character in String");
            return false;
        }
        // Bytes past 512 are dropped without an error.
        if (m_data.size() < MaxDataBytes)
            m_data.append(static_cast<char>(value));
        value = 0;
        pending = false;
    }
    if (pending && m_data.size() < MaxDataBytes)
        m_data.append(static_cast<char>(value));
    return true;
}

int CUserCmdDlg::maxCommandBytes(int protocol, bool tcp)
{
    if (tcp)
        return 1 + 253; /* unit id + PDU */
    // 511 hex characters hold 255 whole bytes, so an ASCII line takes 257; modbus/TCP takes 254,
    // and other lines take 514.
    if (asciiText(protocol, tcp))
        return 2 + MaxDataText / 2; /* slave + function + data typed as hex digit pairs */
    return 2 + MaxDataBytes;
}

qint32 CUserCmdDlg::answerCode(const QByteArray& answer, int protocol, bool tcp)
{
    QByteArray bytes = answer;
    int checksum = tcp ? 0 : 2; /* CRC */
    // The hex text of an ASCII answer, between ':' and the line end, becomes bytes, and its
    // checksum is one LRC byte instead of two CRC bytes.
    if (asciiText(protocol, tcp) && answer.startsWith(':')) {
        qsizetype end = answer.indexOf('\r');
        if (end < 0)
            end = answer.indexOf('\n');
        if (end < 0)
            end = answer.size();
        bytes = QByteArray::fromHex(answer.mid(1, end - 1));
        checksum = 1; /* LRC */
    }
    // Only an answer whose function byte has the high bit set is an exception; an answer shorter
    // than two bytes counts as success.
    if (bytes.size() < 2 || !(static_cast<quint8>(bytes[1]) & 0x80))
        return Completion::Success;
    /* slave + function + exception code + checksum */
    if (bytes.size() != 3 + checksum)
        return Completion::InvalidResponse;
    // An RTU answer of 01 83 02 plus two CRC bytes is five bytes long and gives 2; an exception
    // code of 0 is reported as 1.
    return std::max(1, int(static_cast<quint8>(bytes[2])));
}

void CUserCmdDlg::setCommand(const QByteArray& bytes)
{
    m_slave = bytes.size() > 0 ? static_cast<quint8>(bytes[0]) : 0;
    m_function = bytes.size() > 1 ? static_cast<quint8>(bytes[1]) : 0;
    const QByteArray rest = bytes.mid(2);
    // In text entry the data bytes become upper-case hex text, so 01 03 00 0A gives slave 1,
    // function 3 and data "000A".
    m_data = m_textEntry ? rest.toHex().toUpper().left(MaxDataText) : rest.left(MaxDataBytes);
}

quint16 CUserCmdDlg::crc() const
{
    QByteArray all;
    all.append(static_cast<char>(m_slave));
    all.append(static_cast<char>(m_function));
    all.append(m_data);
    return CChecksum::crc16(reinterpret_cast<const quint8*>(all.constData()), int(all.size()));
}

quint8 CUserCmdDlg::lrc() const
{
    // The data characters count as hex digit pairs; a character that is not a hex digit counts as 0, and
    // a last character without a partner as the high digit of its byte.
    QByteArray bytes;
    bytes.append(static_cast<char>(m_slave));
    bytes.append(static_cast<char>(m_function));
    for (int i = 0; i < m_data.size(); i += 2) {
        const int high = std::max(0, hexValue(QLatin1Char(m_data[i])));
        const int low = i + 1 < m_data.size() ? std::max(0, hexValue(QLatin1Char(m_data[i + 1]))) : 0;
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return CChecksum::lrc(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}

QByteArray CUserCmdDlg::frame() const
{
    QByteArray f;
    if (m_textEntry) {
        // The ASCII frame is ':' followed by the slave, the function, the data text as typed, the
        // LRC, and CR LF.
        f = ':' + hex2(m_slave).toLatin1() + hex2(m_function).toLatin1() + m_data + hex2(lrc()).toLatin1() +
            "\r\n";
        return f;
    }
    f.append(static_cast<char>(m_slave));
    f.append(static_cast<char>(m_function));
    f.append(m_data);
    const quint16 c = crc();
    f.append(static_cast<char>(c & 0xFF)); // CRC low byte first
    f.append(static_cast<char>(c >> 8));
    return f;
}
