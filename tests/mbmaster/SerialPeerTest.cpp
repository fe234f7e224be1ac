// The library against pymodbus RTU and ASCII slaves on socat pty pairs.
#include "LibraryHarness.h"

#include "peers/FixtureSlave.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <gtest/gtest.h>

#include <thread>

using namespace harness;
using peers::PtyPair;
using peers::PymodbusSlave;

namespace {

// This is the Modbus RTU CRC-16: it starts at 0xFFFF and uses the reflected polynomial 0xA001, and
// the low byte is appended first. For 01 03 00 00 00 0A it appends C5 CD, the frame seen in
// RtuTrafficIsTheWireFrame.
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

// Turns the text into its bytes without a terminator, for comparing ASCII frames.
std::vector<uint8_t> text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A serial connection on COM `port`, mapped to `device`; closed at the end.
class SerialLink
{
public:
    // Maps COM `port` to `device` and connects with the given framing. Any protocol other than
    // ASCII, RTU and Daniels ASCII falls through to Daniels RTU.
    SerialLink(int protocol, int port, const std::string& device, int timeoutMs = 3000,
               MbSerialSettings settings = serialSettings())
    {
        MbSetComPortPath(port, device.c_str());
        switch (protocol) {
        case MB_PROTOCOL_ASCII:
            handle = ConnectASCII(port, timeoutMs, &settings);
            break;
        case MB_PROTOCOL_RTU:
            handle = ConnectRTU(port, timeoutMs, &settings);
            break;
        case MB_PROTOCOL_DANIELS_ASCII:
            handle = ConnectDanielsASCII(port, timeoutMs, &settings);
            break;
        default:
            handle = ConnectDanielsRTU(port, timeoutMs, &settings);
            break;
        }
        if (handle >= 0)
            EnableModbusCallback(handle, &Recorder::callback);
        // The line is opened at once; it takes requests once the I/O thread has it.
        for (int i = 0; i < 100 && handle >= 0; ++i) {
            // The probe is retried every 5 ms, at most 100 times (about 0.5 s), until any code
            // other than MB_ERR_NOT_CONNECTED comes back.
            MbRequestHeader probe{1, 3, 1, 200};
            if (PollMODBUS(handle, &probe) != MB_ERR_NOT_CONNECTED)
                break;
            std::this_thread::sleep_for(5ms);
        }
    }
    // A failed connect leaves handle at -1, and nothing is closed.
    ~SerialLink()
    {
        if (handle >= 0)
            CloseConnection(handle);
    }
    MbHandle handle = -1;
};

class SerialPeer : public ::testing::Test
{
protected:
    void SetUp() override { SetPollDelay(0); }
};

// If fewer than n words arrived it returns an empty vector, so a short answer fails the comparison
// instead of reading past the end.
std::vector<uint16_t> first(const Result& r, size_t n)
{
    return r.words.size() >= n ? std::vector<uint16_t>(r.words.begin(), r.words.begin() + n)
                               : std::vector<uint16_t>();
}

// With 1000 points, address 1000 is the last valid one (index 999).
PymodbusSlave::Options small()
{
    PymodbusSlave::Options o;
    o.size = 1000;
    return o;
}

// The RTU and ASCII tests share these checks. Each write uses its own address range and is read
// back at once.
void readsAndWrites(MbHandle h)
{
    Result coils = poll(h, {1, 1, 1, 10});
    EXPECT_EQ(coils.code, 0);
    EXPECT_EQ(first(coils, 10), (std::vector<uint16_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(first(poll(h, {1, 2, 4, 4}), 4), (std::vector<uint16_t>{1, 0, 0, 1}));
    Result holding = poll(h, {1, 3, 101, 125});
    EXPECT_EQ(holding.code, 0);
    // The last of 125 registers from address 101 is address 225.
    EXPECT_EQ(holding.words[124], 224);
    EXPECT_EQ(first(poll(h, {1, 4, 2, 2}), 2), (std::vector<uint16_t>{7, 14}));
    EXPECT_EQ(write(h, {1, 5, 11, 1}, {1}).code, 0);
    EXPECT_EQ(poll(h, {1, 1, 11, 1}).words[0], 1);
    EXPECT_EQ(write(h, {1, 6, 21, 1}, {0xFFFF}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 21, 1}).words[0], 0xFFFF);
    EXPECT_EQ(write(h, {1, 15, 31, 3}, {1, 1, 1}).code, 0);
    EXPECT_EQ(first(poll(h, {1, 1, 31, 3}), 3), (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(write(h, {1, 16, 301, 3}, {9, 8, 7}).code, 0);
    EXPECT_EQ(first(poll(h, {1, 3, 301, 3}), 3), (std::vector<uint16_t>{9, 8, 7}));
    EXPECT_EQ(write(h, {1, 6, 41, 1}, {0x12}).code, 0);
    // (0x12 AND 0xF2) OR (0x25 AND NOT 0xF2) = 0x17.
    EXPECT_EQ(write(h, {1, 22, 41, 2}, {0x00F2, 0x0025}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 41, 1}).words[0], 0x17);
    // The slaves hold 1000 points: beyond, exception 02 (illegal data address).
    Result ex = poll(h, {1, 3, 1000, 2});
    EXPECT_EQ(ex.code, 2);
    EXPECT_EQ(ex.header.function, 3);
    EXPECT_EQ(ex.header.address, 1000);
    EXPECT_EQ(ex.header.quantity, 2);
    // One register at address 1000 is still inside the 1000 points, while two registers cross the
    // end.
    EXPECT_EQ(poll(h, {1, 3, 1000, 1}).code, 0);
}

} // namespace

TEST_F(SerialPeer, RtuReadsAndWritesEveryFunction)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath(), small());
    SerialLink link(MB_PROTOCOL_RTU, 3, line.masterPath());
    ASSERT_GE(link.handle, 0);
    readsAndWrites(link.handle);
}

TEST_F(SerialPeer, AsciiReadsAndWritesEveryFunction)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Ascii, line.slavePath(), small());
    SerialLink link(MB_PROTOCOL_ASCII, 4, line.masterPath());
    ASSERT_GE(link.handle, 0);
    readsAndWrites(link.handle);
}

TEST_F(SerialPeer, RtuTrafficIsTheWireFrame)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    SerialLink link(MB_PROTOCOL_RTU, 5, line.masterPath());
    Result r = poll(link.handle, {1, 3, 1, 10});
    ASSERT_EQ(r.code, 0);
    // Traffic entry 0 is the request as sent. Header address 1 goes out as 0x0000, and the CRC
    // bytes are on the wire as well.
    EXPECT_EQ(trafficBytes(r.traffic, 0),
              (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
    EXPECT_EQ(trafficBytes(r.traffic, 1).size(), 25u);
}

TEST_F(SerialPeer, AsciiTrafficIsTheWireText)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Ascii, line.slavePath());
    SerialLink link(MB_PROTOCOL_ASCII, 6, line.masterPath());
    Result r = poll(link.handle, {1, 3, 1, 1});
    ASSERT_EQ(r.code, 0);
    // FB is the two's complement of 01+03+00+00+00+01 = 05.
    EXPECT_EQ(trafficBytes(r.traffic, 0), text(":010300000001FB\r\n"));
    EXPECT_EQ(trafficBytes(r.traffic, 1), text(":0103020000FA\r\n"));
}

TEST_F(SerialPeer, RtuTimeOutAndRecovery)
{
    PtyPair line;
    PymodbusSlave::Options only2;
    // The slave answers only unit 2. Slave 1 gets silence and an MB_ERR_TIMEOUT after 800 ms with
    // the header kept; unit 2 then answers on the same link.
    only2.units = {2};
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath(), only2);
    SerialLink link(MB_PROTOCOL_RTU, 7, line.masterPath(), 800);
    // Slave 1 is not there: no answer.
    Result none = poll(link.handle, {1, 3, 1, 1});
    EXPECT_EQ(none.code, MB_ERR_TIMEOUT);
    EXPECT_EQ(none.header.slave, 1);
    EXPECT_EQ(none.header.quantity, 1);
    EXPECT_EQ(trafficBytes(none.traffic, 1).size(), 0u);
    Result two = poll(link.handle, {2, 3, 1, 1});
    EXPECT_EQ(two.code, 0);
}

TEST_F(SerialPeer, RefusesSlavesOutsideTheSerialRange)
{
    PtyPair line;
    SerialLink link(MB_PROTOCOL_RTU, 8, line.masterPath());
    // Slave 0 is refused for a poll, though BroadcastWriteCompletesWithoutAnAnswer writes to it.
    // 248 is refused for both poll and write.
    MbRequestHeader h{0, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_SLAVE);
    h = {248, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_INVALID_SLAVE);
    std::vector<uint16_t> data(4);
    h = {248, 6, 1, 1};
    EXPECT_EQ(WriteMODBUS(link.handle, &h, data.data()), MB_ERR_INVALID_SLAVE);
}

TEST_F(SerialPeer, BroadcastWriteCompletesWithoutAnAnswer)
{
    // Our fixture: pymodbus answers broadcasts (PEERS.md), which real slaves do not.
    PtyPair line;
    peers::FixtureSlave slave(peers::FixtureSlave::Rtu, line.slavePath());
    SerialLink link(MB_PROTOCOL_RTU, 9, line.masterPath(), 2000);
    // The poll delay is global; GetConnectionPollDelay shows the serial link takes it. The
    // broadcast must finish well before the 2000 ms time-out, and the read-back proves the write
    // arrived.
    SetPollDelay(200); // the turnaround delay after a broadcast
    EXPECT_EQ(GetConnectionPollDelay(link.handle), 200) << "a serial line waits the library's delay";
    const auto start = std::chrono::steady_clock::now();
    Result b = write(link.handle, {0, 6, 51, 1}, {4321});
    EXPECT_EQ(b.code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(poll(link.handle, {1, 3, 51, 1}).words[0], 4321);
    // A raw frame to slave 0 is a broadcast as well: sent, and no answer waited for.
    Result rawBroadcast = raw(link.handle, withCrc({0x00, 0x06, 0x00, 0x32, 0x04, 0xD2}));
    EXPECT_EQ(rawBroadcast.code, 0);
    EXPECT_TRUE(rawBroadcast.raw.empty());
    EXPECT_EQ(poll(link.handle, {1, 3, 51, 1}).words[0], 1234);
    // The global delay is set back so later tests send at once.
    SetPollDelay(0);
}

TEST_F(SerialPeer, ResponseTimeOutOfAnOpenLink)
{
    PtyPair line;
    SerialLink link(MB_PROTOCOL_RTU, 21, line.masterPath(), 2000);
    // Each call returns the time-out now in force. 0 restores the connect call's 2000, a value too
    // large is clamped to 600000, and a bad handle gives -1.
    EXPECT_EQ(SetConnectionTimeout(link.handle, 150), 150);
    EXPECT_EQ(poll(link.handle, {7, 3, 1, 1}).code, MB_ERR_TIMEOUT) << "nobody on the line";
    EXPECT_EQ(SetConnectionTimeout(link.handle, 0), 2000) << "back to the connect call's";
    EXPECT_EQ(SetConnectionTimeout(link.handle, 10'000'000), 600000);
    EXPECT_EQ(SetConnectionTimeout(-5, 100), -1);
}

TEST_F(SerialPeer, RtuRawFrames)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    SerialLink link(MB_PROTOCOL_RTU, 10, line.masterPath(), 800);
    Result r = raw(link.handle, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD});
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.raw.size(), 25u);
    EXPECT_EQ(r.raw[2], 20);
    // The raw answer equals the answer recorded in the traffic.
    EXPECT_EQ(r.raw, trafficBytes(r.traffic, 1));
    // A frame with a bad CRC: the slave stays silent.
    Result bad = raw(link.handle, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCE});
    EXPECT_EQ(bad.code, MB_ERR_TIMEOUT);
    EXPECT_TRUE(bad.raw.empty());
    // Function 8, echo (PEERS.md: exactly 2 data bytes).
    const auto echo = withCrc({0x01, 0x08, 0x00, 0x00, 0x12, 0x34});
    Result e = raw(link.handle, echo);
    EXPECT_EQ(e.code, 0);
    // An echo answer repeats the request, CRC included.
    EXPECT_EQ(e.raw, echo);
    // Function 17, report server id: a byte count answer
    Result id = raw(link.handle, withCrc({0x01, 0x11}));
    EXPECT_EQ(id.code, 0);
    ASSERT_GE(id.raw.size(), 5u);
    EXPECT_EQ(id.raw[1], 0x11);
    // The length must be slave, function and byte count, plus the counted bytes, plus 2 CRC bytes.
    EXPECT_EQ(id.raw.size(), size_t(3 + id.raw[2] + 2));
}

TEST_F(SerialPeer, AsciiRawFramesAndABadLrc)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Ascii, line.slavePath());
    SerialLink link(MB_PROTOCOL_ASCII, 11, line.masterPath(), 2000);
    Result r = raw(link.handle, text(":010300000001FB\r\n"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.raw, text(":0103020000FA\r\n"));
    // pymodbus ignores a frame with a bad LRC (and wedges: PEERS.md).
    Result bad = raw(link.handle, text(":010300000001FC\r\n"));
    EXPECT_EQ(bad.code, MB_ERR_TIMEOUT);
    EXPECT_TRUE(bad.raw.empty());
    // The slave is restarted because it stops answering after the bad frame; the same link then
    // polls again.
    slave.restart();
    EXPECT_EQ(poll(link.handle, {1, 3, 2, 1}).words[0], 1);
}

// The answers read on the caller's thread, as the application reads them (ReadOnCaller): they complete
// there, also where the library's thread sent the request (a poll delay) and where only the silence
// after it ends the answer (a raw frame; its completion comes from the library's thread).
TEST_F(SerialPeer, SerialLinesReadOnTheCallersThread)
{
    struct Case
    {
        const char* name;
        PymodbusSlave::Mode mode;
        int protocol;
        std::vector<uint8_t> rawRequest;
        std::vector<uint8_t> rawAnswer;
    };
    const Case cases[] = {
        {"RTU", PymodbusSlave::Rtu, MB_PROTOCOL_RTU, withCrc({0x01, 0x03, 0x00, 0x01, 0x00, 0x01}),
         withCrc({0x01, 0x03, 0x02, 0x00, 0x01})},
        {"ASCII", PymodbusSlave::Ascii, MB_PROTOCOL_ASCII, text(":010300010001FA\r\n"),
         text(":0103020001F9\r\n")},
    };
    // Each case takes its own COM port, 40 and then 41.
    int port = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair line;
        PymodbusSlave slave(c.mode, line.slavePath(), small());
        SerialLink link(c.protocol, port++, line.masterPath());
        ASSERT_GE(link.handle, 0);
        CallerReader reader(link.handle);
        ASSERT_TRUE(reader.reading());
        readsAndWrites(link.handle);
        // readsAndWrites issues 17 requests in all: eleven polls and six writes.
        EXPECT_GE(reader.served(), 17) << "every answer of a whole frame completes on the caller";

        const int before = reader.served();
        // A 50 ms delay per connection makes the library's thread send this request.
        SetConnectionPollDelay(link.handle, 50);
        const Result delayed = poll(link.handle, {1, 3, 2, 1});
        SetConnectionPollDelay(link.handle, -1);
        EXPECT_EQ(delayed.code, 0);
        EXPECT_EQ(delayed.words[0], 1);
        EXPECT_EQ(reader.served(), before + 1) << "sent by the library's thread, read here";

        const Result r = raw(link.handle, c.rawRequest);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.raw, c.rawAnswer);
        EXPECT_EQ(poll(link.handle, {1, 3, 3, 1}).words[0], 2) << "the line goes on after the raw frame";
        // No completion may be left waiting after the raw frame and the poll.
        EXPECT_EQ(Recorder::instance().pendingCompletions(link.handle), 0u);
    }
}

// A line that goes while the caller reads it: the request out fails at once with 266 (not at its
// time-out), the caller's reading ends, and later requests are refused.
TEST_F(SerialPeer, LineLostWhileTheCallerReadsIt)
{
    // The pty is held by pointer so that it can be torn down in the middle of the test.
    auto line = std::make_unique<PtyPair>();
    SerialLink link(MB_PROTOCOL_RTU, 42, line->masterPath(), 5000);
    ASSERT_GE(link.handle, 0);
    CallerReader reader(link.handle);
    ASSERT_TRUE(reader.reading());
    MbRequestHeader h{1, 3, 1, 1};
    // No slave is on this line, so the request would wait its 5000 ms time-out; the loss of the
    // line must complete it within 3000 ms instead.
    ASSERT_EQ(PollMODBUS(link.handle, &h), 0);
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    line.reset(); // socat gone: the pty reports EIO
    Completion c;
    ASSERT_TRUE(Recorder::instance().waitCompletion(link.handle, c, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    // After the loss, fetching the answer reports MB_ERR_NOT_CONNECTED.
    EXPECT_EQ(MODBUSResponse(link.handle, nullptr, nullptr, 0), MB_ERR_NOT_CONNECTED);
    // The reader's end is awaited for up to about one second.
    for (int i = 0; i < 100 && !reader.sawEnd(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(reader.sawEnd());
    EXPECT_EQ(PollMODBUS(link.handle, &h), MB_ERR_NOT_CONNECTED);
}

TEST_F(SerialPeer, NonStandardBaudRatesAndLineSettingsOpen)
{
    PtyPair line;
    PymodbusSlave slave(PymodbusSlave::Rtu, line.slavePath());
    // Every baud rate of the settings block, parity, two stop bits, seven bits: ptys take them all.
    for (uint32_t baud : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u,
                          57600u, 115200u, 128000u, 256000u}) {
        MbSerialSettings s = serialSettings(baud);
        s.parity = 2;
        s.stopBits = 2;
        s.rtsControl = 3;
        s.rtsOnDelayMs = 1;
        s.rtsOffDelayMs = 1;
        s.dtrControl = 1;
        s.waitForDsr = 1;
        s.waitForCts = 0;
        MbSetComPortPath(12, line.masterPath().c_str());
        const MbHandle h = ConnectRTU(12, 500, &s);
        EXPECT_GE(h, 0) << baud;
        CloseConnection(h);
    }
    MbSerialSettings s = serialSettings(19200);
    s.wordLength = 7;
    s.parity = 1;
    MbSetComPortPath(13, line.masterPath().c_str());
    const MbHandle h = ConnectASCII(13, 500, &s);
    EXPECT_GE(h, 0);
    CloseConnection(h);
    // A device that does not exist.
    MbSetComPortPath(14, "/dev/does-not-exist");
    EXPECT_EQ(ConnectRTU(14, 500, &s), -1);
    // COM port 0 and missing settings are refused as well.
    EXPECT_EQ(ConnectRTU(0, 500, &s), -1);
    EXPECT_EQ(ConnectRTU(14, 500, nullptr), -1);
}

TEST_F(SerialPeer, LineThatDisappearsRefusesRequests)
{
    auto line = std::make_unique<PtyPair>();
    // The loss may first be noticed on a request, so requests are retried up to 200 times, 10 ms
    // apart. An accepted request is awaited to its completion first, so requests do not pile up.
    SerialLink link(MB_PROTOCOL_RTU, 15, line->masterPath(), 300);
    ASSERT_GE(link.handle, 0);
    line.reset(); // socat gone: the pty reports EIO
    MbRequestHeader h{1, 3, 1, 1};
    int code = 0;
    for (int i = 0; i < 200; ++i) {
        code = PollMODBUS(link.handle, &h);
        if (code == MB_ERR_NOT_CONNECTED)
            break;
        if (code == 0) {
            Completion c;
            Recorder::instance().waitCompletion(link.handle, c);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(code, MB_ERR_NOT_CONNECTED);
}
