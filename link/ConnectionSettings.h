#pragma once

#include "link/LinkKinds.h"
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

    // The kind of link the record describes, told by its flags and mark as the link kinds' table
    // stores them (a mark counts only beside the flag of the kind whose fields hold it); a record with
    // no flag is a serial line's. Everything that acts on a connection asks this, never the flags.
    LinkKind kind() const;
    const LinkKindTraits& traits() const { return LinkKinds::traits(kind()); }
    // Writes the kind into the flags and the mark: the one flag of its row set, the others cleared,
    // and its mark (0 for the older kinds, so that no mark another kind's record left stays).
    void setKind(LinkKind kind);

    // The trailer of a file with connection records: the TLS files of the records that have them, then
    // the poll delays of the records that have one of their own, then the reconnect choices of the
    // records that made one, each by the record's index. Nothing at all is written when no record has
    // any of these, so such files stay as they were.
    static void storeExtras(CArchive& ar, const QList<const CConnectionSettings*>& records);
    // Reads the trailer when there is one; a file without it leaves the records alone.
    static void loadExtras(CArchive& ar, const QList<CConnectionSettings*>& records);

    // The poll delay a link of this record's kind waits when it has none of its own: the library's
    // (`libraryDelay`) on links to slow serial devices (serial, modem, Telnet, serial framing over
    // TCP), none on links that carry modbus/TCP frames.
    int defaultPollDelay(int libraryDelay) const;
    bool waitsLibraryPollDelay() const { return !traits().mbap; }
    int effectivePollDelay(int libraryDelay) const
    {
        return pollDelayMs >= 0 ? pollDelayMs : defaultPollDelay(libraryDelay);
    }

    QString name;
    QString hostAddress;
    MbLinkRecord link{};
    MbSerialSettings serial{};
    // The flags of the kind as files hold them: read and written by the files only (see kind()).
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
