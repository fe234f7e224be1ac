/*
 * Holds two constant tables and the lookups and help texts built from them. The kind table gives
 * each connection kind its traits, and traits() finds a row by kind rather than by position. The
 * scheme table maps each address prefix to a kind and a framing protocol. connectionHelp() and
 * schemeList() both walk the scheme table in order, so a row added there shows up in both texts.
 */
#include "link/LinkKinds.h"

#include "link/ConnectionSettings.h"

#include <array>

namespace {

using S = CConnectionSettings;

// Shared failure messages: the raw-TCP kind uses the Telnet message, and TLS and UDP use the
// modbus/TCP one.
constexpr const char* kTcpFailed = "modbus/TCP Connection Failed";
constexpr const char* kTelnetFailed = "TelNet Connection Failed";

// In the order of Connection Details: a kind added later goes at the end, so that every older choice
// keeps its index. Reconnecting is on for the network kinds, off for serial lines (a device that comes
// back may be another one) and never for modems, where a call costs money. A field left out is 0,
// false or none.
constexpr std::array<LinkKindTraits, 7> kTraits = {{
    {.kind = LinkKind::ModbusTcp,
     .label = "Remote modbusTCP Server",
     .offered = LinkOffer::One,
     .defaultPort = 502,
     .network = true,
     .byAddress = true,
     .mbap = true,
     .reconnects = true,
     .mayReconnect = true,
     .connectFailed = kTcpFailed,
     .flag = &S::isTcp},
    {.kind = LinkKind::Telnet,
     .label = "Remote TELNET Server",
     .offered = LinkOffer::One,
     .defaultPort = 502,
     .network = true,
     .byAddress = true,
     .reconnects = true,
     .mayReconnect = true,
     .connectFailed = kTelnetFailed,
     .flag = &S::isTelnet},
    {.kind = LinkKind::Modem,
     .label = "",
     .offered = LinkOffer::PerLineDevice,
     .connectFailed = "Connection Failed -- ",
     .flag = &S::isModem},
    {.kind = LinkKind::Serial,
     .label = "Direct Connection to COM%1",
     .offered = LinkOffer::PerComPort,
     .usableAtOnce = true,
     .mayReconnect = true,
     .connectFailed = "Connection Failed!"},
    {.kind = LinkKind::RawTcp,
     .label = "Remote TCP Serial Server (raw)",
     .offered = LinkOffer::One,
     .defaultPort = 502,
     .network = true,
     .reconnects = true,
     .mayReconnect = true,
     .connectFailed = kTelnetFailed,
     .flag = &S::isTelnet,
     .mark = 0x5251,
     .jsonName = "raw-tcp"},
    {.kind = LinkKind::Tls,
     .label = "Remote modbusTCP Security Server (TLS)",
     .offered = LinkOffer::One,
     .defaultPort = 802,
     .network = true,
     .mbap = true,
     .tlsFiles = true,
     .reconnects = true,
     .mayReconnect = true,
     .connectFailed = kTcpFailed,
     .flag = &S::isTcp,
     .mark = 0x5451,
     .jsonName = "tls"},
    {.kind = LinkKind::Udp,
     .label = "Remote modbus/UDP Server",
     .offered = LinkOffer::One,
     .defaultPort = 502,
     .network = true,
     .mbap = true,
     .reconnects = true,
     .mayReconnect = true,
     .connectFailed = kTcpFailed,
     .flag = &S::isTcp,
     .mark = 0x5551,
     .jsonName = "udp"},
}};

constexpr std::array<LinkScheme, 10> kSchemes = {{
    {"tcp://", LinkKind::ModbusTcp, MB_PROTOCOL_RTU, "HOST[:PORT]",
     "modbus/TCP; HOST is an IPv4 address, a host name or [IPv6]; port 502"},
    {"telnet://", LinkKind::Telnet, MB_PROTOCOL_RTU, "HOST[:PORT]",
     "serial server reached through Telnet, RTU framing (framing=ascii for ASCII)"},
    {"rtu+tcp://", LinkKind::RawTcp, MB_PROTOCOL_RTU, "HOST[:PORT]",
     "RTU framing over a plain TCP socket (serial gateways in raw mode); port 502"},
    {"ascii+tcp://", LinkKind::RawTcp, MB_PROTOCOL_ASCII, "HOST[:PORT]",
     "ASCII framing over a plain TCP socket; port 502"},
    {"tls://", LinkKind::Tls, MB_PROTOCOL_RTU, "HOST[:PORT]",
     "modbus/TCP security, port 802; ?ca=FILE&cert=FILE&key=FILE, each optional"},
    {"udp://", LinkKind::Udp, MB_PROTOCOL_RTU, "HOST[:PORT]",
     "modbus/UDP: modbus/TCP frames in datagrams, port 502; no resend on time-out"},
    {"rtu:", LinkKind::Serial, MB_PROTOCOL_RTU, "DEVICE",
     "serial line with RTU framing, e.g. rtu:/dev/ttyUSB0"},
    {"ascii:", LinkKind::Serial, MB_PROTOCOL_ASCII, "DEVICE", "serial line with ASCII framing"},
    {"enron-rtu:", LinkKind::Serial, MB_PROTOCOL_DANIELS_RTU, "DEVICE",
     "Daniel/Enron/Omni 32-bit registers, RTU framing"},
    {"enron-ascii:", LinkKind::Serial, MB_PROTOCOL_DANIELS_ASCII, "DEVICE",
     "Daniel/Enron/Omni 32-bit registers, ASCII framing"},
}};

} // namespace

namespace LinkKinds {

// A linear search over the seven rows. A kind with no row gets the first row, modbus/TCP, so the
// caller always receives a reference to valid traits.
const LinkKindTraits& traits(LinkKind kind)
{
    for (const LinkKindTraits& t : kTraits) {
        if (t.kind == kind)
            return t;
    }
    return kTraits.front();
}

// The span views a static constant array, so it stays valid for the whole run.
std::span<const LinkKindTraits> all()
{
    return kTraits;
}

std::span<const LinkScheme> schemes()
{
    return kSchemes;
}

QString connectionHelp()
{
    QString text = QStringLiteral("CONNECTION:\n");
    for (const LinkScheme& s : kSchemes) {
        const QString form = QLatin1String(s.prefix) + QLatin1String(s.operand);
        text += QStringLiteral("  %1 %2\n").arg(form, -24).arg(QLatin1String(s.help));
    }
    // These query options come after every scheme, not after one in particular.
    text +=
        QStringLiteral("  followed where they apply by ?baud=N&parity=none|odd|even&bits=7|8&stop=1|2"
                       "&timeout=MS\n"
                       "  and ?reconnect=MS: a lost link is made again, first after MS, then after waits\n"
                       "  that double up to 30 s\n");
    return text;
}

QString schemeList()
{
    QString text;
    // Joins with ", " and puts " or " before the last prefix: with ten rows, the tenth (i = 9)
    // gets " or ", ending "…, enron-rtu: or enron-ascii:". A single row would have no separator.
    for (std::size_t i = 0; i < kSchemes.size(); ++i) {
        if (i > 0)
            text += i + 1 == kSchemes.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        text += QLatin1String(kSchemes[i].prefix);
    }
    return text;
}

} // namespace LinkKinds
