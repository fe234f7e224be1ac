#pragma once

#include "link/ConnectionSettings.h"
#include "link/FontRecord.h"

#include <QJsonObject>
#include <QString>

class CArchive;

// The application's settings file: the last-settings record, the display defaults for new scan windows,
// the auto-start setting, the single-write forcing option and the poll delay. Read once at start-up,
// written at shutdown. Constructed with the defaults that stay when there is no file.
class CSettingsFile
{
public:
    enum class Outcome
    {
        Loaded,         // every field read
        UnknownVersion, // marker not recognised: the rest was ignored, defaults stay
        Failed,         // short or unreadable: defaults stay
    };

    static QString currentMarker() { return QStringLiteral("5.00"); }
    static bool isKnownMarker(const QString& marker);
    // $XDG_CONFIG_HOME/quorvel64/qv64frm.cfg
    static QString defaultPath();

    CSettingsFile();

    // Always writes marker "5.00".
    void store(CArchive& ar) const;
    // Loads into this object only when the whole record was read; otherwise nothing changes.
    Outcome load(CArchive& ar);

    // Creates the folder when missing.
    bool saveFile(const QString& path, QString* error = nullptr) const;
    Outcome loadFile(const QString& path, QString* error = nullptr);

    QJsonObject toJson() const;

    QString version; // marker as read; "5.00" for a new object
    CConnectionSettings lastSettings;
    CFontRecord displayFont;
    quint32 foregroundColour = 0x000000;
    quint32 backgroundColour = 0xC0C0C0;
    quint32 statusColour = 0x0000FF;
    qint32 showTraffic = 0;
    qint32 hexAddresses = 0;
    qint32 displayFormat = 2; // the whole code: the fixed layout holds the nearest code older readers know
    qint32 protocolAddresses = 0;
    qint32 autoStartEnabled = 0;
    QString autoStartPath;
    qint32 singleWriteForcing = 0;
    qint32 pollDelay = 250; // ms
};
