#pragma once

#include "mbmaster/mbmaster.h"

#include <QList>
#include <QString>

class CArchive;

// How a connection was made: held by every connection and, as the last-settings record, by the main
// frame. The link record and serial settings block are exactly what the library is passed.
class CConnectionSettings
{
public:
    // The connection defaults.
    CConnectionSettings();
    // The last-settings record as it stands before the first connection is made.
    static CConnectionSettings lastSettingsDefaults();
    static MbSerialSettings defaultSerial();

    // Archive form of a connection; stores marker "5.00", loads "1.11", "4.00" and "5.00".
    // An unknown marker fails the archive.
    void store(CArchive& ar) const;
    void load(CArchive& ar);

    // The 24-byte link record and the 28-byte serial settings block, field by field, little-endian.
    static void storeLink(CArchive& ar, const MbLinkRecord& link);
    static MbLinkRecord loadLink(CArchive& ar);
    static void storeSerial(CArchive& ar, const MbSerialSettings& serial);
    static MbSerialSettings loadSerial(CArchive& ar);

    static bool isValidBaudRate(quint32 baud);

    // Network links beyond modbus/TCP and Telnet. Such a record is kept in the fields of the kind an
    // older reader knows best (raw TCP as Telnet, TLS as modbus/TCP) and marked in the link record's
    // spare half-word, which the connections of the other kinds keep at 0. The marks are values that
    // uninitialised padding of an older writer is unlikely to hold. The TLS files follow at the end of
    // the file that holds the record (storeExtras/loadExtras), where an older reader stops reading.
    enum class LinkKind : quint16
    {
        Plain = 0,       // modbus/TCP, Telnet, serial, modem
        RawTcp = 0x5251, // serial framing over a plain TCP socket (isTelnet set)
        Tls = 0x5451,    // modbus/TCP security (isTcp set)
        Udp = 0x5551,    // modbus/TCP frames in UDP datagrams (isTcp set)
    };
    LinkKind linkKind() const;
    void setLinkKind(LinkKind kind);
    bool isRawTcp() const { return linkKind() == LinkKind::RawTcp; }
    bool isTls() const { return linkKind() == LinkKind::Tls; }
    bool isUdp() const { return linkKind() == LinkKind::Udp; }
    // A record of the older kinds keeps no mark that another kind's record left in its link record.
    void clearStaleLinkMark()
    {
        if (linkKind() == LinkKind::Plain)
            link.padding = 0;
    }

    // The trailer of a file with connection records: the TLS files of the records that have them, then
    // the poll delays of the records that have one of their own, then the reconnect choices of the
    // records that made one, each by the record's index. Nothing at all is written when no record has
    // any of these, so such files stay as they were.
    static void storeExtras(CArchive& ar, const QList<const CConnectionSettings*>& records);
    // Reads the trailer when there is one; a file without it leaves the records alone.
    static void loadExtras(CArchive& ar, const QList<CConnectionSettings*>& records);

    // The poll delay a link of this record's kind waits when it has none of its own: the library's
    // (`libraryDelay`) on links to slow serial devices (serial, modem, Telnet, serial framing over
    // TCP), none on modbus/TCP and TLS links.
    int defaultPollDelay(int libraryDelay) const;
    bool waitsLibraryPollDelay() const { return isTcp == 0; }
    int effectivePollDelay(int libraryDelay) const
    {
        return pollDelayMs >= 0 ? pollDelayMs : defaultPollDelay(libraryDelay);
    }

    QString name;
    QString hostAddress;
    MbLinkRecord link{};
    MbSerialSettings serial{};
    qint32 isModem = 0;
    qint32 isTcp = 0;
    qint32 isTelnet = 0;
    qint32 ipv6 = 0;
    qint32 portNumber = 1;
    qint32 servicePort = 502;
    qint32 protocol = MB_PROTOCOL_RTU;
    qint32 timeoutMs = 2000;
    // TLS only: PEM files; an empty CA file means the system's store, an empty key the certificate file.
    QString tlsCaFile;
    QString tlsCertFile;
    QString tlsKeyFile;
    // Whether a lost link of this record is made again by itself, and the first wait before trying:
    // 0 never, else the first wait in ms (later waits grow up to kReconnectMaxMs). A modem is never
    // dialled again: a call costs money.
    int reconnectFirstMs() const;
    static constexpr int kReconnectDefaultMs = 1000;
    static constexpr int kReconnectMaxMs = 30000;
    static constexpr int kReconnectLimitMs = 3600000;

    // The link's own pause between the end of one request and the start of the next, in ms; -1: the
    // default of its kind (defaultPollDelay). Kept in the trailer of the files, not in the record.
    qint32 pollDelayMs = -1;
    // Reconnect after a lost link: -1 the default of the link's kind (LinkKindTraits::reconnects, with a
    // first wait of kReconnectDefaultMs), 0 off, else on with that first wait in ms. Kept in the
    // trailer of the files, like the poll delay.
    qint32 reconnectMs = -1;
};
