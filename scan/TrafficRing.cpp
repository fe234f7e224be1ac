/*
 * Holds the last Capacity bytes of traffic in fixed arrays, one slot per byte with its direction,
 * its exchange's time and an exchange-start flag, and turns them into export text. append fills
 * slots at trafficNext and wraps to slot 0, after which trafficOldest follows trafficNext, so
 * slotOf maps position 0 to the oldest byte. exportText walks positions 0 to held()-1 through
 * slotOf and formats each byte with byteText.
 */
#include "scan/TrafficRing.h"

#include "link/AtomicFile.h"
#include "link/Clock.h"
#include "link/ModbusTypes.h"

#include <QDateTime>

int CTrafficRing::append(const quint16* entries, int count, qint64 timeMs)
{
    if (!entries || count <= 0)
        return 0;
    const bool wrappedBefore = trafficWrapped != 0;
    bool wrappedNow = false;
    for (int k = 0; k < count; ++k) {
        trafficBytes[trafficNext] = static_cast<quint8>(entries[k] & 0xFF);
        trafficDirections[trafficNext] = static_cast<quint8>(entries[k] >> 8);
        trafficTimes[trafficNext] = timeMs;
        // Only the first entry of a call is marked, so each call counts as one exchange.
        trafficStarts[trafficNext] = k == 0 ? 1 : 0;
        trafficLast = trafficNext;
        ++trafficNext;
        if (trafficNext >= Capacity) {
            trafficNext = 0;
            trafficWrapped = 1;
            trafficOldest = 0;
            wrappedNow = true;
        } else if (trafficWrapped) {
            trafficOldest = trafficNext;
        }
    }
    // Once wrapped, every appended byte pushes the oldest one out, so earlier positions move down
    // by count.
    if (wrappedBefore)
        return count;
    // Example: next 1020 and unwrapped, appending 10 wraps after 4 bytes and ends with next and
    // oldest at 6, so old position 6 becomes position 0.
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
    trafficStarts.fill(0);
}

QByteArray CTrafficRing::exportText(int displayFormat, int protocol) const
{
    QByteArray out;
    const int count = held();
    out.reserve(count * 5 + 64);
    const CClock& clock = CClock::current();
    int previous = -1;
    for (int position = 0; position < count; ++position) {
        const int slot = slotOf(position);
        // Any nonzero direction byte reads as received.
        const int direction = trafficDirections[slot] == 0 ? 0 : 1;
        // The oldest byte held may lie inside an exchange: it is dated all the same.
        if (position == 0 || trafficStarts[slot]) {
            if (position > 0)
                out += "\r\n\r\n";
            const qint64 ms = trafficTimes[slot];
            // localTime takes whole seconds, so the millisecond remainder is added back: 1234567
            // ms gives second 1234 plus 567 ms.
            const QDateTime when = clock.localTime(ms / 1000).addMSecs(ms % 1000);
            out += when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            // Forces a fresh XMT or RCV line at the start of each exchange.
            previous = -1;
        }
        if (direction != previous) {
            out += direction == 0 ? "\r\nXMT: " : "\r\nRCV: ";
            previous = direction;
        }
        out += byteText(trafficBytes[slot], protocol, displayFormat).toLatin1();
    }
    if (count > 0)
        out += "\r\n";
    return out;
}

bool CTrafficRing::exportToFile(const QString& path, int displayFormat, int protocol, QString* error) const
{
    return CAtomicFile::save(path, exportText(displayFormat, protocol), error);
}

QString CTrafficRing::byteText(quint8 byte, int protocol, int displayFormat)
{
    const bool asciiLink = Protocol::isAsciiFraming(protocol);
    if (asciiLink && byte >= 0x21 && byte <= 0x7E && byte != '[' && byte != ']')
        return QString(QChar(byte));
    if (!DisplayFormat::showsBytesInHex(displayFormat))
        return QStringLiteral("[%1]").arg(byte, 3, 10, QLatin1Char('0'));
    return QStringLiteral("[%1]").arg(byte, 2, 16, QLatin1Char('0'));
}
