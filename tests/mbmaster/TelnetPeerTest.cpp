// Telnet serial servers: ser2net (a real one) and our relay that misbehaves on request, each in front of
// a pymodbus slave on a pty pair.
#include "LibraryHarness.h"

#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"
#include "peers/TelnetServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <thread>

using namespace harness;
using peers::PtyPair;
using peers::PymodbusSlave;

namespace {

// Appends the Modbus RTU CRC-16: the register starts at 0xFFFF, each byte is XORed in and shifted
// out bit by bit with the reflected polynomial 0xA001, and the result goes on low byte first, then
// high byte.
std::vector<uint8_t> withCrc(std::vector<uint8_t> frame)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

// Holds one telnet link whose first event, on a window of its own, must be "established" for this
// very handle; only then is the completion callback enabled, and a valid handle is closed on
// destruction.
class TelnetLink
{
public:
    TelnetLink(int port, uint16_t protocol, uint32_t timeoutMs = 3000, const std::string& host = "127.0.0.1")
    {
        installPoster();
        window = Recorder::instance().newWindow();
        const MbLinkRecord link = linkRecord(window, timeoutMs, protocol);
        handle = host == "127.0.0.1"
                     ? ConnectTelNet(inet_addr("127.0.0.1"), static_cast<uint16_t>(port), &link)
                     : ConnectTelNetIP6(host.c_str(), std::to_string(port).c_str(), &link);
        Event e;
        // If the connect fails or no event arrives, established stays false and no callback is
        // set, so each test asserts on it first.
        if (handle >= 0 && Recorder::instance().waitEvent(window, e)) {
            established = e.wparam == MB_EVENT_LINK_ESTABLISHED && e.lparam == handle;
            EnableModbusCallback(handle, &Recorder::callback);
        }
    }
    ~TelnetLink()
    {
        if (handle >= 0)
            CloseConnection(handle);
    }
    uint64_t window = 0;
    MbHandle handle = -1;
    bool established = false;
};

class TelnetPeer : public ::testing::Test
{
protected:
    // Every test starts with the library-wide poll delay at zero, whatever an earlier test left
    // behind.
    void SetUp() override { SetPollDelay(0); }
};

} // namespace

TEST_F(TelnetPeer, Ser2netRelaysRtu)
{
    PtyPair line;
    // The slave sits on one end of the pty pair and ser2net on the other, so the link reaches the
    // slave only through the telnet server.
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    peers::Ser2net server(line.masterPath());
    TelnetLink link(server.port(), MB_PROTOCOL_RTU);
    ASSERT_TRUE(link.established);
    Result r = poll(link.handle, {1, 3, 101, 10});
    EXPECT_EQ(r.code, 0);
    // Reading ten registers from address 101 gives words 100 to 109, so the tenth word is 109.
    EXPECT_EQ(r.words[9], 109);
    // 0xFF in both directions: doubled on the wire, single in the frame.
    EXPECT_EQ(write(link.handle, {1, 16, 201, 2}, {0xFFFF, 0x00FF}).code, 0);
    Result ff = poll(link.handle, {1, 3, 201, 2});
    EXPECT_EQ(ff.code, 0);
    EXPECT_EQ(ff.words[0], 0xFFFF);
    EXPECT_EQ(ff.words[1], 0x00FF);
    Result last = poll(link.handle, {1, 3, 0, 1}); // register 65536 holds 0xFFFF
    EXPECT_EQ(last.words[0], 0xFFFF);
    EXPECT_EQ(poll(link.handle, {1, 1, 1, 16}).words[15], 1);
    EXPECT_EQ(write(link.handle, {1, 5, 3, 1}, {1}).code, 0);
    // A raw frame ends when its known length has come.
    Result raw1 = raw(link.handle, withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}));
    EXPECT_EQ(raw1.code, 0);
    // A two-register RTU answer keeps its CRC here: slave, function, byte count, four data bytes
    // and two CRC bytes make 9.
    EXPECT_EQ(raw1.raw.size(), 9u);
    // The server goes away: event 4.
    server.stop();
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(link.window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    EXPECT_EQ(e.lparam, link.handle);
}

TEST_F(TelnetPeer, Ser2netRelaysAscii)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Ascii, line.slavePath());
    peers::Ser2net server(line.masterPath());
    TelnetLink link(server.port(), MB_PROTOCOL_ASCII);
    ASSERT_TRUE(link.established);
    Result r = poll(link.handle, {1, 4, 3, 3});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[2], 28);
    EXPECT_EQ(write(link.handle, {1, 6, 9, 1}, {0xFFFF}).code, 0);
    EXPECT_EQ(poll(link.handle, {1, 3, 9, 1}).words[0], 0xFFFF);
}

TEST_F(TelnetPeer, NegotiatesABinaryStream)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    peers::TelnetRelay relay(line.masterPath());
    TelnetLink link(relay.port(), MB_PROTOCOL_RTU);
    ASSERT_TRUE(link.established);
    EXPECT_EQ(poll(link.handle, {1, 3, 1, 2}).code, 0);
    const std::string log = relay.log();
    // We ask for binary and suppress-go-ahead both ways, and refuse the server's echo.
    EXPECT_NE(log.find("got DO 0"), std::string::npos) << log;
    EXPECT_NE(log.find("got WILL 0"), std::string::npos) << log;
    EXPECT_NE(log.find("got DO 3"), std::string::npos) << log;
    EXPECT_NE(log.find("got DONT 1"), std::string::npos) << log;
    // Agreement needs no second round: each of our commands appears once.
    EXPECT_EQ(log.find("got DO 0"), log.rfind("got DO 0")) << log;
}

TEST_F(TelnetPeer, TroubleInTheTelnetStream)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    peers::TelnetRelay relay(line.masterPath());
    TelnetLink link(relay.port(), MB_PROTOCOL_RTU, 800);
    ASSERT_TRUE(link.established);
    struct Case
    {
        int trick;
        int code;
        const char* what;
    };
    // Each trick picks a register past kTrick that makes the relay garble the stream in one way;
    // only the stream cut off inside a subnegotiation is expected to time out.
    for (const Case& c : {Case{0, MB_ERR_TIMEOUT, "a stream that stops inside a subnegotiation"},
                          Case{1, 0, "IAC split from its command"}, Case{2, 0, "commands inside the answer"},
                          Case{3, 0, "a subnegotiation beyond the limit"}}) {
        // For trick 2 the read starts at kTrick + 3, so its fourth word should be kTrick + 5, the
        // same pattern as the plain reads.
        Result r =
            poll(link.handle, {1, 3, static_cast<uint16_t>(peers::TelnetRelay::kTrick + 1 + c.trick), 4});
        EXPECT_EQ(r.code, c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(r.words[3], peers::TelnetRelay::kTrick + c.trick + 3) << c.what;
        }
        // A normal read after every case shows the stream recovered: register 12 still holds 11.
        Result good = poll(link.handle, {1, 3, 11, 2});
        EXPECT_EQ(good.code, 0) << "after " << c.what;
        EXPECT_EQ(good.words[1], 11) << "after " << c.what;
    }
}

TEST_F(TelnetPeer, TelnetOnIpv6)
{
    if (!peers::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    peers::TelnetRelay relay(line.masterPath(), "::1");
    // Passing "::1" as the host sends the connect through the name-based telnet entry point.
    TelnetLink link(relay.port(), MB_PROTOCOL_RTU, 3000, "::1");
    ASSERT_TRUE(link.established);
    EXPECT_EQ(poll(link.handle, {1, 3, 5, 1}).words[0], 4);
}

TEST_F(TelnetPeer, BadProtocolNumberIsRefused)
{
    PtyPair line;
    peers::TelnetRelay relay(line.masterPath());
    // No slave runs on this line; protocol 7 still lets the link come up, and the refusal is the
    // immediate return value of the poll.
    TelnetLink link(relay.port(), 7);
    ASSERT_TRUE(link.established);
    MbRequestHeader h{1, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_PROTOCOL);
}
