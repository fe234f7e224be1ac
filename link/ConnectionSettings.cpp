/*
 * Turns a connection's settings into archive records and back, and derives the link kind from the
 * kind flags and a mark kept in the link record's padding field. Records are written under the
 * current marker and read under any of three markers; fields an older marker lacks are filled from
 * the name or with zero. A load changes the object only if the archive is still ok at the end.
 * setKind is the only place that writes the flags and the mark, and kind() reads them by walking
 * the LinkKinds table. After all records, storeExtras and loadExtras handle an optional trailer
 * keyed by record index, with sections in a fixed order: TLS files, then poll delays, then
 * reconnect waits.
 */
#include "link/ConnectionSettings.h"

#include "link/Archive.h"
#include "link/LinkKinds.h"

#include <algorithm>
#include <array>

namespace {
// store() writes this marker. load() also accepts the two older markers below, and the fields that
// follow depend on which marker was read.
const QString kMarkerCurrent = QStringLiteral("5.00");
// Records under this marker carry a host address but no ipv6 flag.
const QString kMarkerHost = QStringLiteral("4.00");
// Records under this marker have no host address, so the name stands in for it, and no ipv6 flag.
const QString kMarkerOld = QStringLiteral("1.11");
// loadExtras recognises a trailer section only by comparing its first string with one of these
// tags.
const QString kExtrasTag = QStringLiteral("TLS files");
const QString kPollDelayTag = QStringLiteral("Poll delays");
const QString kReconnectTag = QStringLiteral("Reconnect");
// Larger poll delays are damage, not a setting (the dialog takes at most a day).
constexpr qint32 kMaxPollDelayMs = 86'400'000;
// More TLS records than any file holds connections is a damaged trailer.
constexpr quint16 kMaxExtras = 0xFFFF;
} // namespace

// Only the serial block needs a function to set it up; every other field gets its value from the
// in-class initialisers.
CConnectionSettings::CConnectionSettings() : serial(defaultSerial()) {}

MbSerialSettings CConnectionSettings::defaultSerial()
{
    // Zero-initialised, so the padding and handshake fields that storeSerial writes out have
    // defined values.
    MbSerialSettings s{};
    s.baudRate = 19200;
    s.parity = 0;
    // A stopBits of 0 is what the URI parser stores for one stop bit; two stop bits are stored as
    // 2.
    s.stopBits = 0;
    s.wordLength = 8;
    return s;
}

CConnectionSettings CConnectionSettings::lastSettingsDefaults()
{
    CConnectionSettings s;
    s.name = QStringLiteral("127.0.0.1");
    s.link.window = 0;
    s.link.message = MB_MSG_CONNECTION_EVENT;
    s.link.protocol = MB_PROTOCOL_RTU;
    s.link.timeoutMs = 2000;
    // Called last, so the flags and the mark agree with ModbusTcp whatever the defaults had set.
    s.setKind(LinkKind::ModbusTcp);
    return s;
}

bool CConnectionSettings::isValidBaudRate(quint32 baud)
{
    // An exact-match table: 19200, the default, passes, while 19201 or any in-between rate fails.
    static constexpr std::array<quint32, 15> rates = {
        110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return std::find(rates.begin(), rates.end(), baud) != rates.end();
}

// Each field is written at its own width in declaration order, so the bytes do not depend on how
// the struct is laid out in memory: 8+4+4+2+2+4 gives 24 bytes. loadLink must read the fields in
// the same order.
void CConnectionSettings::storeLink(CArchive& ar, const MbLinkRecord& link)
{
    ar.writeU64(link.window);
    ar.writeU32(link.reserved);
    ar.writeU32(link.message);
    ar.writeU16(link.protocol);
    ar.writeU16(link.padding);
    ar.writeU32(link.timeoutMs);
}

MbLinkRecord CConnectionSettings::loadLink(CArchive& ar)
{
    MbLinkRecord link{};
    link.window = ar.readU64();
    link.reserved = ar.readU32();
    link.message = ar.readU32();
    link.protocol = ar.readU16();
    link.padding = ar.readU16();
    link.timeoutMs = ar.readU32();
    return link;
}

// The same order-for-order pairing as the link record, here with loadSerial: 4+1+1+1+1+4×4+1+1+2
// gives 28 bytes.
void CConnectionSettings::storeSerial(CArchive& ar, const MbSerialSettings& s)
{
    ar.writeU32(s.baudRate);
    ar.writeU8(s.parity);
    ar.writeU8(s.stopBits);
    ar.writeU8(s.wordLength);
    ar.writeU8(s.padding1);
    ar.writeU32(s.waitForDsr);
    ar.writeU32(s.waitForCts);
    ar.writeU32(s.rtsControl);
    ar.writeU32(s.dtrControl);
    ar.writeU8(s.rtsOnDelayMs);
    ar.writeU8(s.rtsOffDelayMs);
    ar.writeU16(s.padding2);
}

MbSerialSettings CConnectionSettings::loadSerial(CArchive& ar)
{
    MbSerialSettings s{};
    s.baudRate = ar.readU32();
    s.parity = ar.readU8();
    s.stopBits = ar.readU8();
    s.wordLength = ar.readU8();
    s.padding1 = ar.readU8();
    s.waitForDsr = ar.readU32();
    s.waitForCts = ar.readU32();
    s.rtsControl = ar.readU32();
    s.dtrControl = ar.readU32();
    s.rtsOnDelayMs = ar.readU8();
    s.rtsOffDelayMs = ar.readU8();
    s.padding2 = ar.readU16();
    return s;
}

// The field order here must match the order load() reads for the current marker. The TLS files,
// poll delay and reconnect wait go into the trailer through storeExtras, not into this record.
void CConnectionSettings::store(CArchive& ar) const
{
    ar.writeString(kMarkerCurrent);
    ar.writeString(name);
    ar.writeString(hostAddress);
    storeLink(ar, link);
    storeSerial(ar, serial);
    ar.writeI32(isModem);
    ar.writeI32(isTcp);
    ar.writeI32(ipv6);
    ar.writeI32(isTelnet);
    ar.writeI32(servicePort);
    ar.writeI32(protocol);
    ar.writeI32(timeoutMs);
}

void CConnectionSettings::load(CArchive& ar)
{
    const QString marker = ar.readString();
    // If the marker itself cannot be read, the object stays untouched.
    if (!ar.ok())
        return;
    if (marker != kMarkerCurrent && marker != kMarkerHost && marker != kMarkerOld) {
        // The marker is cut to 16 characters so that a damaged archive cannot flood the message.
        ar.fail(QStringLiteral("unknown connection record version \"%1\"").arg(marker.left(16)));
        return;
    }
    // Fields are read into a copy, so a record cut short leaves *this unchanged. Fields the record
    // does not hold, such as portNumber and the trailer fields, keep their current values.
    CConnectionSettings s = *this;
    s.name = ar.readString();
    s.hostAddress = marker == kMarkerOld ? s.name : ar.readString();
    s.link = loadLink(ar);
    s.serial = loadSerial(ar);
    s.isModem = ar.readI32();
    s.isTcp = ar.readI32();
    // Only the current marker stores ipv6. Older records get 0, which startConnect treats as
    // connecting by resolved address wherever the kind allows it.
    s.ipv6 = marker == kMarkerCurrent ? ar.readI32() : 0;
    s.isTelnet = ar.readI32();
    s.servicePort = ar.readI32();
    s.protocol = ar.readI32();
    s.timeoutMs = ar.readI32();
    if (ar.ok())
        *this = s;
}

// The first pass tries the rows that have a mark. Such a row matches only if link.padding equals
// its mark and its flag is nonzero. A record whose flag is set but whose padding is 0 skips those
// rows and is matched by the row without a mark in the second pass.
LinkKind CConnectionSettings::kind() const
{
    for (const LinkKindTraits& t : LinkKinds::all()) {
        if (t.mark != 0 && link.padding == t.mark && t.flag && this->*t.flag != 0)
            return t.kind;
    }
    // The older kinds by their flag, the first one set in the table's order.
    for (const LinkKindTraits& t : LinkKinds::all()) {
        if (t.mark == 0 && t.flag && this->*t.flag != 0)
            return t.kind;
    }
    // With every flag at zero, neither pass matches, so the record is read as Serial.
    return LinkKind::Serial;
}

void CConnectionSettings::setKind(LinkKind kind)
{
    // Every flag is cleared first, so a record never ends up with two kinds. A row without a flag
    // leaves all flags at zero, which kind() then reads as Serial.
    for (const LinkKindTraits& t : LinkKinds::all()) {
        if (t.flag)
            this->*t.flag = 0;
    }
    const LinkKindTraits& t = LinkKinds::traits(kind);
    if (t.flag)
        this->*t.flag = 1;
    link.padding = t.mark;
}

int CConnectionSettings::defaultPollDelay(int libraryDelay) const
{
    // Network kinds that carry modbus/TCP frames get 0; every other kind gets the library's delay
    // passed in.
    return waitsLibraryPollDelay() ? libraryDelay : 0;
}

void CConnectionSettings::storeExtras(CArchive& ar, const QList<const CConnectionSettings*>& records)
{
    QList<int> tls;
    QList<int> delays;
    QList<int> reconnects;
    // Indices stop below 0xFFFF, so every index and every count fits the quint16 it is written as.
    for (int i = 0; i < records.size() && i < kMaxExtras; ++i) {
        if (records[i]->reconnectMs >= 0)
            reconnects.append(i);
        if (records[i]->traits().tlsFiles)
            tls.append(i);
        if (records[i]->pollDelayMs >= 0)
            delays.append(i);
    }
    // Every section has the same shape: its tag, a quint16 count, then for each entry the record's
    // index followed by its values.
    if (!tls.isEmpty()) {
        ar.writeString(kExtrasTag);
        ar.writeU16(static_cast<quint16>(tls.size()));
        for (int i : tls) {
            ar.writeU16(static_cast<quint16>(i));
            ar.writeString(records[i]->tlsCaFile);
            ar.writeString(records[i]->tlsCertFile);
            ar.writeString(records[i]->tlsKeyFile);
        }
    }
    // After the TLS files, where a reader that knows only those stops.
    if (!delays.isEmpty()) {
        ar.writeString(kPollDelayTag);
        ar.writeU16(static_cast<quint16>(delays.size()));
        for (int i : delays) {
            ar.writeU16(static_cast<quint16>(i));
            ar.writeI32(records[i]->pollDelayMs);
        }
    }
    // Last, where a reader that knows only the two before stops. A file with reconnect choices but no
    // poll delays carries an empty poll delay section, so that the order of the sections stays fixed.
    if (!reconnects.isEmpty()) {
        if (delays.isEmpty()) {
            ar.writeString(kPollDelayTag);
            ar.writeU16(0);
        }
        ar.writeString(kReconnectTag);
        ar.writeU16(static_cast<quint16>(reconnects.size()));
        for (int i : reconnects) {
            ar.writeU16(static_cast<quint16>(i));
            ar.writeI32(records[i]->reconnectMs);
        }
    }
}

// Worked cases: reconnectMs of -1 on a kind that reconnects gives 1000; 5000000 is capped to
// 3600000; on a kind that may not reconnect, the result is always 0.
int CConnectionSettings::reconnectFirstMs() const
{
    const LinkKindTraits& t = traits();
    if (!t.mayReconnect)
        return 0;
    if (reconnectMs < 0)
        return t.reconnects ? kReconnectDefaultMs : 0;
    return std::min<int>(reconnectMs, kReconnectLimitMs);
}

void CConnectionSettings::loadExtras(CArchive& ar, const QList<CConnectionSettings*>& records)
{
    // With nothing left to read, the records stay as they were.
    if (!ar.ok() || ar.atEnd())
        return;
    // A record of some later writer is left where it starts, for its own reader.
    CArchive start = ar;
    QString tag = ar.readString();
    if (!ar.ok())
        return;
    if (tag == kExtrasTag) {
        const quint16 count = ar.readU16();
        // Each entry is at least its index and three empty strings.
        if (!ar.ok() || qint64(count) * 5 > ar.remaining())
            return;
        for (int n = 0; n < count && ar.ok(); ++n) {
            const quint16 i = ar.readU16();
            const QString ca = ar.readString();
            const QString cert = ar.readString();
            const QString key = ar.readString();
            // An entry whose index is out of range, or whose record's kind takes no TLS files, is
            // still read past so the entries after it stay aligned; its values are simply dropped.
            if (ar.ok() && i < records.size() && records[i]->traits().tlsFiles) {
                records[i]->tlsCaFile = ca;
                records[i]->tlsCertFile = cert;
                records[i]->tlsKeyFile = key;
            }
        }
        if (!ar.ok() || ar.atEnd())
            return;
        // The start is saved again, so an unknown tag after the TLS section is rewound just like
        // one in first place.
        start = ar;
        tag = ar.readString();
        if (!ar.ok())
            return;
    }
    if (tag != kPollDelayTag) {
        ar = start; // a trailer of some later writer: not ours to read
        return;
    }
    const quint16 count = ar.readU16();
    // Each entry is its index and the delay.
    if (!ar.ok() || qint64(count) * 6 > ar.remaining())
        return;
    for (int n = 0; n < count && ar.ok(); ++n) {
        const quint16 i = ar.readU16();
        const qint32 delay = ar.readI32();
        // A negative delay, or one over a day, is skipped, and the record keeps -1, which means
        // the default of its kind.
        if (ar.ok() && i < records.size() && delay >= 0 && delay <= kMaxPollDelayMs)
            records[i]->pollDelayMs = delay;
    }
    if (!ar.ok() || ar.atEnd())
        return;
    tag = ar.readString();
    // Only the reconnect section may come after the poll delays; with any other tag, reading
    // stops.
    if (!ar.ok() || tag != kReconnectTag)
        return;
    const quint16 reconnects = ar.readU16();
    // Each entry is its index and the first wait.
    if (!ar.ok() || qint64(reconnects) * 6 > ar.remaining())
        return;
    for (int n = 0; n < reconnects && ar.ok(); ++n) {
        const quint16 i = ar.readU16();
        const qint32 ms = ar.readI32();
        // Unlike the URI option, 0 is accepted here and means reconnect is switched off.
        if (ar.ok() && i < records.size() && ms >= 0 && ms <= kReconnectLimitMs)
            records[i]->reconnectMs = ms;
    }
}
