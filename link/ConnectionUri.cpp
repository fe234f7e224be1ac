/*
 * Parses a one-line connection text into a CConnectionUri. The query after '?' is split off first.
 * The scheme is then matched against the LinkKinds table: network schemes get a host and a port,
 * the serial scheme gets a device path, and finally applyOptions applies the query to the
 * settings. All work is done on a local copy, so `out` is assigned only on success; each failure
 * returns false with a one-line message in `error`. The serial, framing and tlsFiles flags passed
 * to applyOptions decide which option keys the kind accepts, and any other key is an error.
 */
#include "link/ConnectionUri.h"

#include "link/LinkKinds.h"

#include <QStringList>
#include <QUrl>

#include <arpa/inet.h>

namespace {

bool isIpv4(const QString& host)
{
    in_addr a{};
    return inet_pton(AF_INET, host.toLatin1().constData(), &a) == 1;
}

bool isIpv6(const QString& host)
{
    // Used to check the text inside brackets: "::1" passes, "plc" does not.
    in6_addr a{};
    return inet_pton(AF_INET6, host.toLatin1().constData(), &a) == 1;
}

// Base 10, the whole text must be a number, and it must lie within [low, high]. `out` is written
// only on success. For example, "8080" within 1..65535 succeeds, while "0", "80x" or an empty text
// fails.
bool parseInt(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool applyOptions(const QString& query, bool serial, bool framing, bool tlsFiles, CConnectionUri& uri,
                  QString& error)
{
    if (query.isEmpty())
        return true;
    // Empty parts, as in "a=1&&b=2", are skipped.
    const QStringList parts = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? part : part.left(eq);
        // A key with no '=' gets an empty value, which then fails every numeric or named check.
        // For example, a bare "timeout" is rejected.
        const QString value = eq < 0 ? QString() : part.mid(eq + 1);
        int n = 0;
        if (key == QLatin1String("timeout")) {
            if (!parseInt(value, 1, 600000, n)) {
                error = QStringLiteral("timeout must be 1 to 600000 ms, not \"%1\"").arg(value);
                return false;
            }
            // Written to both places: network targets get the link record, serial targets get
            // settings.timeoutMs.
            uri.settings.timeoutMs = n;
            uri.settings.link.timeoutMs = static_cast<quint32>(n);
        } else if (key == QLatin1String("delay")) {
            if (!parseInt(value, 0, 10000, n)) {
                error = QStringLiteral("delay must be 0 to 10000 ms, not \"%1\"").arg(value);
                return false;
            }
            // 0 is kept as its own choice, no pause at all, which is different from -1, the kind's
            // default.
            uri.settings.pollDelayMs = n;
        } else if (key == QLatin1String("reconnect")) {
            // The range starts at 1 because parse() already sets 0 (off) as the default; 0
            // therefore cannot be written here.
            if (!parseInt(value, 1, CConnectionSettings::kReconnectLimitMs, n)) {
                error = QStringLiteral("reconnect must be 1 to %1 ms, not \"%2\"")
                            .arg(CConnectionSettings::kReconnectLimitMs)
                            .arg(value);
                return false;
            }
            uri.settings.reconnectMs = n;
        } else if (serial && key == QLatin1String("baud")) {
            // The range check runs first so the cast cannot wrap. After that, only the fixed rates
            // pass: 9600 does, 9601 does not.
            if (!parseInt(value, 1, 10000000, n) ||
                !CConnectionSettings::isValidBaudRate(static_cast<quint32>(n))) {
                error = QStringLiteral("unsupported baud rate \"%1\"").arg(value);
                return false;
            }
            uri.settings.serial.baudRate = static_cast<quint32>(n);
        } else if (serial && key == QLatin1String("parity")) {
            if (value == QLatin1String("none"))
                uri.settings.serial.parity = 0;
            else if (value == QLatin1String("odd"))
                uri.settings.serial.parity = 1;
            else if (value == QLatin1String("even"))
                uri.settings.serial.parity = 2;
            else {
                error = QStringLiteral("parity must be none, odd or even, not \"%1\"").arg(value);
                return false;
            }
        } else if (serial && key == QLatin1String("bits")) {
            if (!parseInt(value, 7, 8, n)) {
                error = QStringLiteral("bits must be 7 or 8, not \"%1\"").arg(value);
                return false;
            }
            uri.settings.serial.wordLength = static_cast<quint8>(n);
        } else if (serial && key == QLatin1String("stop")) {
            if (!parseInt(value, 1, 2, n)) {
                error = QStringLiteral("stop must be 1 or 2, not \"%1\"").arg(value);
                return false;
            }
            // Stored the same way defaultSerial stores it: one stop bit becomes 0, two stay 2.
            uri.settings.serial.stopBits = n == 2 ? 2 : 0;
        } else if (tlsFiles && (key == QLatin1String("ca") || key == QLatin1String("cert") ||
                                key == QLatin1String("key"))) {
            // Percent-decoded, so a file name may contain '&', '=' or spaces in encoded form:
            // "my%20ca.pem" becomes "my ca.pem".
            const QString file = QUrl::fromPercentEncoding(value.toUtf8());
            if (file.isEmpty() || file.size() > 4096) {
                error = QStringLiteral("%1 needs a file name").arg(key);
                return false;
            }
            (key == QLatin1String("ca")     ? uri.settings.tlsCaFile
             : key == QLatin1String("cert") ? uri.settings.tlsCertFile
                                            : uri.settings.tlsKeyFile) = file;
        } else if (framing && key == QLatin1String("framing")) {
            if (value == QLatin1String("rtu"))
                uri.settings.protocol = MB_PROTOCOL_RTU;
            else if (value == QLatin1String("ascii"))
                uri.settings.protocol = MB_PROTOCOL_ASCII;
            else {
                error = QStringLiteral("framing must be rtu or ascii, not \"%1\"").arg(value);
                return false;
            }
            // Kept in step with settings.protocol, because the library reads the protocol from the
            // link record.
            uri.settings.link.protocol = static_cast<quint16>(uri.settings.protocol);
        } else {
            // Every key the kind does not take ends up here, for example baud on a tcp link.
            error = QStringLiteral("unknown option \"%1\" for this connection").arg(key);
            return false;
        }
    }
    return true;
}

} // namespace

bool CConnectionUri::parse(const QString& text, CConnectionUri& out, QString& error)
{
    CConnectionUri uri;
    CConnectionSettings& s = uri.settings;
    // A command ends when its link is lost unless it asks to go on (reconnect=MS).
    s.reconnectMs = 0;
    s.link.message = MB_MSG_CONNECTION_EVENT;

    QString body = text.trimmed();
    QString query;
    // The first '?' splits the text; any later '?' stays part of the query.
    const int q = body.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        query = body.mid(q + 1);
        body = body.left(q);
    }

    // The scheme the text starts with: no prefix begins another, so at most one matches.
    const LinkScheme* scheme = nullptr;
    for (const LinkScheme& candidate : LinkKinds::schemes()) {
        if (body.startsWith(QLatin1String(candidate.prefix)))
            scheme = &candidate;
    }
    QString hostPort;
    int port = 502;
    // A network scheme: the host and port follow the prefix, and the port falls back to the kind's
    // default.
    if (scheme && LinkKinds::traits(scheme->kind).network) {
        const LinkKindTraits& kind = LinkKinds::traits(scheme->kind);
        hostPort = body.mid(qsizetype(qstrlen(scheme->prefix)));
        port = kind.defaultPort;
        QString host;
        QString portText;
        // Bracketed form: "[::1]:1502" gives host "::1" and port text "1502", and "[::1]" alone
        // gives the default port.
        if (hostPort.startsWith(QLatin1Char('['))) {
            const int close = hostPort.indexOf(QLatin1Char(']'));
            if (close < 0) {
                error = QStringLiteral("missing ']' after the IPv6 address in \"%1\"").arg(text);
                return false;
            }
            host = hostPort.mid(1, close - 1);
            const QString rest = hostPort.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':'))) {
                    error = QStringLiteral("unexpected \"%1\" after the IPv6 address").arg(rest);
                    return false;
                }
                portText = rest.mid(1);
            }
            if (!isIpv6(host)) {
                error = QStringLiteral("\"%1\" is not an IPv6 address").arg(host);
                return false;
            }
        } else {
            const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
            // More than one colon without brackets is refused; "::1" is an example. "plc:1502"
            // gives host "plc". "plc:" gives an empty port text, which keeps the default port.
            if (colon >= 0 && hostPort.indexOf(QLatin1Char(':')) != colon) {
                error = QStringLiteral("write an IPv6 address in brackets: tcp://[%1]").arg(hostPort);
                return false;
            }
            host = colon < 0 ? hostPort : hostPort.left(colon);
            if (colon >= 0)
                portText = hostPort.mid(colon + 1);
        }
        // The 200-character limit matches how much of the host name the connector passes to the
        // library.
        if (host.isEmpty() || host.size() > 200) {
            error = QStringLiteral("missing or over-long host name in \"%1\"").arg(text);
            return false;
        }
        if (!portText.isEmpty() && !parseInt(portText, 1, 65535, port)) {
            error = QStringLiteral("port must be 1 to 65535, not \"%1\"").arg(portText);
            return false;
        }
        // The host becomes the connection's name too, so a second connection to the same host is
        // refused as a name already in use.
        s.name = host;
        s.hostAddress = host;
        s.setKind(scheme->kind);
        s.servicePort = port;
        // Anything but a dotted IPv4 address (an IPv6 address or a host name) is connected by text, and
        // so is every link of a kind that is never connected by address.
        s.ipv6 = kind.byAddress && isIpv4(host) ? 0 : 1;
        // Links of modbus/TCP frames store RTU's protocol number; the others the scheme's framing.
        s.protocol = kind.mbap ? MB_PROTOCOL_RTU : scheme->protocol;
        s.link.protocol = static_cast<quint16>(s.protocol);
        // Copies the 2000 ms default into the link record before the options run; timeout= then
        // overrides both places.
        s.link.timeoutMs = static_cast<quint32>(s.timeoutMs);
        // Serial options are refused here; framing is allowed only on Telnet, and TLS file options
        // only on kinds that take them.
        if (!applyOptions(query, false, scheme->kind == LinkKind::Telnet, kind.tlsFiles, uri, error))
            return false;
        // A key file on its own is refused; the CA and certificate files may each appear without
        // the others.
        if (!s.tlsKeyFile.isEmpty() && s.tlsCertFile.isEmpty()) {
            error = QStringLiteral("key= needs cert= as well");
            return false;
        }
        out = uri;
        return true;
    }

    if (scheme && scheme->kind == LinkKind::Serial) {
        // The rest of the text after the prefix is the device path, used exactly as written.
        uri.devicePath = body.mid(qsizetype(qstrlen(scheme->prefix)));
        if (uri.devicePath.isEmpty()) {
            error = QStringLiteral("missing device path in \"%1\"").arg(text);
            return false;
        }
        s.name = uri.devicePath;
        s.setKind(scheme->kind);
        s.protocol = scheme->protocol;
        s.link.protocol = static_cast<quint16>(scheme->protocol);
        s.link.timeoutMs = static_cast<quint32>(s.timeoutMs);
        // Only the serial options, plus timeout, delay and reconnect, are accepted on a serial
        // line.
        if (!applyOptions(query, true, false, false, uri, error))
            return false;
        out = uri;
        return true;
    }

    // Reached with no matching scheme, or with a scheme whose kind is neither network nor Serial.
    error = QStringLiteral("unknown connection \"%1\" (use %2)").arg(text, LinkKinds::schemeList());
    return false;
}
