// The peer fixtures themselves: each starts, answers a hand-made frame and stops.
#include "peers/FreePort.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sends one frame on a fresh TCP connection and returns what comes back within 2 s (one read).
Bytes tcpExchange(const std::string& host, int port, const Bytes& frame)
{
    // If the address cannot be filled in, the empty result looks the same as "no answer".
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (!peers::detail::fillAddress(host, port, ss, len))
        return {};
    // The socket family comes from the resolved address, so the same code serves IPv4 and IPv6.
    const int fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
    Bytes answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 &&
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size())) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) == 1) {
            uint8_t buf[300];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                answer.assign(buf, buf + n);
        }
    }
    ::close(fd);
    return answer;
}

// Sends a frame on a serial device and collects the answer until `expected` bytes or 2 s.
Bytes serialExchange(const std::string& device, const Bytes& frame, size_t expected)
{
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return {};
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode passes bytes unchanged, with no echo and no CR/LF translation. This matters for
    // binary RTU frames and for ASCII frames ending in \r\n.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    Bytes answer;
    if (::write(fd, frame.data(), frame.size()) == ssize_t(frame.size())) {
        // The answer can arrive in pieces, so reads repeat until `expected` bytes, 2 s of silence,
        // or a failed or empty read.
        while (answer.size() < expected) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1)
                break;
            uint8_t buf[300];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            answer.insert(answer.end(), buf, buf + n);
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

TEST(Peers, FreePortIsBindable)
{
    const int port = peers::freeTcpPort();
    EXPECT_GT(port, 0);
    EXPECT_FALSE(peers::tcpListening("127.0.0.1", port));
}

TEST(Peers, PymodbusTcpAnswersOnIpv4)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    // transaction 1, protocol 0, length 6, unit 1, read holding registers 10 and 11
    const Bytes answer = tcpExchange(slave.host(), slave.port(), {0, 1, 0, 0, 0, 6, 1, 3, 0, 10, 0, 2});
    // A length of 7 counts unit, function, byte count and 4 data bytes (two registers). The values
    // 10 and 11 match the register addresses.
    EXPECT_EQ(answer, (Bytes{0, 1, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 11}));
}

TEST(Peers, PymodbusTcpAnswersOnIpv6)
{
    if (!peers::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp6);
    const Bytes answer = tcpExchange("::1", slave.port(), {0, 7, 0, 0, 0, 6, 1, 4, 0, 1, 0, 1});
    // A length of 5 counts unit, function, byte count 2 and one register, whose value is 7.
    EXPECT_EQ(answer, (Bytes{0, 7, 0, 0, 0, 5, 1, 4, 2, 0, 7}));
}

TEST(Peers, PymodbusRtuAnswersOnAPtyPair)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    // 01 03 00 00 00 0A C5 CD: read 10 holding registers from 0
    const Bytes answer =
        serialExchange(line.masterPath(), {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}, 25);
    // 25 bytes are slave, function, byte count, 20 data bytes (10 registers × 2) and 2 CRC bytes;
    // answer[2] is that byte count.
    ASSERT_EQ(answer.size(), 25u);
    EXPECT_EQ(answer[2], 20);
    EXPECT_EQ(answer[4], 0);
    EXPECT_EQ(answer[22], 9);
}

TEST(Peers, PymodbusAsciiAnswersOnAPtyPair)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Ascii, line.slavePath());
    // The LRC is the two's complement of the byte sum: 01+03+00+00+00+01 = 05 gives FB. In the
    // answer, 01+03+02+00+00 = 06 gives FA, and the answer text is 15 characters long.
    const std::string request = ":010300000001FB\r\n";
    const Bytes answer = serialExchange(line.masterPath(), Bytes(request.begin(), request.end()), 15);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), ":0103020000FA\r\n");
}

TEST(Peers, PymodbusSlaveRestartsOnTheSamePort)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    const int port = slave.port();
    // After stop nothing listens; restart must take up the same port again.
    slave.stop();
    EXPECT_FALSE(peers::tcpListening("127.0.0.1", port));
    slave.restart();
    EXPECT_EQ(slave.port(), port);
    EXPECT_TRUE(peers::tcpListening("127.0.0.1", port));
}
