/*
 * Builds the request PDUs for Read Device Identification and Report Slave ID, checks and unpacks
 * their answers, and turns the gathered identification into text lines, a table summary and JSON.
 * readIdentAnswer turns one answer into a Page; `objects`, `identCode` and `slaveIdCode` hold what
 * was gathered, and lines, summary and json read them, showing the slave id only when hasSlaveId.
 * Standard object ids 0 to 6 get their names and printable text; any other id gets a hex name and
 * hex bytes.
 */
#include "link/DeviceIdent.h"

#include "link/MachineText.h"

namespace {

constexpr quint8 kFunctionMei = 0x2B;
constexpr quint8 kReadDeviceId = 0x0E;
constexpr quint8 kReportSlaveId = 0x11;

const char* const kStandardNames[] = {"VendorName",  "ProductCode", "MajorMinorRevision", "VendorUrl",
                                      "ProductName", "ModelName",   "UserApplicationName"};

bool isStandard(int id)
{
    // True only for ids 0 to 6, the seven entries of kStandardNames; any other id, the private
    // 0x80-0xFF range among them, is treated as non-standard.
    return id >= 0 && id < int(std::size(kStandardNames));
}

// Text a slave sent, with what a terminal or a table must not take literally shown as escapes.
QString printable(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        // Printable ASCII passes through; any other byte becomes four characters, e.g. 0x0A gives
        // \x0a (lowercase hex, always two digits).
        if (b >= 0x20 && b < 0x7F)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QByteArray CDeviceIdent::identRequest(quint8 readCode, quint8 objectId)
{
    QByteArray pdu;
    // Always four bytes in the order the header gives, e.g. identRequest(1, 0) gives 2B 0E 01 00.
    pdu.append(char(kFunctionMei)).append(char(kReadDeviceId)).append(char(readCode)).append(char(objectId));
    return pdu;
}

bool CDeviceIdent::readIdentAnswer(const QByteArray& pdu, Page& out, QString& error)
{
    /* function + MEI type + read code + conformity + more follows + next object + number of objects */
    constexpr int kHead = 7;
    const auto byte = [&pdu](qsizetype i) { return static_cast<quint8>(pdu[i]); };
    // Seven bytes are the least an answer with no objects can have, and the function and MEI bytes
    // must match before any later byte is read.
    if (pdu.size() < kHead || byte(0) != kFunctionMei || byte(1) != kReadDeviceId) {
        error = QStringLiteral("not a device identification answer");
        return false;
    }
    Page page;
    page.readCode = byte(2);
    page.conformity = byte(3);
    // Only 0xFF counts as more pages to follow; any other value makes this the last page.
    page.moreFollows = byte(4) == 0xFF;
    page.nextObject = byte(5);
    const int count = byte(6);
    qsizetype at = kHead;
    for (int i = 0; i < count; ++i) {
        /* object id + object length + value */
        if (at + 2 > pdu.size() || at + 2 + byte(at + 1) > pdu.size()) {
            error = QStringLiteral("device identification answer cut short");
            return false;
        }
        const int id = byte(at);
        const int length = byte(at + 1);
        // If one page repeats an id, the later value replaces the earlier one.
        page.objects[id] = pdu.mid(at + 2, length);
        at += 2 + length;
    }
    // `out` is written only on success, so a failed read leaves the caller's page untouched.
    out = std::move(page);
    return true;
}

bool CDeviceIdent::readSlaveIdAnswer(const QByteArray& pdu, QByteArray& data, QString& error)
{
    /* function + byte count + data */
    if (pdu.size() < 2 || static_cast<quint8>(pdu[0]) != kReportSlaveId ||
        static_cast<quint8>(pdu[1]) != pdu.size() - 2) {
        error = QStringLiteral("not a Report Slave ID answer");
        return false;
    }
    data = pdu.mid(2);
    return true;
}

QString CDeviceIdent::objectName(int id)
{
    if (isStandard(id))
        return QLatin1String(kStandardNames[id]);
    // Padded to two uppercase hex digits, e.g. id 8 gives "0x08" and id 0x80 gives "0x80".
    return QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString CDeviceIdent::valueText(int id, const QByteArray& value)
{
    if (isStandard(id))
        return printable(value);
    // toHex(' ') puts a space between bytes, e.g. 0A 0B.
    return QString::fromLatin1(value.toHex(' ').toUpper());
}

QStringList CDeviceIdent::lines() const
{
    QStringList out;
    for (const auto& [id, value] : objects)
        out << QStringLiteral("%1: %2").arg(objectName(id), valueText(id, value));
    if (hasSlaveId())
        out << QStringLiteral("SlaveId: %1").arg(slaveIdText(slaveId));
    return out;
}

QString CDeviceIdent::summary() const
{
    QStringList parts;
    // Ids 0 to 2 are VendorName, ProductCode and MajorMinorRevision, and empty ones are skipped;
    // the slave id text is used only when none of the three has a value.
    for (int id = 0; id < 3; ++id) {
        if (const auto it = objects.find(id); it != objects.end() && !it->second.isEmpty())
            parts << printable(it->second);
    }
    if (parts.isEmpty() && hasSlaveId())
        parts << slaveIdText(slaveId);
    return parts.join(QLatin1Char(' '));
}

QByteArray CDeviceIdent::json() const
{
    CJsonLine line;
    for (const auto& [id, value] : objects) {
        const QByteArray name = objectName(id).toLatin1();
        // Standard values go in as raw Latin-1 text rather than with printable's escapes; private
        // values go in as spaced hex.
        line.add(name.constData(), isStandard(id) ? QString::fromLatin1(value) : valueText(id, value));
    }
    if (hasSlaveId())
        line.add("slaveId", QString::fromLatin1(slaveId.toHex().toUpper()));
    return line.line().trimmed();
}

QString CDeviceIdent::slaveIdText(const QByteArray& data)
{
    QString text = QString::fromLatin1(data.toHex(' ').toUpper());
    QString letters;
    for (const char c : data) {
        const auto b = static_cast<quint8>(c);
        // A byte that is not printable shows as '.', so the quoted text has one character per
        // byte.
        letters += b >= 0x20 && b < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    }
    text += QStringLiteral(" \"%1\"").arg(letters);
    // The usual layout: slave id byte, then the run indicator 00 (off) or FF (on), then device data.
    if (data.size() >= 2 && (static_cast<quint8>(data[1]) == 0x00 || static_cast<quint8>(data[1]) == 0xFF))
        text += static_cast<quint8>(data[1]) == 0xFF ? QStringLiteral(", run indicator on")
                                                     : QStringLiteral(", run indicator off");
    // For example, data 01 FF gives 01 FF "..", run indicator on; a second byte other than 00 or
    // FF adds nothing.
    return text;
}
