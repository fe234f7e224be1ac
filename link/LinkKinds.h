#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

class CConnectionSettings;

// The kinds of link a connection can use, and everything the core needs to know of each in one row:
// how it is written on a command line, its default port, its name in Connection Details and how its
// record is told apart in settings and configuration files.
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

struct LinkKindTraits
{
    LinkKind kind;
    const char* label;      // Connection Details
    int defaultPort;        // network links; 0 for the others
    bool network;           // reached by host name and port
    bool usableAtOnce;      // requests may be queued before the link reports itself connected
    const char* storedAs;   // how a settings or configuration file tells the record apart
    // The kinds beyond the description's are stored in the fields of an older kind (modbus/TCP or
    // Telnet, which older readers then connect) with a mark in the link record's spare half-word.
    quint16 mark;         // 0 for the description's kinds
    LinkKind storedWith;  // the older kind whose fields hold the record
    const char* jsonName; // "linkKind" of a file dump; nullptr for the description's kinds
    bool mbap;            // carries modbus/TCP frames: sends at once, without the library's poll delay
    bool reconnects;        // a lost link is made again by itself unless the connection says otherwise
};

// A way of writing a connection on a command line: `tcp://HOST[:PORT]`, `rtu:DEVICE`, ...
struct LinkScheme
{
    const char* prefix;   // "tcp://", "rtu:"
    LinkKind kind;
    int protocol;         // the framing of serial, Telnet and raw TCP links (MB_PROTOCOL_*)
    const char* operand;  // "HOST[:PORT]" or "DEVICE"
    const char* help;     // one line for --help
};

namespace LinkKinds {
const LinkKindTraits& traits(LinkKind kind);
std::span<const LinkKindTraits> all();
// Every scheme the command line accepts, in the order --help lists them.
std::span<const LinkScheme> schemes();
// The kind of a connection record, from the flags and mark its file holds.
LinkKind of(const CConnectionSettings& settings);
// The CONNECTION section of every command's --help: one line per scheme and the options after them.
QString connectionHelp();
// "tcp://, telnet://, ..., enron-ascii:" for error messages.
QString schemeList();
} // namespace LinkKinds
