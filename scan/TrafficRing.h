#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The last 1024 bytes of traffic of one document's requests, in both directions. Bytes are addressed
// by logical position, counted from the oldest byte held.
class CTrafficRing
{
public:
    static constexpr int Capacity = 1024;

    // Appends one request's debug entries (byte in the low half, direction in the high half, 0 meaning
    // sent by us), which went over the line at `timeMs` (milliseconds since 1970). Returns how far the
    // logical positions of bytes held before the call have moved down: 0 while nothing was overwritten.
    int append(const quint16* entries, int count, qint64 timeMs);

    // Empties the ring: positions 0, not wrapped, direction bytes cleared (byte values stay).
    void reset();

    // Number of bytes held: trafficNext before the ring has wrapped, 1024 after.
    int held() const { return trafficWrapped ? Capacity : trafficNext; }
    int slotOf(int position) const
    {
        return trafficWrapped ? (trafficOldest + position) % Capacity : position;
    }
    quint8 byteAt(int position) const { return trafficBytes[slotOf(position)]; }
    quint8 directionAt(int position) const { return trafficDirections[slotOf(position)]; }

    // The contents of an "Export Traffic Data" file, from the oldest byte held to the newest: each
    // exchange on its own lines under its local time, "XMT: " and "RCV: " lines for the bytes of each
    // direction, every byte as the traffic display shows it (byteText). Empty when nothing is held.
    QByteArray exportText(int displayFormat, int protocol) const;
    // Writes exportText() to a file, replacing it; false when it cannot be written, with the reason in
    // `error` when given.
    bool exportToFile(const QString& path, int displayFormat, int protocol, QString* error = nullptr) const;

    // One byte as the traffic display shows it: the character itself on an ASCII link when printable
    // (0x21-0x7E except the brackets), else three decimal or two hex digits in brackets.
    static QString byteText(quint8 byte, int protocol, int displayFormat);

    std::array<quint8, Capacity> trafficBytes{};
    std::array<quint8, Capacity> trafficDirections{};
    std::array<qint64, Capacity> trafficTimes{};  // when the byte's exchange went over the line, ms
    std::array<quint8, Capacity> trafficStarts{}; // 1 on the first byte of each exchange
    qint32 trafficNext = 0;
    qint32 trafficOldest = 0;
    qint32 trafficLast = 0;
    qint32 trafficCapacity = Capacity;
    qint32 trafficWrapped = 0;
};
