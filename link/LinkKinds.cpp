#include "link/LinkKinds.h"

#include "link/ConnectionSettings.h"

#include <array>

namespace {

using Mark = CConnectionSettings::LinkKind;

// The network kinds after the COM entries of Connection Details stand in this order (so every older
// choice keeps its index). Reconnecting is on for the network kinds, off for serial lines and for modems,
// where a call costs money.
constexpr std::array<LinkKindTraits, 7> kTraits = {{
    {LinkKind::ModbusTcp, "Remote modbusTCP Server", 502, true, false, "isTcp", 0, LinkKind::ModbusTcp,
     nullptr, true, true},
    {LinkKind::Telnet, "Remote TELNET Server", 502, true, false, "isTelnet", 0, LinkKind::Telnet, nullptr,
     false, true},
    {LinkKind::RawTcp, "Remote TCP Serial Server (raw)", 502, true, false, "isTelnet + raw TCP mark",
     quint16(Mark::RawTcp), LinkKind::Telnet, "raw-tcp", false, true},
    {LinkKind::Tls, "Remote modbusTCP Security Server (TLS)", 802, true, false, "isTcp + TLS mark",
     quint16(Mark::Tls), LinkKind::ModbusTcp, "tls", true, true},
    {LinkKind::Udp, "Remote modbus/UDP Server", 502, true, false, "isTcp + UDP mark", quint16(Mark::Udp),
     LinkKind::ModbusTcp, "udp", true, true},
    {LinkKind::Serial, "Direct Connection to COM%1", 0, false, true, "port number", 0, LinkKind::Serial,
     nullptr, false, false},
    {LinkKind::Modem, "", 0, false, false, "isModem", 0, LinkKind::Modem, nullptr, false, false},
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

const LinkKindTraits& traits(LinkKind kind)
{
    for (const LinkKindTraits& t : kTraits) {
        if (t.kind == kind)
            return t;
    }
    return kTraits.front();
}

std::span<const LinkKindTraits> all()
{
    return kTraits;
}

std::span<const LinkScheme> schemes()
{
    return kSchemes;
}

LinkKind of(const CConnectionSettings& s)
{
    const quint16 mark = quint16(s.linkKind());
    for (const LinkKindTraits& t : kTraits) {
        if (t.mark != 0 && t.mark == mark)
            return t.kind;
    }
    if (s.isTcp)
        return LinkKind::ModbusTcp;
    if (s.isTelnet)
        return LinkKind::Telnet;
    if (s.isModem)
        return LinkKind::Modem;
    return LinkKind::Serial;
}

QString connectionHelp()
{
    QString text = QStringLiteral("CONNECTION:\n");
    for (const LinkScheme& s : kSchemes) {
        const QString form = QLatin1String(s.prefix) + QLatin1String(s.operand);
        text += QStringLiteral("  %1 %2\n").arg(form, -24).arg(QLatin1String(s.help));
    }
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
    for (std::size_t i = 0; i < kSchemes.size(); ++i) {
        if (i > 0)
            text += i + 1 == kSchemes.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        text += QLatin1String(kSchemes[i].prefix);
    }
    return text;
}

} // namespace LinkKinds
