#pragma once

#include "link/ConnectionSettings.h"
#include "link/LinkKinds.h"

#include <QJsonObject>

// The JSON form of a connection settings record, for the dump command.
namespace ConnectionJson {

inline QJsonObject toJson(const CConnectionSettings& s)
{
    QJsonObject json{
        {QStringLiteral("name"), s.name},
        {QStringLiteral("hostAddress"), s.hostAddress},
        {QStringLiteral("portNumber"), s.portNumber},
        {QStringLiteral("isModem"), s.isModem},
        {QStringLiteral("isTelnet"), s.isTelnet},
        {QStringLiteral("isTcp"), s.isTcp},
        {QStringLiteral("ipv6"), s.ipv6},
        {QStringLiteral("servicePort"), s.servicePort},
        {QStringLiteral("protocol"), s.protocol},
        {QStringLiteral("timeoutMs"), s.timeoutMs},
        {QStringLiteral("serial"),
         QJsonObject{
             {QStringLiteral("baudRate"), qint64(s.serial.baudRate)},
             {QStringLiteral("parity"), s.serial.parity},
             {QStringLiteral("stopBits"), s.serial.stopBits},
             {QStringLiteral("wordLength"), s.serial.wordLength},
             {QStringLiteral("waitForDsr"), qint64(s.serial.waitForDsr)},
             {QStringLiteral("waitForCts"), qint64(s.serial.waitForCts)},
             {QStringLiteral("rtsControl"), qint64(s.serial.rtsControl)},
             {QStringLiteral("dtrControl"), qint64(s.serial.dtrControl)},
             {QStringLiteral("rtsOnDelayMs"), s.serial.rtsOnDelayMs},
             {QStringLiteral("rtsOffDelayMs"), s.serial.rtsOffDelayMs},
         }},
        {QStringLiteral("link"),
         QJsonObject{
             {QStringLiteral("window"), QString::number(s.link.window)},
             {QStringLiteral("message"), qint64(s.link.message)},
             {QStringLiteral("protocol"), s.link.protocol},
             {QStringLiteral("timeoutMs"), qint64(s.link.timeoutMs)},
         }},
    };
    // The later network links only: records of the older kinds print as they always did.
    const LinkKindTraits& kind = s.traits();
    if (kind.jsonName)
        json.insert(QStringLiteral("linkKind"), QLatin1String(kind.jsonName));
    if (kind.tlsFiles) {
        json.insert(QStringLiteral("tls"), QJsonObject{{QStringLiteral("caFile"), s.tlsCaFile},
                                                       {QStringLiteral("certFile"), s.tlsCertFile},
                                                       {QStringLiteral("keyFile"), s.tlsKeyFile}});
    }
    // Only a delay of the link's own: the default of its kind prints nothing.
    if (s.pollDelayMs >= 0)
        json.insert(QStringLiteral("pollDelayMs"), s.pollDelayMs);
    // Likewise the reconnect choice: 0 off, else the first wait.
    if (s.reconnectMs >= 0)
        json.insert(QStringLiteral("reconnectMs"), s.reconnectMs);
    return json;
}
} // namespace ConnectionJson
