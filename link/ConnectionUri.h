#pragma once

#include "link/ConnectionSettings.h"

#include <QString>

// A connection written as one line of text, for the headless commands:
//   tcp://HOST[:PORT]      modbus/TCP (IPv4 address, host name or [IPv6]); port 502 by default
//   telnet://HOST[:PORT]   Telnet serial server; RTU framing inside (framing=ascii for ASCII)
//   rtu+tcp://HOST[:PORT]  ascii+tcp://HOST[:PORT]   serial framing over a plain TCP socket (port 502)
//   tls://HOST[:PORT]?ca=FILE&cert=FILE&key=FILE    modbus/TCP security (port 802); every file optional
//   rtu:DEVICE  ascii:DEVICE  enron-rtu:DEVICE  enron-ascii:DEVICE   serial line, e.g. rtu:/dev/ttyUSB0
// followed by options ?baud=&parity=none|odd|even&bits=7|8&stop=1|2&timeout=MS where they apply, and
// delay=MS, the link's own pause before each request (default: 250 ms on serial, modem and Telnet
// links, none on modbus/TCP and TLS links), and reconnect=MS: a lost link is made again, the first
// attempt after MS, later ones after waits that double up to 30 s (by default a lost link is not made
// again).
class CConnectionUri
{
public:
    // Fills `out` or returns false with a one-line reason in `error`.
    static bool parse(const QString& text, CConnectionUri& out, QString& error);

    bool isSerial() const { return !settings.isTcp && !settings.isTelnet; }

    CConnectionSettings settings; // name, host, protocol, serial block, time-out, ports
    QString devicePath;           // serial lines only
};
