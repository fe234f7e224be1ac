#pragma once

#include "link/ConnectionSettings.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class CArchive;

// The auto-start configuration: the open documents (kind and own file) and the open connections, so
// that the working set can be restored by hand or at start-up.
class CConfigFile
{
public:
    enum class Outcome
    {
        Loaded,
        UnknownVersion, // marker not recognised: nothing is restored
        Failed,
    };

    struct Document
    {
        qint32 kind = 0; // 0 scan window, 1 custom form
        QString path;
        bool operator==(const Document& other) const = default;
    };

    static QString currentMarker() { return QStringLiteral("5.00"); }
    static bool isKnownMarker(const QString& marker);

    // Always writes marker "5.00"; the document and connection counts are 16-bit, so at most 65535 of
    // each are written.
    void store(CArchive& ar) const;
    // Replaces the lists only when the whole file was read.
    Outcome load(CArchive& ar);

    bool saveFile(const QString& path, QString* error = nullptr) const;
    Outcome loadFile(const QString& path, QString* error = nullptr);

    QJsonObject toJson() const;

    QString version = currentMarker(); // marker as read
    QList<Document> documents;
    // A connection's portNumber is not stored: restoring a serial or modem connection uses the one the
    // last-settings record holds at that moment.
    QList<CConnectionSettings> connections;
};
