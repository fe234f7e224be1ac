/*
 * Keeps a fixed ring of traffic bytes with their directions and renders them for the display and
 * for export. append writes into the ring and reports how far older logical positions have moved,
 * which a layout built on positions uses to stay aligned. Once the ring has wrapped, byteAt and
 * directionAt map positions to slots through trafficOldest. byteText formats single bytes for the
 * screen, while exportText walks the slots from the oldest to the last written one for a file.
 */
#include "display/TrafficRing.h"

#include "link/AtomicFile.h"
#include "link/ModbusTypes.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

} // namespace

int CTrafficRing::append(const quint16* entries, int count)
{
    if (!entries || count <= 0)
        return 0;
    const bool wrappedBefore = trafficWrapped != 0;
    bool wrappedNow = false;
    for (int k = 0; k < count; ++k) {
        // Each entry splits into the byte (low 8 bits) and its direction (high 8 bits).
        trafficBytes[trafficNext] = static_cast<quint8>(entries[k] & 0xFF);
        trafficDirections[trafficNext] = static_cast<quint8>(entries[k] >> 8);
        trafficLast = trafficNext;
        ++trafficNext;
        // On reaching the end the ring wraps; from then on every write overwrites the oldest slot,
        // so trafficOldest follows trafficNext.
        if (trafficNext >= Capacity) {
            trafficNext = 0;
            trafficWrapped = 1;
            trafficOldest = 0;
            wrappedNow = true;
        } else if (trafficWrapped) {
            trafficOldest = trafficNext;
        }
    }
    // After an earlier wrap, every new byte pushed one old byte out, so positions move by count.
    // On the first wrap only the bytes written after it overwrote anything: trafficNext 1000 and
    // count 30 wrap after 24 bytes, write 6 more, and return 6.
    if (wrappedBefore)
        return count;
    if (wrappedNow)
        return trafficNext;
    return 0;
}

void CTrafficRing::reset()
{
    trafficNext = 0;
    trafficOldest = 0;
    trafficLast = 0;
    trafficWrapped = 0;
    trafficDirections.fill(0);
}

QByteArray CTrafficRing::exportText(int displayFormat) const
{
    QByteArray out;
    out.reserve(Capacity * 6 + 64);
    const bool decimal = !DisplayFormat::showsBytesInHex(displayFormat);
    int previous = 0;
    int slot = trafficOldest;
    for (int visited = 0; visited < Capacity; ++visited) {
        const int direction = trafficDirections[slot];
        // A header is written only where the direction differs from the previous byte's, and
        // previous starts at 0 (sent).
        if (direction != previous) {
            out += direction == 0 ? QByteArrayLiteral("\r\n\r\nXMT: ") : QByteArrayLiteral("\r\nRCV: ");
            previous = direction;
        }
        // The export keeps seven bits of each byte; the screen shows all eight.
        const int value = trafficBytes[slot] & 0x7F;
        out += '[';
        // After masking, values reach at most 127, so three decimal digits always suffice; hex
        // gives two lowercase digits.
        if (decimal) {
            out += char('0' + value / 100);
            out += char('0' + value / 10 % 10);
            out += char('0' + value % 10);
        } else {
            out += HexDigits[value >> 4];
            out += HexDigits[value & 0xF];
        }
        out += ']';
        // The walk stops at the last written slot, so before the ring wraps only slots 0 through
        // trafficLast are exported.
        if (slot == trafficLast)
            break;
        slot = (slot + 1) % Capacity;
    }
    return out;
}

bool CTrafficRing::exportToFile(const QString& path, int displayFormat, QString* error) const
{
    return CAtomicFile::save(path, exportText(displayFormat), error);
}

QString CTrafficRing::byteText(quint8 byte, int protocol, int displayFormat)
{
    const bool asciiLink = Protocol::isAsciiFraming(protocol);
    // Brackets are left out so a literal bracket cannot be mistaken for the start of a bracketed
    // byte. For example, 0x0A becomes "[010]" in decimal or "[0a]" in hex.
    if (asciiLink && byte >= 0x21 && byte <= 0x7E && byte != '[' && byte != ']')
        return QString(QChar(byte));
    if (!DisplayFormat::showsBytesInHex(displayFormat))
        return QStringLiteral("[%1]").arg(byte, 3, 10, QLatin1Char('0'));
    return QStringLiteral("[%1]").arg(byte, 2, 16, QLatin1Char('0'));
}
