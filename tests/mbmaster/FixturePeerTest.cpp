// The library against slaves of our own: the Daniel/Enron/Omni 32-bit registers, and a slave that
// answers wrongly on purpose (every bad answer is followed by a good request on the same link).
#include "LibraryHarness.h"

#include "peers/FixtureSlave.h"
#include "peers/PtyPair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

using namespace harness;
using peers::FixtureSlave;
using peers::PtyPair;

namespace {

class SerialLink
{
public:
    SerialLink(int protocol, int port, const std::string& device, int timeoutMs)
    {
        const MbSerialSettings settings = serialSettings();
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
        EnableModbusCallback(handle, &Recorder::callback);
        for (int i = 0; i < 100; ++i) {
            MbRequestHeader probe{1, 3, 1, 200};
            if (PollMODBUS(handle, &probe) != MB_ERR_NOT_CONNECTED)
                break;
            std::this_thread::sleep_for(5ms);
        }
    }
    ~SerialLink() { CloseConnection(handle); }
    MbHandle handle = -1;
};

class FixturePeer : public ::testing::Test
{
protected:
    void SetUp() override { SetPollDelay(0); }
};

uint32_t wide(const Result& r, int i)
{
    return uint32_t(r.words[2 * i + 1]) << 16 | r.words[2 * i];
}

uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void danielReadsAndWrites(MbHandle h)
{
    // Below 5001: 16-bit registers.
    Result narrow = poll(h, {1, 3, 1, 3});
    ASSERT_EQ(narrow.code, 0);
    EXPECT_EQ(narrow.words[2], 2);
    // 5001-5999: 32-bit integers, two words each, low word first.
    Result ints = poll(h, {1, 3, 5001, 3});
    ASSERT_EQ(ints.code, 0);
    EXPECT_EQ(ints.header.quantity, 3);
    EXPECT_EQ(wide(ints, 0), 0u);
    EXPECT_EQ(wide(ints, 1), uint32_t(-1000003));
    EXPECT_EQ(wide(ints, 2), uint32_t(-2000006));
    EXPECT_EQ(ints.words[6], 0);
    // Above 7000: 32-bit floats.
    Result floats = poll(h, {1, 3, 7001, 2});
    ASSERT_EQ(floats.code, 0);
    EXPECT_EQ(wide(floats, 0), floatBits(7000.5f));
    EXPECT_EQ(wide(floats, 1), floatBits(7001.5f));
    // Function 4 and 65 the same way.
    Result inputs = poll(h, {1, 4, 5011, 1});
    EXPECT_EQ(inputs.code, 0);
    EXPECT_EQ(wide(inputs, 0), 7u * 5010);
    EXPECT_EQ(wide(poll(h, {1, 65, 7001, 1}), 0), floatBits(7000.5f));
    // The most one frame carries.
    EXPECT_EQ(poll(h, {1, 3, 5001, 62}).code, 0);
    MbRequestHeader tooMany{1, 3, 5001, 63};
    EXPECT_EQ(PollMODBUS(h, &tooMany), MB_ERR_INVALID_LENGTH);
    // Writes take two words per register.
    const uint32_t one = floatBits(1.0f);
    EXPECT_EQ(write(h, {1, 16, 7003, 1}, {uint16_t(one), uint16_t(one >> 16)}).code, 0);
    EXPECT_EQ(wide(poll(h, {1, 3, 7003, 1}), 0), one);
    EXPECT_EQ(write(h, {1, 6, 5021, 1}, {0x5678, 0x1234}).code, 0);
    EXPECT_EQ(wide(poll(h, {1, 3, 5021, 1}), 0), 0x12345678u);
    EXPECT_EQ(write(h, {1, 16, 5031, 2}, {1, 0, 0xFFFF, 0xFFFF}).code, 0);
    Result back = poll(h, {1, 3, 5031, 2});
    EXPECT_EQ(wide(back, 0), 1u);
    EXPECT_EQ(wide(back, 1), 0xFFFFFFFFu);
    // 16-bit writes below 5001 stay 16-bit.
    EXPECT_EQ(write(h, {1, 16, 101, 2}, {7, 8}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 101, 2}).words[1], 8);
    // Coils are bits.
    EXPECT_EQ(poll(h, {1, 1, 5001, 4}).words[1], 1);
}

struct Misbehaviour
{
    int trick;
    int code;
    const char* what;
};

void misbehaviours(MbHandle h, const std::vector<Misbehaviour>& table)
{
    for (const Misbehaviour& m : table) {
        const uint16_t address = static_cast<uint16_t>(FixtureSlave::kTrick + 1 + m.trick);
        Result r = poll(h, {1, 3, address, 4}, 5000ms);
        EXPECT_EQ(r.submit, 0) << m.what;
        EXPECT_EQ(r.code, m.code) << m.what;
        if (m.code == MB_ERR_INVALID_RESPONSE) {
            const bool same = r.header.slave == 1 && r.header.function == 3 && r.header.address == address &&
                              r.header.quantity == 4;
            EXPECT_FALSE(same) << m.what << ": the header shows what arrived";
        } else {
            EXPECT_EQ(r.header.slave, 1) << m.what;
            EXPECT_EQ(r.header.function, 3) << m.what;
            EXPECT_EQ(r.header.address, address) << m.what;
            EXPECT_EQ(r.header.quantity, 4) << m.what;
        }
        // The link is usable at once.
        Result good = poll(h, {1, 3, 11, 2});
        EXPECT_EQ(good.code, 0) << "after " << m.what;
        EXPECT_EQ(good.words[1], 11) << "after " << m.what;
    }
}

} // namespace

TEST_F(FixturePeer, DanielRtu)
{
    PtyPair line;
    FixtureSlave slave(FixtureSlave::Rtu, line.slavePath(), {.daniel = true});
    SerialLink link(MB_PROTOCOL_DANIELS_RTU, 20, line.masterPath(), 3000);
    danielReadsAndWrites(link.handle);
}

TEST_F(FixturePeer, DanielAscii)
{
    PtyPair line;
    FixtureSlave slave(FixtureSlave::Ascii, line.slavePath(), {.daniel = true});
    SerialLink link(MB_PROTOCOL_DANIELS_ASCII, 21, line.masterPath(), 3000);
    danielReadsAndWrites(link.handle);
}

namespace {

const std::vector<Misbehaviour> kRtuMisbehaviours = {
    {0, MB_ERR_CHECKSUM, "bad CRC"},
    {1, MB_ERR_INVALID_RESPONSE, "another slave"},
    {2, MB_ERR_INVALID_RESPONSE, "another function"},
    {3, MB_ERR_INVALID_RESPONSE, "one register short"},
    // silence ends it; its CRC checks, its byte count does not fit
    {4, MB_ERR_INVALID_RESPONSE, "byte count too big"},
    {5, 0, "garbage before the answer"},
    {6, MB_ERR_TIMEOUT, "silence"},
    {7, MB_ERR_TIMEOUT, "half an answer"},
    {8, 0, "the answer twice"},
    {9, 4, "exception 04"},
    // 40 41 42 ...: the start of a 71-byte read answer that never completes
    {10, MB_ERR_TIMEOUT, "noise"},
    {11, 0, "an answer in two parts, 30 ms apart"},
    {12, 256, "exception code 0"},
};

const std::vector<Misbehaviour> kAsciiMisbehaviours = {
    {0, MB_ERR_CHECKSUM, "bad LRC"},
    {1, MB_ERR_INVALID_RESPONSE, "another slave"},
    {2, MB_ERR_INVALID_RESPONSE, "another function"},
    {3, MB_ERR_INVALID_RESPONSE, "one register short"},
    {4, MB_ERR_INVALID_RESPONSE, "byte count too big"},
    {5, 0, "garbage before the answer"},
    {6, MB_ERR_TIMEOUT, "silence"},
    {7, MB_ERR_TIMEOUT, "half an answer"},
    {8, 0, "the answer twice"},
    {9, 4, "exception 04"},
    {10, MB_ERR_TIMEOUT, "noise without a colon"},
    {11, 0, "an answer in two parts"},
    {12, 256, "exception code 0"},
    {13, MB_ERR_CHECKSUM, "not hex"},
    {14, 0, "lower-case hex"},
};

} // namespace

TEST_F(FixturePeer, MisbehavingRtuSlave)
{
    PtyPair line;
    FixtureSlave slave(FixtureSlave::Rtu, line.slavePath());
    SerialLink link(MB_PROTOCOL_RTU, 22, line.masterPath(), 800);
    misbehaviours(link.handle, kRtuMisbehaviours);
}

TEST_F(FixturePeer, MisbehavingAsciiSlave)
{
    PtyPair line;
    FixtureSlave slave(FixtureSlave::Ascii, line.slavePath());
    SerialLink link(MB_PROTOCOL_ASCII, 23, line.masterPath(), 800);
    misbehaviours(link.handle, kAsciiMisbehaviours);
}

TEST_F(FixturePeer, MisbehavingTcpSlave)
{
    FixtureSlave slave(FixtureSlave::Tcp);
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord rec = linkRecord(window, 800);
    const MbHandle h = ConnectIP6("127.0.0.1", std::to_string(slave.port()).c_str(), &rec);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_LINK_ESTABLISHED);
    EnableModbusCallback(h, &Recorder::callback);
    misbehaviours(h, {
                         {1, MB_ERR_INVALID_RESPONSE, "another unit id"},
                         {3, MB_ERR_INVALID_RESPONSE, "one register short"},
                         {6, MB_ERR_TIMEOUT, "silence"},
                         {9, 4, "exception 04"},
                         {20, MB_ERR_CHECKSUM, "MBAP length 65535"},
                         {21, MB_ERR_TIMEOUT, "another transaction id only"},
                         {22, MB_ERR_CHECKSUM, "protocol id 1"},
                         {23, 0, "answer in two segments"},
                         {25, 0, "a stale answer first"},
                         {26, MB_ERR_TIMEOUT, "MBAP header only"},
                     });
    // A server that closes the link: the request ends with 269, then event 4.
    Result closed = poll(h, {1, 3, FixtureSlave::kTrick + 1 + 24, 4});
    EXPECT_EQ(closed.code, MB_ERR_SERVER_NOT_AVAILABLE);
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
    EXPECT_EQ(e.lparam, h);
    CloseConnection(h);
}

// A late answer on a line without transaction ids, with no poll delay: after the time-out the next
// request waits until the line has stayed silent, so the late answer (of the same shape) is not taken
// for the next one, nor that one's for the one after it.
TEST_F(FixturePeer, LateRtuAnswerShiftsNothing)
{
    PtyPair line;
    FixtureSlave slave(FixtureSlave::Rtu, line.slavePath());
    SerialLink link(MB_PROTOCOL_RTU, 24, line.masterPath(), 300);
    const Result late = poll(link.handle, {1, 3, FixtureSlave::kTrick + 1 + 15, 4});
    EXPECT_EQ(late.code, MB_ERR_TIMEOUT);
    for (const uint16_t address : {11, 21, 31}) {
        const Result r = poll(link.handle, {1, 3, address, 4});
        EXPECT_EQ(r.code, 0) << address;
        EXPECT_EQ(r.words[0], address - 1) << "the data of this request, not of the one before";
        EXPECT_EQ(r.words[3], address + 2);
    }
}

// A TCP answer that straddles the time-out: its tail comes in one segment with the next answer, which
// is found behind it.
TEST_F(FixturePeer, TcpAnswerCutByTheTimeOutLeavesTheNextPollAlone)
{
    FixtureSlave slave(FixtureSlave::Tcp);
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord rec = linkRecord(window, 300);
    const MbHandle h = ConnectIP6("127.0.0.1", std::to_string(slave.port()).c_str(), &rec);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_LINK_ESTABLISHED);
    EnableModbusCallback(h, &Recorder::callback);
    EXPECT_EQ(poll(h, {1, 3, FixtureSlave::kTrick + 1 + 27, 4}).code, MB_ERR_TIMEOUT);
    for (const uint16_t address : {11, 21}) {
        const Result r = poll(h, {1, 3, address, 4});
        EXPECT_EQ(r.code, 0) << address;
        EXPECT_EQ(r.words[0], address - 1);
    }
    CloseConnection(h);
}

namespace {

// A link of the serial framings to a fixture slave: on a pty, or over a plain TCP socket.
struct SerialFramingLink
{
    SerialFramingLink(FixtureSlave::Mode mode, int timeoutMs, int lateMs, int port)
    {
        const bool ascii = mode == FixtureSlave::Ascii || mode == FixtureSlave::AsciiOverTcp;
        const int protocol = ascii ? MB_PROTOCOL_ASCII : MB_PROTOCOL_RTU;
        if (mode == FixtureSlave::Rtu || mode == FixtureSlave::Ascii) {
            line = std::make_unique<PtyPair>();
            slave = std::make_unique<FixtureSlave>(mode, line->slavePath(),
                                                   FixtureSlave::Options{.lateMs = lateMs});
            serial = std::make_unique<SerialLink>(protocol, port, line->masterPath(), timeoutMs);
            handle = serial->handle;
            return;
        }
        slave = std::make_unique<FixtureSlave>(mode, std::string(), FixtureSlave::Options{.lateMs = lateMs});
        installPoster();
        const uint64_t window = Recorder::instance().newWindow();
        const MbLinkRecord rec = linkRecord(window, uint32_t(timeoutMs), uint16_t(protocol));
        handle = ConnectRawTCP("127.0.0.1", std::to_string(slave->port()).c_str(), &rec);
        Event e;
        if (Recorder::instance().waitEvent(window, e) && e.wparam == MB_EVENT_LINK_ESTABLISHED)
            EnableModbusCallback(handle, &Recorder::callback);
        else
            ADD_FAILURE() << "raw TCP link not established";
    }
    ~SerialFramingLink()
    {
        if (!serial)
            CloseConnection(handle);
    }

    std::unique_ptr<PtyPair> line;
    std::unique_ptr<FixtureSlave> slave;
    std::unique_ptr<SerialLink> serial;
    MbHandle handle = -1;
};

const char* modeName(FixtureSlave::Mode mode)
{
    switch (mode) {
    case FixtureSlave::Rtu:
        return "RTU on a pty";
    case FixtureSlave::Ascii:
        return "ASCII on a pty";
    case FixtureSlave::RtuOverTcp:
        return "RTU over raw TCP";
    case FixtureSlave::AsciiOverTcp:
        return "ASCII over raw TCP";
    default:
        return "?";
    }
}

void lateAnswerShiftsNothing(FixtureSlave::Mode mode, double late, int port, bool callerReads)
{
    constexpr int kTimeoutMs = 250;
    SCOPED_TRACE(std::string(modeName(mode)) + ", answer " + std::to_string(late) + " time-outs late" +
                 (callerReads ? ", read on the caller" : ""));
    SerialFramingLink link(mode, kTimeoutMs, int(late * kTimeoutMs), port);
    std::unique_ptr<CallerReader> reader;
    if (callerReads) {
        reader = std::make_unique<CallerReader>(link.handle);
        ASSERT_TRUE(reader->reading());
    }
    const auto bound = std::chrono::milliseconds(kTimeoutMs) + 1s;
    const uint16_t lateAddress = FixtureSlave::kTrick + 1 + 16;
    const Result first = poll(link.handle, {1, 3, lateAddress, 4}, bound);
    if (first.code == 0) {
        EXPECT_EQ(first.words[0], lateAddress - 1);
    }
    int failures = 0;
    constexpr int kPolls = 8;
    for (int i = 1; i <= kPolls; ++i) {
        const uint16_t address = uint16_t(10 * i + 1);
        const auto start = std::chrono::steady_clock::now();
        const Result r = poll(link.handle, {1, 3, address, 4}, 2 * bound);
        EXPECT_LE(std::chrono::steady_clock::now() - start, bound) << "poll " << i;
        if (r.code == 0) {
            EXPECT_EQ(r.words[0], address - 1) << "poll " << i << ": the data of another request";
        } else {
            ++failures;
        }
        if (i > kPolls - 3) {
            EXPECT_EQ(r.code, 0) << "poll " << i << ": the line is back in step";
        }
    }
    EXPECT_LE(failures, 2);
}

} // namespace

// One answer comes late, by half a time-out up to three, on links without transaction ids; the slave
// answers the requests that came meanwhile in turn. The polls after it read blocks of the same shape
// whose first register holds its own address: an answer taken for the wrong request shows another
// address. A poll may fail while the line is in doubt, never succeed with another poll's data, and
// each ends within its time-out and a second; the line gets back in step.
TEST_F(FixturePeer, LateAnswersAreNeverTakenForLaterRequests)
{
    int port = 25; // COM port numbers of the pty cases
    for (const FixtureSlave::Mode mode :
         {FixtureSlave::Rtu, FixtureSlave::Ascii, FixtureSlave::RtuOverTcp, FixtureSlave::AsciiOverTcp}) {
        const bool pty = mode == FixtureSlave::Rtu || mode == FixtureSlave::Ascii;
        for (const double late : {0.5, 1.0, 2.0, 3.0})
            lateAnswerShiftsNothing(mode, late, pty ? port++ : 0, false);
    }
}

// The same on serial lines whose answers the caller's thread reads: the late answer arrives there,
// between requests or in the next one's exchange, and is never taken for a later request's.
TEST_F(FixturePeer, LateAnswersReadOnTheCallerAreNeverTakenForLaterRequests)
{
    int port = 50;
    for (const FixtureSlave::Mode mode : {FixtureSlave::Rtu, FixtureSlave::Ascii}) {
        for (const double late : {0.5, 1.0, 2.0, 3.0})
            lateAnswerShiftsNothing(mode, late, port++, true);
    }
}

// The same slaves with the answers read on the caller's thread (ReadOnCaller): whole answers complete
// there; what the silence after it tells (a bad CRC, a frame that does not fit) and the time-outs come
// from the library's thread, and the line is usable after each.
TEST_F(FixturePeer, MisbehavingSerialSlavesReadOnTheCaller)
{
    struct Case
    {
        FixtureSlave::Mode mode;
        int protocol;
        const std::vector<Misbehaviour>& table;
    };
    int port = 43;
    for (const Case& c : {Case{FixtureSlave::Rtu, MB_PROTOCOL_RTU, kRtuMisbehaviours},
                          Case{FixtureSlave::Ascii, MB_PROTOCOL_ASCII, kAsciiMisbehaviours}}) {
        SCOPED_TRACE(modeName(c.mode));
        PtyPair line;
        FixtureSlave slave(c.mode, line.slavePath());
        SerialLink link(c.protocol, port++, line.masterPath(), 800);
        CallerReader reader(link.handle);
        ASSERT_TRUE(reader.reading());
        misbehaviours(link.handle, c.table);
        // Each good poll after a misbehaviour, and the misbehaviours answered by a whole frame.
        EXPECT_GE(reader.served(), int(c.table.size()));
    }
}
