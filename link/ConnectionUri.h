#pragma once

#include "link/ConnectionSettings.h"

#include <QString>

// A connection written as one line of text, for the headless commands: one of the schemes of the link
// kinds' table (LinkKinds::schemes(): tcp://HOST[:PORT], rtu:DEVICE, ...; a host is an IPv4 address, a
// host name or [IPv6], the port the kind's default when left out), followed by options
// ?baud=&parity=none|odd|even&bits=7|8&stop=1|2&timeout=MS where they apply, framing=rtu|ascii on
// Telnet, ca=FILE&cert=FILE&key=FILE (each optional) on TLS, and delay=MS, the link's own pause
// before each request (default: 250 ms on serial, modem and Telnet links, none on links of modbus/TCP
// frames), and reconnect=MS: a lost link is made again, the first attempt after MS, later ones after
// waits that double up to 30 s (by default a lost link is not made again).
class CConnectionUri
{
public:
    // Fills `out` or returns false with a one-line reason in `error`.
    static bool parse(const QString& text, CConnectionUri& out, QString& error);

    bool isSerial() const { return !settings.traits().network; }

    CConnectionSettings settings; // name, host, protocol, serial block, time-out, ports
    QString devicePath;           // serial lines only
};
