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
    // sent by us). Returns how far the logical positions of bytes held before the call have moved
    // down: 0 while nothing was overwritten.
    int append(const quint16* entries, int count);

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

    // The contents of an "Export Traffic Data" file: from the oldest slot to the last written one,
    // direction headers where the direction changes, each byte's low 7 bits in brackets.
    QByteArray exportText(int displayFormat) const;
    // Writes exportText() to a file, replacing it; false when it cannot be written, with the reason in
    // `error` when given.
    bool exportToFile(const QString& path, int displayFormat, QString* error = nullptr) const;

    // One byte as the traffic display shows it: the character itself on an ASCII link when printable
    // (0x21-0x7E except the brackets), else three decimal or two hex digits in brackets.
    static QString byteText(quint8 byte, int protocol, int displayFormat);

    std::array<quint8, Capacity> trafficBytes{};
    std::array<quint8, Capacity> trafficDirections{};
    qint32 trafficNext = 0;
    qint32 trafficOldest = 0;
    qint32 trafficLast = 0;
    qint32 trafficCapacity = Capacity;
    qint32 trafficWrapped = 0;
};
