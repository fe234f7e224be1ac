#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

class CConnectionSettings;

// The kinds of link a connection can use, and everything the core needs to know of each in one row:
// how it is written on a command line, its default port, its entries in Connection Details, how it is
// connected and how its record is told apart in settings and configuration files. Code that acts on a
// connection asks its kind (CConnectionSettings::kind()) or a column of its row, never the flags its
// file holds.
enum class LinkKind
{
    ModbusTcp, // modbus/TCP
    Telnet,    // a serial server reached through Telnet, serial framing inside
    RawTcp,    // serial framing over a plain TCP socket
    Tls,       // modbus/TCP inside TLS
    Udp,       // modbus/TCP frames in UDP datagrams
    Serial,    // a local serial line
    Modem,     // a dial-up line
};

// How Connection Details offers a kind: one entry, one per line device the library lists (named by
// the library), or one per COM number (the label takes the number for %1).
enum class LinkOffer
{
    One,
    PerLineDevice,
    PerComPort,
};

struct LinkKindTraits
{
    LinkKind kind = LinkKind::Serial;
    const char* label = ""; // Connection Details
    LinkOffer offered = LinkOffer::One;
    int defaultPort = 0;  // network links; 0 for the others
    bool network = false; // reached by host name and port
    // Connected by an IPv4 address resolved on this side unless the record asks to be connected by
    // text (its ipv6 field): modbus/TCP and Telnet, whose dialog offers IPv4 or IPv6. The later network
    // kinds are always connected by text; the library resolves names to IPv4 and IPv6 alike.
    bool byAddress = false;
    // Open when its connect call returns: requests are taken at once. The others wait for a connection
    // event (link established, call connected), and their end is reported by one; on a link usable at
    // once, the library's "not connected" for a request is how a device that went away shows.
    bool usableAtOnce = false;
    bool mbap = false;         // carries modbus/TCP frames: sends at once, without the library's poll delay
    bool tlsFiles = false;     // the record names a CA file, a client certificate and its key
    bool reconnects = false;   // a lost link is made again by itself unless the connection says otherwise
    bool mayReconnect = false; // false: never made again, whatever the connection says (a call costs money)
    const char* connectFailed =
        ""; // the message when the connect call fails (a modem's: before the call state)
    // How a settings or configuration file tells the record apart: a flag of the older record (none for
    // a serial line) and, for the later network kinds, a mark in the link record's spare
    // half-word beside the flag of the older kind whose fields hold it (which older readers then
    // connect). The marks are values that uninitialised padding of an older writer is unlikely to hold.
    qint32 CConnectionSettings::*flag = nullptr;
    quint16 mark = 0;               // 0 for the older kinds
    const char* jsonName = nullptr; // "linkKind" of a file dump; nullptr for the older kinds
};

// A way of writing a connection on a command line: `tcp://HOST[:PORT]`, `rtu:DEVICE`, ...
struct LinkScheme
{
    const char* prefix; // "tcp://", "rtu:"
    LinkKind kind;
    int protocol;        // the framing of serial, Telnet and raw TCP links (MB_PROTOCOL_*)
    const char* operand; // "HOST[:PORT]" or "DEVICE"
    const char* help;    // one line for --help
};

namespace LinkKinds {
const LinkKindTraits& traits(LinkKind kind);
// Every kind, in the order Connection Details offers them.
std::span<const LinkKindTraits> all();
// Every scheme the command line accepts, in the order --help lists them.
std::span<const LinkScheme> schemes();
// The CONNECTION section of every command's --help: one line per scheme and the options after them.
QString connectionHelp();
// "tcp://, telnet://, ..., enron-ascii:" for error messages.
QString schemeList();
} // namespace LinkKinds
