#pragma once

#include "mbmaster/mbmaster.h"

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
};
