#include "SerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mbmaster {

namespace {

speed_t standardSpeed(uint32_t baud)
{
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

// glibc's tcsetattr reports EINVAL when the device kept other parity or word-length bits than asked
// for; a pty has no line and keeps none. The settings are in place all the same.
bool onlyLineBitsIgnored(int fd, const termios& wanted)
{
    if (errno != EINVAL)
        return false;
    termios now{};
    if (tcgetattr(fd, &now) != 0)
        return false;
    const tcflag_t lineBits = PARENB | PARODD | CSIZE | CMSPAR;
    return (now.c_cflag & ~lineBits) == (wanted.c_cflag & ~lineBits) && now.c_iflag == wanted.c_iflag &&
           cfgetospeed(&now) == cfgetospeed(&wanted);
}

} // namespace

uint32_t characterTimeUs(const MbSerialSettings& s)
{
    const uint32_t baud = s.baudRate ? s.baudRate : 19200;
    const uint32_t bits = 1 + (s.wordLength == 7 ? 7 : 8) + (s.parity ? 1 : 0) + (s.stopBits ? 2 : 1);
    return (bits * 1'000'000 + baud - 1) / baud;
}

uint32_t rtuGapUs(const MbSerialSettings& s)
{
    if (s.baudRate > 19200)
        return 1750;
    return (characterTimeUs(s) * 7 + 1) / 2;
}

bool enableDriverRs485(int fd, const MbSerialSettings& s)
{
    serial_rs485 rs485{};
    rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.delay_rts_before_send = s.rtsOnDelayMs;
    rs485.delay_rts_after_send = s.rtsOffDelayMs;
    return ioctl(fd, TIOCSRS485, &rs485) == 0;
}

bool setModemLine(int fd, int line, bool on)
{
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

bool readModemLines(int fd, int& lines)
{
    return ioctl(fd, TIOCMGET, &lines) == 0;
}

bool driverHasRs485(int fd)
{
    // Every port of the serial core answers TIOCGRS485; only a driver with an RS-485 mode takes
    // TIOCSRS485. Writing back what was read changes nothing.
    serial_rs485 rs485{};
    return ioctl(fd, TIOCGRS485, &rs485) == 0 && ioctl(fd, TIOCSRS485, &rs485) == 0;
}

int openSerialLine(const std::string& path, const MbSerialSettings& s, std::string& error, LineClaim& claim)
{
    const int fd = claim.open(path, error);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        error = path + " is not a serial device";
        ::close(fd);
        claim.release();
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= s.wordLength == 7 ? CS7 : CS8;
    if (s.parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (s.parity == 2)
        t.c_cflag |= PARENB;
    if (s.stopBits != 0)
        t.c_cflag |= CSTOPB; // 2 (and 1.5, which termios does not have)
    // Waiting for CTS before sending, and RTS handshake: the kernel's hardware flow control.
    if (s.waitForCts || s.rtsControl == 2)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1: with no byte waiting a non-blocking read fails with EAGAIN; with VMIN 0 it would return
    // 0, which reads as end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // A rate without Bnnn constant goes in through termios2 below; tcsetattr gets a valid one first.
    const speed_t speed = standardSpeed(s.baudRate);
    cfsetispeed(&t, speed != B0 ? speed : B38400);
    cfsetospeed(&t, speed != B0 ? speed : B38400);
    if (tcsetattr(fd, TCSANOW, &t) != 0 && !onlyLineBitsIgnored(fd, t)) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        claim.release();
        return -1;
    }
    if (speed == B0 && !setCustomBaudRate(fd, s.baudRate ? s.baudRate : 19200)) {
        error = path + ": baud rate " + std::to_string(s.baudRate) + " refused";
        ::close(fd);
        claim.release();
        return -1;
    }
    // RTS: 0 disable, 1 enable, 2 handshake (the kernel drives it), 3 toggle (low until a frame goes
    // out), 65535 manual (raised, left to the user). DTR: 0 disable, 1 enable, 2 handshake (raised).
    // Lines that the device does not have (a pty) are ignored.
    if (s.rtsControl == 0 || s.rtsControl == 3)
        setModemLine(fd, TIOCM_RTS, false);
    else if (s.rtsControl == 1 || s.rtsControl == 65535)
        setModemLine(fd, TIOCM_RTS, true);
    setModemLine(fd, TIOCM_DTR, s.dtrControl != 0);
    tcflush(fd, TCIFLUSH); // stale input only: what an earlier user of the line wrote still goes out
    return fd;
}

} // namespace mbmaster
