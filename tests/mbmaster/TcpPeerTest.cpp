// The library against pymodbus over modbus/TCP, IPv4 and IPv6: every function, exceptions,
// time-outs, a server that goes away, raw frames, traffic and closing at any moment.
#include "LibraryHarness.h"

#include "peers/FreePort.h"
#include "peers/PymodbusSlave.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace harness;
using peers::PymodbusSlave;

namespace {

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

// A modbus/TCP connection to a slave, established and registered for completions; closed at the end.
class TcpLink
{
public:
    TcpLink(const std::string& host, int port, uint32_t timeoutMs = 3000)
    {
        installPoster();
        window = Recorder::instance().newWindow();
        const MbLinkRecord link = linkRecord(window, timeoutMs);
        handle = ConnectIP6(host.c_str(), std::to_string(port).c_str(), &link);
        Event e;
        if (handle >= 0 && Recorder::instance().waitEvent(window, e)) {
            established = e.wparam == MB_EVENT_LINK_ESTABLISHED && e.lparam == handle;
            EnableModbusCallback(handle, &Recorder::callback);
        }
    }
    ~TcpLink()
    {
        if (handle >= 0)
            CloseConnection(handle);
    }

    uint64_t window = 0;
    MbHandle handle = -1;
    bool established = false;
};

class TcpPeer : public ::testing::Test
{
protected:
    void SetUp() override { SetPollDelay(0); }
};

std::vector<uint16_t> first(const Result& r, size_t n)
{
    return r.words.size() >= n ? std::vector<uint16_t>(r.words.begin(), r.words.begin() + n)
                               : std::vector<uint16_t>();
}

} // namespace

TEST_F(TcpPeer, ReadsEveryReadFunctionOnIpv4)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);

    Result coils = poll(link.handle, {1, 1, 1, 10});
    EXPECT_EQ(coils.code, 0);
    EXPECT_EQ(first(coils, 10), (std::vector<uint16_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(coils.header.quantity, 10);

    Result inputs = poll(link.handle, {1, 2, 4, 7});
    EXPECT_EQ(inputs.code, 0);
    EXPECT_EQ(first(inputs, 7), (std::vector<uint16_t>{1, 0, 0, 1, 0, 0, 1}));

    Result holding = poll(link.handle, {1, 3, 101, 125});
    EXPECT_EQ(holding.code, 0);
    EXPECT_EQ(holding.words[0], 100);
    EXPECT_EQ(holding.words[124], 224);
    EXPECT_EQ(holding.words[125], 0);

    Result input = poll(link.handle, {1, 4, 5, 3});
    EXPECT_EQ(input.code, 0);
    EXPECT_EQ(first(input, 3), (std::vector<uint16_t>{28, 35, 42}));

    // Address 0 stands for 65536.
    Result last = poll(link.handle, {1, 3, 0, 1});
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.words[0], 65535);
    EXPECT_EQ(last.header.address, 0);

    Result coils2000 = poll(link.handle, {1, 1, 1, 2000});
    EXPECT_EQ(coils2000.code, 0);
    EXPECT_EQ(coils2000.words[1999], 1);
}

TEST_F(TcpPeer, WritesEveryWriteFunction)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);

    // force single coil: coil 11 (frame 10) is 0 at start
    EXPECT_EQ(write(link.handle, {1, 5, 11, 1}, {1}).code, 0);
    EXPECT_EQ(poll(link.handle, {1, 1, 11, 1}).words[0], 1);
    // preset single register
    Result w6 = write(link.handle, {1, 6, 21, 1}, {1234});
    EXPECT_EQ(w6.code, 0);
    EXPECT_EQ(w6.header.function, 6);
    EXPECT_EQ(poll(link.handle, {1, 3, 21, 1}).words[0], 1234);
    // force multiple coils
    EXPECT_EQ(write(link.handle, {1, 15, 31, 10}, {1, 1, 1, 0, 0, 0, 1, 1, 1, 1}).code, 0);
    EXPECT_EQ(first(poll(link.handle, {1, 1, 31, 10}), 10),
              (std::vector<uint16_t>{1, 1, 1, 0, 0, 0, 1, 1, 1, 1}));
    // preset multiple registers
    std::vector<uint16_t> values(123);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(0xA000 + i);
    Result w16 = write(link.handle, {1, 16, 301, 123}, values);
    EXPECT_EQ(w16.code, 0);
    EXPECT_EQ(w16.header.quantity, 123);
    EXPECT_EQ(first(poll(link.handle, {1, 3, 301, 123}), 123), values);
    // mask write: register 41 holds 40 (0x28); (0x28 AND 0xF2) OR (0x25 AND NOT 0xF2) = 0x25 (the Modbus
    // application protocol example: 0x12 -> 0x17)
    EXPECT_EQ(write(link.handle, {1, 6, 41, 1}, {0x12}).code, 0);
    EXPECT_EQ(write(link.handle, {1, 22, 41, 2}, {0x00F2, 0x0025}).code, 0);
    EXPECT_EQ(poll(link.handle, {1, 3, 41, 1}).words[0], 0x17);
}

TEST_F(TcpPeer, ExceptionBecomesTheCompletionCode)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    // pymodbus does not know function 65: illegal function.
    Result r = poll(link.handle, {1, 65, 1, 2});
    EXPECT_EQ(r.submit, 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.header.slave, 1);
    EXPECT_EQ(r.header.function, 65);
    EXPECT_EQ(r.header.address, 1);
    EXPECT_EQ(r.header.quantity, 2);
    // the connection goes on
    EXPECT_EQ(poll(link.handle, {1, 3, 1, 2}).code, 0);
}

TEST_F(TcpPeer, RefusedAtOnce)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    MbRequestHeader h{1, 3, 1, 126};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_LENGTH);
    h = {1, 7, 1, 1};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_POINT_TYPE);
    h = {1, 3, 65530, 10};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_ADDRESS);
    std::vector<uint16_t> data(10);
    h = {1, 8, 1, 1};
    EXPECT_EQ(WriteMODBUS(link.handle, &h, data.data()), MB_ERR_INVALID_POINT_TYPE);
    h = {1, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(12345678, &h), MB_ERR_NOT_CONNECTED);
    // refusals call nothing back
    EXPECT_EQ(Recorder::instance().pendingCompletions(link.handle), 0u);
    // modbus/TCP takes every unit id
    EXPECT_EQ(poll(link.handle, {0, 3, 1, 1}).code, 0);
    EXPECT_EQ(poll(link.handle, {255, 3, 1, 1}).code, 0);
}

TEST_F(TcpPeer, OneRequestAtATime)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    slave.pause();
    MbRequestHeader h{1, 3, 1, 1};
    ASSERT_EQ(PollMODBUS(link.handle, &h), 0);
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_OVERRUN);
    Completion c;
    ASSERT_TRUE(Recorder::instance().waitCompletion(link.handle, c));
    slave.resume();
    EXPECT_EQ(MODBUSResponse(link.handle, &h, nullptr, 0), MB_ERR_TIMEOUT);
    EXPECT_EQ(Recorder::instance().pendingCompletions(link.handle), 0u);
}

TEST_F(TcpPeer, TimeOutThenTheLateAnswerIsSkipped)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port(), 800);
    ASSERT_TRUE(link.established);
    slave.pause();
    const auto start = std::chrono::steady_clock::now();
    Result late = poll(link.handle, {1, 3, 1, 5});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(late.code, MB_ERR_TIMEOUT);
    EXPECT_GE(took, 800ms);
    EXPECT_LT(took, 3000ms);
    // The time-out reports the request's own header.
    EXPECT_EQ(late.header.slave, 1);
    EXPECT_EQ(late.header.function, 3);
    EXPECT_EQ(late.header.address, 1);
    EXPECT_EQ(late.header.quantity, 5);
    slave.resume();
    // The answer to the first request comes now, with the old transaction id; the new one is taken.
    Result next = poll(link.handle, {1, 3, 11, 2});
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(first(next, 2), (std::vector<uint16_t>{10, 11}));
}

TEST_F(TcpPeer, ServerThatGoesAwayEndsTheLink)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    slave.stop();
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(link.window, e));
    EXPECT_EQ(e.message, uint32_t(MB_MSG_CONNECTION_EVENT));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    EXPECT_EQ(e.lparam, link.handle);
    MbRequestHeader h{1, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_NOT_CONNECTED);
}

TEST_F(TcpPeer, FailedConnectEndsTheLink)
{
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord link = linkRecord(window);
    const int port = peers::freeTcpPort();
    const MbHandle h = ConnectTCP2(inet_addr("127.0.0.1"), static_cast<uint16_t>(port), &link);
    ASSERT_GE(h, 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    EXPECT_EQ(e.lparam, h);
    CloseConnection(h);
    // An unknown host name fails the same way.
    const MbHandle h2 = ConnectIP6("no-such-host.invalid", "502", &link);
    ASSERT_GE(h2, 0);
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e, 15000ms));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    EXPECT_EQ(e.lparam, h2);
    CloseConnection(h2);
    EXPECT_EQ(ConnectIP6("127.0.0.1", "502", nullptr), -1);
}

TEST_F(TcpPeer, ConnectTcp2TakesTheAddressInNetworkOrder)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord link = linkRecord(window);
    const MbHandle h = ConnectTCP2(inet_addr("127.0.0.1"), static_cast<uint16_t>(slave.port()), &link);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_ESTABLISHED);
    EnableModbusCallback(h, &Recorder::callback);
    EXPECT_EQ(poll(h, {1, 3, 1, 3}).code, 0);
    CloseConnection(h);
}

TEST_F(TcpPeer, ReadsOnIpv6AndByHostName)
{
    if (!peers::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    PymodbusSlave slave6(PymodbusSlave::Tcp6);
    TcpLink link6("::1", slave6.port());
    ASSERT_TRUE(link6.established);
    Result r = poll(link6.handle, {1, 3, 1001, 4});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(first(r, 4), (std::vector<uint16_t>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(write(link6.handle, {1, 6, 1001, 1}, {7}).code, 0);
    TcpLink bracketed("[::1]", slave6.port());
    ASSERT_TRUE(bracketed.established);
    EXPECT_EQ(poll(bracketed.handle, {1, 3, 1001, 1}).words[0], 7);
    // "localhost" resolves to ::1 and 127.0.0.1; the one that answers is taken.
    PymodbusSlave slave4(PymodbusSlave::Tcp);
    TcpLink byName("localhost", slave4.port());
    ASSERT_TRUE(byName.established);
    EXPECT_EQ(poll(byName.handle, {1, 4, 1, 1}).code, 0);
}

TEST_F(TcpPeer, RawFramesLoseTheirCrcAndGainMbap)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    Result r = raw(link.handle, withCrc({0x01, 0x03, 0x00, 0x02, 0x00, 0x02}));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.raw, (std::vector<uint8_t>{0x01, 0x03, 0x04, 0x00, 0x02, 0x00, 0x03}));
    // On the wire: MBAP + slave + PDU; back: MBAP + slave + PDU.
    const auto sent = trafficBytes(r.traffic, 0);
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 6, sent.end()),
              (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x02, 0x00, 0x02}));
    EXPECT_EQ(trafficBytes(r.traffic, 1).size(), 13u);
    // An exception comes back as it is.
    Result ex = raw(link.handle, withCrc({0x01, 0x41, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(ex.raw, (std::vector<uint8_t>{0x01, 0xC1, 0x01}));
    // No answer in time: an empty answer and the time-out code.
    slave.pause();
    Result none = raw(link.handle, withCrc({0x01, 0x03, 0x00, 0x02, 0x00, 0x02}));
    EXPECT_EQ(none.code, MB_ERR_TIMEOUT);
    EXPECT_TRUE(none.raw.empty());
    slave.resume();
    // Frames too short to carry a CRC are refused.
    const uint8_t tiny[3] = {1, 3, 0};
    EXPECT_EQ(WriteTransparentString(link.handle, 3, tiny), MB_ERR_INVALID_LENGTH);
    EXPECT_EQ(WriteTransparentString(link.handle, 0, tiny), MB_ERR_INVALID_LENGTH);
}

TEST_F(TcpPeer, TrafficHoldsBothDirectionsInOrder)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    Result r = poll(link.handle, {1, 3, 1, 2});
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.completion.count, 12u + 13u);
    ASSERT_EQ(r.traffic.size(), 25u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(r.traffic[i] >> 8, 0) << i;
    for (size_t i = 12; i < 25; ++i)
        EXPECT_EQ(r.traffic[i] >> 8, 1) << i;
    EXPECT_EQ(r.traffic[7] & 0xFF, 3);  // function code sent
    EXPECT_EQ(r.traffic[20] & 0xFF, 4); // byte count received
    // Another tag gets nothing.
    std::vector<uint16_t> buffer(25);
    EXPECT_EQ(ReadDebugData(link.handle, buffer.data(), r.completion.tag + 1, 25), 0);
}

// A modbus/TCP link sends at once whatever the library's poll delay (the default of the slow lines),
// and waits the delay it is given of its own.
TEST_F(TcpPeer, PollDelayIsTheLinksOwn)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port());
    ASSERT_TRUE(link.established);
    EXPECT_EQ(GetPollDelay(), 0);
    SetPollDelay(300);
    EXPECT_EQ(GetPollDelay(), 300);
    EXPECT_EQ(GetConnectionPollDelay(link.handle), 0);
    const auto pause = [&] {
        EXPECT_EQ(poll(link.handle, {1, 3, 1, 1}).code, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(poll(link.handle, {1, 3, 1, 1}).code, 0);
        return std::chrono::steady_clock::now() - start;
    };
    EXPECT_LT(pause(), 200ms);
    ASSERT_EQ(SetConnectionPollDelay(link.handle, 300), 0);
    EXPECT_EQ(GetConnectionPollDelay(link.handle), 300);
    EXPECT_GE(pause(), 280ms);
    ASSERT_EQ(SetConnectionPollDelay(link.handle, -1), 0);
    EXPECT_EQ(GetConnectionPollDelay(link.handle), 0);
    EXPECT_LT(pause(), 200ms);
    SetPollDelay(0);
    EXPECT_EQ(SetConnectionPollDelay(link.handle + 1000, 10), -1);
    EXPECT_EQ(GetConnectionPollDelay(link.handle + 1000), -1);
}

TEST_F(TcpPeer, CloseWhileARequestIsOutCallsNothingBack)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord rec = linkRecord(window, 200);
    const MbHandle h = ConnectIP6("127.0.0.1", std::to_string(slave.port()).c_str(), &rec);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EnableModbusCallback(h, &Recorder::callback);
    slave.pause();
    MbRequestHeader header{1, 3, 1, 1};
    ASSERT_EQ(PollMODBUS(h, &header), 0);
    EXPECT_EQ(CloseConnection(h), 0);
    EXPECT_EQ(CloseConnection(h), -1);
    slave.resume();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Recorder::instance().pendingCompletions(h), 0u);
    EXPECT_EQ(Recorder::instance().pendingEvents(window), 0u);
}

TEST_F(TcpPeer, CloseFromAnotherThreadWhileCallbacksRun)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    // Many links that poll back to back from their callbacks while another thread closes them.
    static std::atomic<int> calls{0};
    struct Chain
    {
        static void callback(MbHandle h, uint32_t, uint32_t)
        {
            ++calls;
            MbRequestHeader header{1, 3, 1, 10};
            PollMODBUS(h, &header); // refused once closed: fine
        }
    };
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord rec = linkRecord(window, 500);
    std::vector<MbHandle> handles;
    for (int i = 0; i < 4; ++i) {
        handles.push_back(ConnectIP6("127.0.0.1", std::to_string(slave.port()).c_str(), &rec));
        Event e;
        ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    }
    for (MbHandle h : handles) {
        EnableModbusCallback(h, &Chain::callback);
        MbRequestHeader header{1, 3, 1, 10};
        ASSERT_EQ(PollMODBUS(h, &header), 0);
    }
    std::this_thread::sleep_for(200ms);
    std::thread closer([&] {
        for (MbHandle h : handles)
            EXPECT_EQ(CloseConnection(h), 0);
    });
    closer.join();
    const int after = calls.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls.load(), after);
    EXPECT_GT(after, 10);
}

namespace {

// Waits for the caller's descriptor and serves the link until a request completes on this thread (1),
// the link ends (MB_ERR_NOT_CONNECTED) or the time runs out (0).
int serveUntilDone(MbHandle handle, int fd, Completion& out, std::chrono::milliseconds timeout = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int r = ServeConnection(handle, &out.tag, &out.count);
        if (r != 0)
            return r;
    }
    return 0;
}

} // namespace

TEST_F(TcpPeer, AnswersReadOnTheCallersThread)
{
    PymodbusSlave slave(PymodbusSlave::Tcp);
    TcpLink link(slave.host(), slave.port(), 800);
    ASSERT_TRUE(link.established);
    const int fd = ReadOnCaller(link.handle);
    ASSERT_GE(fd, 0);

    // Answers complete here, with their traffic, and never through the callback.
    for (uint16_t address : {1, 11, 21}) {
        MbRequestHeader h{1, 3, address, 3};
        ASSERT_EQ(PollMODBUS(link.handle, &h), 0);
        Completion c;
        ASSERT_EQ(serveUntilDone(link.handle, fd, c), 1) << "address " << address;
        std::vector<uint16_t> words(3);
        MbRequestHeader answer{};
        EXPECT_EQ(MODBUSResponse(link.handle, &answer, words.data(), 3), 0);
        EXPECT_EQ(words, (std::vector<uint16_t>{uint16_t(address - 1), address, uint16_t(address + 1)}));
        std::vector<uint16_t> traffic(c.count);
        EXPECT_EQ(ReadDebugData(link.handle, traffic.data(), c.tag, c.count), int(c.count));
        EXPECT_EQ(traffic.size(), 12u + 9u + 6u) << "request and answer, both directions";
    }
    EXPECT_EQ(Recorder::instance().pendingCompletions(link.handle), 0u);

    // One register read here: its value, or -1.
    const auto readHere = [&](uint16_t address) {
        MbRequestHeader h{1, 3, address, 1};
        Completion c;
        uint16_t word = 0;
        if (PollMODBUS(link.handle, &h) != 0 || serveUntilDone(link.handle, fd, c) != 1 ||
            MODBUSResponse(link.handle, &h, &word, 1) != 0)
            return -1;
        return int(word);
    };
    // With a poll delay the library's thread sends the request when it is due; the answer is still
    // read here.
    SetConnectionPollDelay(link.handle, 100);
    EXPECT_EQ(readHere(31), 30);
    SetConnectionPollDelay(link.handle, -1);

    // A slave that does not answer: the time-out still comes through the callback.
    slave.pause();
    MbRequestHeader h{1, 3, 1, 1};
    ASSERT_EQ(PollMODBUS(link.handle, &h), 0);
    Completion timedOut;
    ASSERT_TRUE(Recorder::instance().waitCompletion(link.handle, timedOut));
    EXPECT_EQ(MODBUSResponse(link.handle, &h, nullptr, 0), MB_ERR_TIMEOUT);
    slave.resume();
    // The late answer is skipped here as well; the next one is taken.
    EXPECT_EQ(readHere(5), 4);

    // The server goes: the caller sees the end, and the link's event follows as it always did.
    slave.stop();
    Completion none;
    EXPECT_EQ(serveUntilDone(link.handle, fd, none), MB_ERR_NOT_CONNECTED);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(link.window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    char why[200] = {};
    EXPECT_GT(GetLinkError(link.handle, why, int(sizeof why)), 0);
    EXPECT_STREQ(why, "the other end closed the connection");
    ::close(fd);
}

TEST_F(TcpPeer, SerialFramingsOverTcpAreNotReadOnTheCaller)
{
    EXPECT_EQ(ReadOnCaller(987654), -1) << "an unknown handle";
    PymodbusSlave slave(PymodbusSlave::Tcp);
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord record = linkRecord(window, 800, MB_PROTOCOL_RTU);
    // The serial framings over TCP time their frames by silence on the I/O thread.
    const MbHandle raw = ConnectRawTCP(slave.host().c_str(), std::to_string(slave.port()).c_str(), &record);
    ASSERT_GE(raw, 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(ReadOnCaller(raw), -1);
    CloseConnection(raw);
}
