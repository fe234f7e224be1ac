// Serial lines through termios: opening a device with every field of the serial settings block.
#pragma once

#include "LineClaim.h"

#include "mbmaster/mbmaster.h"

#include <cstdint>
#include <string>

namespace mbmaster {

/// Opens `path` non-blocking, claims it for this process alone (`claim`, which the caller keeps as long
/// as the line is open) and applies `settings` (baud rate, including the non-standard 14400, 56000,
/// 128000 and 256000; parity; stop bits; word length; CTS flow control; RTS and DTR lines). Returns the
/// descriptor, or -1 with `error` set to a sentence for the user.
int openSerialLine(const std::string& path, const MbSerialSettings& settings, std::string& error,
                   LineClaim& claim);

/// Whether the driver of an open line has an RS-485 mode (takes TIOCSRS485).
bool driverHasRs485(int fd);

/// Time of one character on the line, in microseconds: start bit, data bits, parity, stop bits.
uint32_t characterTimeUs(const MbSerialSettings& settings);

/// The RTU inter-frame silence: 3.5 characters, and 1750 µs above 19200 baud.
uint32_t rtuGapUs(const MbSerialSettings& settings);

/// Sets any baud rate through termios2 (BOTHER). In its own file: <asm/termbits.h> and <termios.h>
/// cannot meet.
bool setCustomBaudRate(int fd, uint32_t baud);

/// RTS toggle done by the driver (Linux RS-485 mode: RTS on while sending, with the settings' two
/// delays). False where the driver has no RS-485 mode; the transport then toggles RTS itself.
bool enableDriverRs485(int fd, const MbSerialSettings& settings);

/// Modem control lines; false where the device has none (a pty).
bool setModemLine(int fd, int line, bool on);
bool readModemLines(int fd, int& lines);

} // namespace mbmaster
