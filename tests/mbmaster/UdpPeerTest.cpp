// The library's modbus/UDP link: against pymodbus's UDP server, and against a slave of our own whose
// answers come late, twice, with another transaction id, cut short or not at all.
#include "LibraryHarness.h"

#include "peers/PymodbusSlave.h"
#include "peers/UdpSlave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace harness;
using peers::UdpSlave;

namespace {

// A modbus/UDP link, established and registered for completions; closed at the end.
class UdpLink
{
public:
    UdpLink(const std::string& host, int port, uint32_t timeoutMs = 1000)
    {
        installPoster();
        SetPollDelay(0);
        window = Recorder::instance().newWindow();
        const MbLinkRecord link = linkRecord(window, timeoutMs);
        handle = ConnectUDP(host.c_str(), std::to_string(port).c_str(), &link);
        Event e;
        if (handle >= 0 && Recorder::instance().waitEvent(window, e)) {
            established = e.wparam == MB_EVENT_LINK_ESTABLISHED && e.lparam == handle;
            EnableModbusCallback(handle, &Recorder::callback);
        }
    }
    ~UdpLink()
    {
        if (handle >= 0)
            CloseConnection(handle);
    }

    uint64_t window = 0;
    MbHandle handle = -1;
    bool established = false;
};

std::vector<uint16_t> first(const Result& r, size_t n)
{
    return r.words.size() >= n ? std::vector<uint16_t>(r.words.begin(), r.words.begin() + n)
                               : std::vector<uint16_t>();
}

// Holding registers from frame address `address` (register number address + 1).
Result readHolding(MbHandle h, int address, int count)
{
    return poll(h, {1, 3, static_cast<uint16_t>(address + 1), static_cast<uint16_t>(count)});
}

} // namespace

TEST(UdpPeer, ReadsAndWritesAgainstPymodbus)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Udp);
    UdpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);

    Result r = readHolding(link.handle, 100, 3);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 3), (std::vector<uint16_t>{100, 101, 102}));

    r = write(link.handle, {1, 16, 201, 2}, {0x1234, 0xABCD});
    ASSERT_EQ(r.code, 0);
    r = readHolding(link.handle, 200, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{0x1234, 0xABCD}));
}

TEST(UdpPeer, MisbehavingAnswersAreDroppedAndNothingIsSentAgain)
{
    UdpSlave slave(1500);
    UdpLink link("127.0.0.1", slave.port(), 500);
    ASSERT_TRUE(link.established);

    // Doubled: the first copy answers, the second is dropped and does not answer the next request.
    Result r = readHolding(link.handle, UdpSlave::kTwice, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{9001, 9002}));
    r = readHolding(link.handle, 10, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{10, 11}));

    // Another transaction id first, then the right one: only the right one is taken.
    r = readHolding(link.handle, UdpSlave::kWrongTransaction, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{9002, 9003}));

    // Cut short: the broken datagram is no answer, and does not spoil the whole one after it.
    r = readHolding(link.handle, UdpSlave::kCutShort, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{9004, 9005}));

    // Silent: a time-out, and the request went out once.
    r = readHolding(link.handle, UdpSlave::kSilent, 2);
    EXPECT_EQ(r.code, MB_ERR_TIMEOUT);

    // Late: a time-out; the late answer, arriving during the next request, is not taken for it.
    r = readHolding(link.handle, UdpSlave::kLate, 2);
    EXPECT_EQ(r.code, MB_ERR_TIMEOUT);
    for (int n = 0; n < 4; ++n) {
        r = readHolding(link.handle, 20 + n, 2);
        ASSERT_EQ(r.code, 0) << n;
        EXPECT_EQ(first(r, 2), (std::vector<uint16_t>{uint16_t(20 + n), uint16_t(21 + n)})) << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    const std::vector<int> seen = slave.requests();
    for (const int address : {UdpSlave::kSilent, UdpSlave::kLate, UdpSlave::kTwice})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), address), 1) << address;
}

TEST(UdpPeer, NoServerIsATimeOutNotALostLink)
{
    const int port = peers::freeUdpPort();
    UdpLink link("127.0.0.1", port, 300);
    ASSERT_TRUE(link.established);
    // The port is closed: whether or not the system reports it, the request times out and the link
    // stays usable.
    for (int n = 0; n < 2; ++n) {
        const Result r = readHolding(link.handle, 0, 1);
        EXPECT_EQ(r.code, MB_ERR_TIMEOUT) << n;
    }
    Event e;
    EXPECT_FALSE(Recorder::instance().waitEvent(link.window, e, std::chrono::milliseconds(100)));
}
