#include "link/LinkKinds.h"

#include "link/ConnectionSettings.h"

#include <array>

namespace {

constexpr std::array<LinkKindTraits, 6> kTraits = {{
    {LinkKind::ModbusTcp, "Remote modbusTCP Server", 502, true, false, "isTcp", true},
    {LinkKind::Telnet, "Remote TELNET Server", 502, true, false, "isTelnet", true},
    {LinkKind::RawTcp, "Remote TCP Serial Server (raw)", 502, true, false, "isTelnet + raw TCP mark", true},
    {LinkKind::Tls, "Remote modbusTCP Security Server (TLS)", 802, true, false, "isTcp + TLS mark", true},
    {LinkKind::Serial, "Direct Connection to COM%1", 0, false, true, "port number", false},
    {LinkKind::Modem, "", 0, false, false, "isModem", false},
}};

constexpr std::array<LinkScheme, 9> kSchemes = {{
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
    {"rtu:", LinkKind::Serial, MB_PROTOCOL_RTU, "DEVICE", "serial line with RTU framing, e.g. rtu:/dev/ttyUSB0"},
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
    if (s.isRawTcp())
        return LinkKind::RawTcp;
    if (s.isTls())
        return LinkKind::Tls;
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
