// A connection over a scripted transport: answers handed out in chunks, time-outs, the poll delay,
// links that drop, closing in the middle, traffic bounds. Runs on an Engine of its own.
#include "Connection.h"

#include "Engine.h"
#include "LibraryHarness.h"
#include "SerialTransport.h"
#include "TcpTransport.h"
#include "TelnetCodec.h"
#include "TelnetTransport.h"
#include "TlsTransport.h"
#include "mbmaster/Checksum.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace mbmaster;
using namespace std::chrono_literals;
using harness::Completion;
using harness::Recorder;

namespace {

using Clock = std::chrono::steady_clock;

// A transport that answers every frame written with the next scripted reply, in chunks, on the I/O
// thread. It describes its link with the table of a real transport. Direct writes can be allowed or
// not (both paths of the connection are exercised); opening can fail.
class FakeTransport final : public Transport, public std::enable_shared_from_this<FakeTransport>
{
public:
    struct Reply
    {
        Bytes bytes;
        std::vector<size_t> chunks; // sizes; the last repeats; empty: all at once
        std::chrono::milliseconds gap{0};
    };

    FakeTransport(asio::io_context& io, const LinkTraits& link, bool direct, bool opens = true)
        : m_io(io), m_link(link), m_direct(direct), m_opens(opens)
    {}

    const LinkTraits& traits() const override { return m_link; }
    void open(TransportListener& listener) override
    {
        m_listener = &listener;
        asio::post(m_io, [self = shared_from_this()] {
            TransportListener* l = self->m_listener;
            if (l && self->m_opens)
                l->onOpened();
            else if (l) {
                self->m_listener = nullptr;
                l->onClosed(asio::error::connection_refused);
            }
        });
    }
    void write(const uint8_t* data, size_t size) override
    {
        record(data, size);
        asio::post(m_io, [self = shared_from_this()] {
            if (self->m_listener)
                self->m_listener->onWritten({});
            self->answer();
        });
    }
    bool canWriteDirect() const override { return m_direct; }
    long writeDirect(const uint8_t* data, size_t size) override
    {
        record(data, size);
        asio::post(m_io, [self = shared_from_this()] { self->answer(); });
        return long(size);
    }
    void close() override { m_listener = nullptr; }
    void resync() override { ++resyncs; }
    void discardInput() override { ++discards; }
    uint32_t rtuGapUs() const override { return 2000; }

    /// Scripted replies, one per frame written.
    void script(Reply r)
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(r));
    }
    /// Bytes from nowhere (between requests, noise) or the end of the link, on the I/O thread.
    void inject(Bytes bytes)
    {
        asio::post(m_io, [self = shared_from_this(), bytes] {
            if (self->m_listener)
                self->m_listener->onData(bytes.data(), bytes.size());
        });
    }
    void drop()
    {
        asio::post(m_io, [self = shared_from_this()] {
            TransportListener* l = self->m_listener;
            self->m_listener = nullptr;
            if (l)
                l->onClosed(asio::error::connection_reset);
        });
    }

    std::vector<Bytes> written()
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    std::vector<Clock::time_point> writeTimes()
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }
    std::atomic<int> resyncs{0};
    std::atomic<int> discards{0};

private:
    void record(const uint8_t* data, size_t size)
    {
        std::lock_guard lock(m_mutex);
        m_written.emplace_back(data, data + size);
        m_times.push_back(Clock::now());
    }
    void answer()
    {
        Reply r;
        {
            std::lock_guard lock(m_mutex);
            if (m_replies.empty())
                return; // silence
            r = std::move(m_replies.front());
            m_replies.pop_front();
        }
        size_t pos = 0;
        size_t k = 0;
        while (pos < r.bytes.size() && m_listener) {
            const size_t want =
                r.chunks.empty() ? r.bytes.size() : r.chunks[std::min(k++, r.chunks.size() - 1)];
            const size_t n = std::min(want, r.bytes.size() - pos);
            if (r.gap.count())
                std::this_thread::sleep_for(r.gap); // the I/O thread stalls: a slow line
            m_listener->onData(r.bytes.data() + pos, n);
            pos += n;
        }
    }

    asio::io_context& m_io;
    const LinkTraits& m_link;
    bool m_direct;
    bool m_opens;
    TransportListener* m_listener = nullptr;
    std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<Bytes> m_written;
    std::vector<Clock::time_point> m_times;
};

Bytes rtu(Bytes frame)
{
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

template <typename Pred> bool waitUntil(Pred p)
{
    const auto until = Clock::now() + 2s;
    while (!p()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Param
{
    const LinkTraits* link;
    bool direct;
};

class ConnectionTest : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        engine.setPoster(&Recorder::poster);
        engine.setPollDelay(0);
        window = Recorder::instance().newWindow();
        transport = std::make_shared<FakeTransport>(engine.io(), *GetParam().link, GetParam().direct);
        ConnectionConfig config;
        config.protocol = MB_PROTOCOL_RTU;
        config.timeoutMs = 200;
        config.window = window;
        connection = std::make_shared<Connection>(engine, engine.newHandle(), transport, config);
        connection->setCallback(&Recorder::callback);
        asio::post(engine.io(), [c = connection] { c->start(); });
        ASSERT_TRUE(peersWait([this] { return connection->isUp(); }));
    }
    void TearDown() override
    {
        connection->markClosed();
        asio::post(engine.io(), [c = connection] { c->teardown(); });
    }

    template <typename Pred> static bool peersWait(Pred p) { return waitUntil(p); }

    bool isTcp() const { return GetParam().link->mbapFraming; }

    // The answer PDU wrapped for the transport's framing (RTU, or MBAP with the last transaction id).
    Bytes wrap(const Bytes& slaveAndPdu, uint16_t tid)
    {
        if (!isTcp())
            return rtu(slaveAndPdu);
        Bytes f{uint8_t(tid >> 8), uint8_t(tid), 0, 0, 0, uint8_t(slaveAndPdu.size())};
        f.insert(f.end(), slaveAndPdu.begin(), slaveAndPdu.end());
        return f;
    }

    harness::Result read(MbRequestHeader h)
    {
        harness::Result r;
        r.submit = connection->submitRead(h);
        if (r.submit == 0 &&
            Recorder::instance().waitCompletion(connection->handle(), r.completion, 3000ms)) {
            r.words.assign(MB_MAX_RESPONSE_WORDS, 0);
            r.code = connection->response(&r.header, r.words.data(), MB_MAX_RESPONSE_WORDS);
            r.traffic.assign(std::min<uint32_t>(r.completion.count, 4096), 0);
            r.traffic.resize(size_t(
                connection->debugData(r.traffic.data(), r.completion.tag, uint32_t(r.traffic.size()))));
        }
        return r;
    }

    Engine engine;
    uint64_t window = 0;
    std::shared_ptr<FakeTransport> transport;
    std::shared_ptr<Connection> connection;
};

} // namespace

TEST_P(ConnectionTest, AnswerInChunksOfAnySize)
{
    for (size_t chunk : {size_t(1), size_t(2), size_t(5), size_t(1000)}) {
        transport->script(
            {wrap({1, 3, 4, 0, 7, 0, 8}, uint16_t(transport->written().size() + 1)), {chunk}, 0ms});
        harness::Result r = read({1, 3, 8, 2});
        ASSERT_EQ(r.code, 0) << chunk;
        EXPECT_EQ(r.words[0], 7);
        EXPECT_EQ(r.words[1], 8);
        EXPECT_EQ(r.header.address, 8);
    }
    EXPECT_EQ(transport->written().back()[isTcp() ? 9 : 3], 7); // address 8 goes out as 7
}

TEST_P(ConnectionTest, NoAnswerTimesOutWithTheRequestsHeader)
{
    const auto start = Clock::now();
    harness::Result r = read({1, 4, 100, 3});
    EXPECT_EQ(r.code, MB_ERR_TIMEOUT);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(r.header.function, 4);
    EXPECT_EQ(r.header.address, 100);
    EXPECT_EQ(r.header.quantity, 3);
    EXPECT_EQ(transport->resyncs.load(), 1);
    // Back-to-back time-outs each take their own time-out.
    const auto again = Clock::now();
    EXPECT_EQ(read({1, 4, 100, 3}).code, MB_ERR_TIMEOUT);
    EXPECT_GE(Clock::now() - again, 200ms);
}

// The library's delay on a link that waits it (serial kinds), the link's own delay on any link.
TEST_P(ConnectionTest, PollDelaySeparatesRequests)
{
    engine.setPollDelay(120);
    if (!GetParam().link->waitsPollDelay)
        connection->setPollDelay(120);
    for (int i = 1; i <= 3; ++i)
        transport->script({wrap({1, 3, 2, 0, 1}, uint16_t(i)), {}, 0ms});
    Clock::time_point ends[3];
    for (auto& end : ends) {
        EXPECT_EQ(read({1, 3, 1, 1}).code, 0);
        end = Clock::now();
    }
    const auto times = transport->writeTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[1] - ends[0], 100ms);
    EXPECT_GE(times[2] - ends[1], 100ms);
}

TEST_P(ConnectionTest, StrayBytesBetweenRequestsAreIgnored)
{
    transport->inject({0x55, 0xAA, 0x01, 0x03});
    std::this_thread::sleep_for(20ms);
    transport->script({wrap({1, 3, 2, 0x12, 0x34}, 1), {3}, 0ms});
    harness::Result r = read({1, 3, 1, 1});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[0], 0x1234);
    // The traffic holds the request and its answer only.
    EXPECT_EQ(r.traffic.size(), r.completion.count);
    EXPECT_EQ(harness::trafficBytes(r.traffic, 1), wrap({1, 3, 2, 0x12, 0x34}, 1));
}

TEST_P(ConnectionTest, TrafficIsCountedButKeptBounded)
{
    // 3000 bytes that are no answer (noise; on TCP stale answers with another transaction id), then
    // nothing: a long traffic list.
    Bytes noise(3000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = isTcp() ? Bytes{0x77, 0x77, 0, 0, 0, 4, 1, 3, 1, 9}[i % 10] : uint8_t(0x40 + i % 7);
    transport->script({noise, {100}, 0ms});
    harness::Result r = read({1, 3, 1, 1});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.completion.count, (isTcp() ? 12u : 8u) + 3000u);
    EXPECT_EQ(r.traffic.size(), size_t(MB_MAX_TRAFFIC_ENTRIES));
}

TEST_P(ConnectionTest, LinkThatDropsCompletesTheRequestAndReports)
{
    connection->submitRead({1, 3, 1, 1}); // nobody answers
    std::this_thread::sleep_for(20ms);
    transport->drop();
    Completion c;
    ASSERT_TRUE(Recorder::instance().waitCompletion(connection->handle(), c));
    MbRequestHeader h;
    EXPECT_EQ(connection->response(&h, nullptr, 0),
              isTcp() ? MB_ERR_SERVER_NOT_AVAILABLE : MB_ERR_NOT_CONNECTED);
    if (isTcp()) {
        harness::Event e;
        ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
        EXPECT_EQ(e.wparam, MB_EVENT_LINK_ESTABLISHED);
        ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
        EXPECT_EQ(e.wparam, MB_EVENT_LINK_TERMINATED);
        EXPECT_EQ(e.lparam, connection->handle());
    }
    EXPECT_EQ(connection->submitRead({1, 3, 1, 1}), MB_ERR_NOT_CONNECTED);
}

TEST_P(ConnectionTest, ClosedMidRequestCallsNothingBack)
{
    transport->script({wrap({1, 3, 2, 0, 1}, 1), {1}, 5ms}); // a slow answer
    ASSERT_EQ(connection->submitRead({1, 3, 1, 1}), 0);
    std::this_thread::sleep_for(2ms);
    connection->markClosed();
    asio::post(engine.io(), [c = connection] { c->teardown(); });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Recorder::instance().pendingCompletions(connection->handle()), 0u);
    EXPECT_EQ(connection->submitRead({1, 3, 1, 1}), MB_ERR_NOT_CONNECTED);
}

TEST_P(ConnectionTest, NothingToFetchBeforeTheFirstCompletion)
{
    MbRequestHeader h{9, 9, 9, 9};
    uint16_t word = 0xBEEF;
    EXPECT_EQ(connection->response(&h, &word, 1), MB_ERR_UNINITIALIZED);
    EXPECT_EQ(h.slave, 0);
    EXPECT_EQ(h.function, 0);
    EXPECT_EQ(word, 0xBEEF); // no data words to copy
    int length = -1;
    EXPECT_EQ(connection->rawResponse(&length, nullptr, 0), MB_ERR_UNINITIALIZED);
    EXPECT_EQ(length, 0);
}

TEST_P(ConnectionTest, SecondRequestWhileBusyIsAnOverrun)
{
    ASSERT_EQ(connection->submitRead({1, 3, 1, 1}), 0);
    EXPECT_EQ(connection->submitRead({1, 3, 1, 1}), MB_ERR_OVERRUN);
    const uint16_t value = 5;
    EXPECT_EQ(connection->submitWrite({1, 6, 1, 1}, &value), MB_ERR_OVERRUN);
    const Bytes frame = rtu({1, 3, 0, 0, 0, 1});
    EXPECT_EQ(connection->submitRaw(uint16_t(frame.size()), frame.data()), MB_ERR_OVERRUN);
    Completion c;
    ASSERT_TRUE(Recorder::instance().waitCompletion(connection->handle(), c));
}

// Links without transaction ids: an answer that is not the request's (another slave's, a late one of
// another shape) is looked past, and the request's own answer behind it is taken.
TEST_P(ConnectionTest, AnswerThatDoesNotFitIsLookedPast)
{
    if (isTcp())
        GTEST_SKIP() << "transaction ids tell answers apart";
    Bytes all = rtu({2, 3, 2, 0, 7});
    const Bytes shorter = rtu({1, 3, 4, 0, 1, 0, 2}); // an answer for two registers
    all.insert(all.end(), shorter.begin(), shorter.end());
    const Bytes ours = rtu({1, 3, 2, 0, 8});
    all.insert(all.end(), ours.begin(), ours.end());
    transport->script({all, {5}, 0ms});
    harness::Result r = read({1, 3, 1, 1});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[0], 8);
    // Only answers that do not fit: the request fails with the last of them, as it arrived.
    transport->script({rtu({2, 3, 2, 0, 7}), {}, 0ms});
    r = read({1, 3, 1, 1});
    EXPECT_EQ(r.code, MB_ERR_INVALID_RESPONSE);
    EXPECT_EQ(r.header.slave, 2);
}

// After a time-out the slave may still answer; an answer that fits both the request that timed out and
// the next one is held. When another follows, the held one was the late answer; when none comes, the
// request fails rather than deliver what may be another request's data.
TEST_P(ConnectionTest, AnswerThatMayBeLateIsHeldUntilItIsClear)
{
    if (isTcp())
        GTEST_SKIP() << "transaction ids tell answers apart";
    EXPECT_EQ(read({1, 3, 1, 1}).code, MB_ERR_TIMEOUT); // no reply scripted
    Bytes both = rtu({1, 3, 2, 0, 7});
    const Bytes ours = rtu({1, 3, 2, 0, 8});
    both.insert(both.end(), ours.begin(), ours.end());
    transport->script({both, {3}, 0ms});
    harness::Result r = read({1, 3, 11, 1});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[0], 8) << "the second answer, not the late one";
    // Nothing is owed any more: an answer alone is taken.
    transport->script({rtu({1, 3, 2, 0, 9}), {}, 0ms});
    r = read({1, 3, 21, 1});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[0], 9);

    EXPECT_EQ(read({1, 3, 1, 1}).code, MB_ERR_TIMEOUT);
    transport->script({rtu({1, 3, 2, 0, 7}), {}, 0ms});
    const auto start = Clock::now();
    r = read({1, 3, 11, 1});
    EXPECT_EQ(r.code, MB_ERR_INVALID_RESPONSE) << "one answer that may be the late one: in doubt";
    EXPECT_EQ(r.header.address, 11);
    EXPECT_LT(Clock::now() - start, 1s);
    // An answer of another shape is no late answer to the request that timed out: taken at once.
    EXPECT_EQ(read({1, 3, 1, 1}).code, MB_ERR_TIMEOUT);
    transport->script({rtu({1, 3, 4, 0, 1, 0, 2}), {}, 0ms});
    r = read({1, 3, 11, 2});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[1], 2);
}

// A line without transaction ids empties its input queue before a request only where something of an
// earlier exchange may be left in it: before the first request, after a time-out, a bad frame, bytes
// behind an answer or between requests; not after an answer taken whole, the common case.
TEST_P(ConnectionTest, InputIsEmptiedOnlyWhereSomethingMayBeLeftOver)
{
    if (isTcp())
        GTEST_SKIP() << "transaction ids tell answers apart";
    const Bytes answer = rtu({1, 3, 2, 0, 1});
    Bytes trailing = answer;
    trailing.push_back(0);
    Bytes badCrc = answer;
    badCrc.back() ^= 0xFF;
    struct Step
    {
        const char* what;
        MbRequestHeader request;
        std::optional<Bytes> reply; // none: silence
        bool strayBefore;           // bytes from nowhere before the request
        int code;
        bool emptied;
    };
    const Step steps[] = {
        {"the first request", {1, 3, 1, 1}, answer, false, 0, true},
        {"after a whole answer", {1, 3, 1, 1}, trailing, false, 0, false},
        // a function 4 request, so that the answers after it cannot be taken for its late one
        {"after a byte behind the answer", {1, 4, 1, 1}, std::nullopt, false, MB_ERR_TIMEOUT, true},
        {"after a time-out", {1, 3, 1, 1}, badCrc, false, MB_ERR_CHECKSUM, true},
        {"after a bad CRC", {1, 3, 1, 1}, answer, false, 0, true},
        {"after bytes between requests", {1, 3, 1, 1}, answer, true, 0, true},
        {"after a whole answer, again", {1, 3, 1, 1}, answer, false, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.strayBefore) {
            transport->inject({0x55, 0xAA});
            std::this_thread::sleep_for(20ms);
        }
        if (step.reply)
            transport->script({*step.reply, {}, 0ms});
        const int before = transport->discards.load();
        EXPECT_EQ(read(step.request).code, step.code);
        EXPECT_EQ(transport->discards.load() - before, step.emptied ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ConnectionTest,
                         ::testing::Values(Param{&SerialTransport::kSerialLink, false},
                                           Param{&SerialTransport::kSerialLink, true},
                                           Param{&TcpTransport::kLink, false},
                                           Param{&TcpTransport::kLink, true}),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(info.param.link->mbapFraming ? "Tcp" : "Serial") +
                                    (info.param.direct ? "Direct" : "ViaIoThread");
                         });

// --- what each kind of link tells the connection ---

namespace {

// What a link of each kind must look like to the connection, written out here rather than taken from
// the tables, so that a table that goes wrong shows.
struct LinkCase
{
    const char* what;
    std::function<std::shared_ptr<Transport>(asio::io_context&)> make; // the real transport
    const LinkTraits* link;                                            // its table
    bool mbapFraming;
    uint8_t maxSlave;
    bool broadcast;
    bool upAtOnce;
    int linkLostCode;
    int openedEvent;
    int closedEvent;       // when a link that was up goes
    int failedOpenEvent;   // when the link never comes up
    const char* callState; // after a link that was up goes ("Idle": left alone)
};

// A descriptor the event loop takes, for a serial transport that is never opened.
int spareDescriptor()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    close(fds[1]);
    return fds[0];
}

MbSerialSettings eightNone(uint32_t baudRate)
{
    MbSerialSettings s{};
    s.baudRate = baudRate;
    s.wordLength = 8;
    return s;
}

const std::vector<LinkCase>& linkCases()
{
    static const std::vector<LinkCase> cases = {
        {"serial line",
         [](asio::io_context& io) {
             return std::make_shared<SerialTransport>(io, spareDescriptor(), eightNone(9600));
         },
         &SerialTransport::kSerialLink, false, 247, true, true, MB_ERR_NOT_CONNECTED, kNoEvent, kNoEvent,
         kNoEvent, "Idle"},
        {"modem call",
         [](asio::io_context& io) {
             return std::make_shared<SerialTransport>(io, spareDescriptor(), eightNone(19200),
                                                      SerialTransport::Role::ModemCall);
         },
         &SerialTransport::kModemLink, false, 247, true, false, MB_ERR_NOT_CONNECTED, MB_EVENT_CALL_CONNECTED,
         MB_EVENT_CALL_FAILED, kNoEvent, "Call dropped"},
        {"modbus/TCP",
         [](asio::io_context& io) { return std::make_shared<TcpTransport>(io, "127.0.0.1", "502", 1000); },
         &TcpTransport::kLink, true, 255, false, false, MB_ERR_SERVER_NOT_AVAILABLE,
         MB_EVENT_LINK_ESTABLISHED, MB_EVENT_LINK_TERMINATED, MB_EVENT_LINK_TERMINATED, "Idle"},
        {"Telnet",
         [](asio::io_context& io) {
             return std::make_shared<TelnetTransport>(
                 std::make_shared<TcpTransport>(io, "127.0.0.1", "23", 1000));
         },
         &TelnetTransport::kLink, false, 247, true, false, MB_ERR_SERVER_NOT_AVAILABLE,
         MB_EVENT_LINK_ESTABLISHED, MB_EVENT_LINK_TERMINATED, MB_EVENT_LINK_TERMINATED, "Idle"},
        {"serial framing over raw TCP",
         [](asio::io_context& io) {
             return std::make_shared<TcpTransport>(io, "127.0.0.1", "4001", 1000, TcpTransport::kRawLink);
         },
         &TcpTransport::kRawLink, false, 247, true, false, MB_ERR_SERVER_NOT_AVAILABLE,
         MB_EVENT_LINK_ESTABLISHED, MB_EVENT_LINK_TERMINATED, MB_EVENT_LINK_TERMINATED, "Idle"},
        {"modbus/TCP security",
         [](asio::io_context& io) {
             return std::make_shared<TlsTransport>(io, "127.0.0.1", "802", TlsFiles{}, 1000);
         },
         &TlsTransport::kLink, true, 255, false, false, MB_ERR_SERVER_NOT_AVAILABLE,
         MB_EVENT_LINK_ESTABLISHED, MB_EVENT_LINK_TERMINATED, MB_EVENT_LINK_TERMINATED, "Idle"},
    };
    return cases;
}

// Waits until everything the I/O thread had to do so far is done.
void drain(Engine& engine)
{
    std::promise<void> done;
    asio::post(engine.io(), [&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace

TEST(LinkTraits, EachTransportDescribesItsLink)
{
    asio::io_context io;
    for (const LinkCase& c : linkCases()) {
        const std::shared_ptr<Transport> transport = c.make(io);
        const LinkTraits& t = transport->traits();
        EXPECT_EQ(&t, c.link) << c.what;
        EXPECT_NE(std::string(t.name), "") << c.what;
        EXPECT_EQ(t.mbapFraming, c.mbapFraming) << c.what;
        EXPECT_EQ(t.maxSlave, c.maxSlave) << c.what;
        EXPECT_EQ(t.broadcast, c.broadcast) << c.what;
        EXPECT_EQ(t.upAtOnce, c.upAtOnce) << c.what;
        EXPECT_EQ(t.linkLostCode, c.linkLostCode) << c.what;
        EXPECT_EQ(t.openedEvent, c.openedEvent) << c.what;
        EXPECT_EQ(t.closedEvent, c.closedEvent) << c.what;
    }
}

TEST(LinkTraits, TheConnectionActsOnTheTableOfItsLink)
{
    for (const LinkCase& c : linkCases()) {
        SCOPED_TRACE(c.what);
        Engine engine;
        engine.setPoster(&Recorder::poster);
        engine.setPollDelay(0);
        engine.setCallState("Idle");
        const uint64_t window = Recorder::instance().newWindow();
        auto transport = std::make_shared<FakeTransport>(engine.io(), *c.link, false);
        ConnectionConfig config;
        config.protocol = MB_PROTOCOL_DANIELS_RTU; // 32-bit registers, where the framing is not modbus/TCP
        config.timeoutMs = 2000;
        config.window = window;
        auto connection = std::make_shared<Connection>(engine, engine.newHandle(), transport, config);
        connection->setCallback(&Recorder::callback);
        EXPECT_EQ(connection->isUp(), c.upAtOnce);
        asio::post(engine.io(), [connection] { connection->start(); });
        ASSERT_TRUE(waitUntil([&] { return connection->isUp(); }));
        drain(engine);
        harness::Event e;
        if (c.openedEvent != kNoEvent) {
            ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
            EXPECT_EQ(e.wparam, c.openedEvent);
            EXPECT_EQ(e.lparam, connection->handle());
        }
        EXPECT_EQ(Recorder::instance().pendingEvents(window), 0u);

        // The answer to the next request, in the link's framing.
        const auto answer = [&](Bytes slaveAndPdu) {
            if (!c.mbapFraming)
                return rtu(slaveAndPdu);
            const auto tid = uint16_t(transport->written().size() + 1);
            Bytes f{uint8_t(tid >> 8), uint8_t(tid), 0, 0, 0, uint8_t(slaveAndPdu.size())};
            f.insert(f.end(), slaveAndPdu.begin(), slaveAndPdu.end());
            return f;
        };
        // The completion of a request just submitted; the I/O thread is then done with its write too.
        const auto complete = [&](int submitted) {
            Completion done;
            if (submitted != MB_OK || !Recorder::instance().waitCompletion(connection->handle(), done))
                return -1;
            drain(engine);
            return connection->response(nullptr, nullptr, 0);
        };

        // Slaves: the range, and whether 0 is a broadcast (writes only, no answer) or a unit like any.
        if (c.maxSlave < 255) {
            EXPECT_EQ(connection->submitRead({uint8_t(c.maxSlave + 1), 3, 1, 1}), MB_ERR_INVALID_SLAVE);
        }
        transport->script({answer({c.maxSlave, 3, 2, 0, 1}), {}, 0ms});
        EXPECT_EQ(complete(connection->submitRead({c.maxSlave, 3, 1, 1})), MB_OK);
        const uint16_t value = 1;
        if (c.broadcast) {
            EXPECT_EQ(connection->submitRead({0, 3, 1, 1}), MB_ERR_INVALID_SLAVE);
            EXPECT_EQ(complete(connection->submitWrite({0, 6, 1, 1}, &value)), MB_OK); // nobody answers
        } else {
            transport->script({answer({0, 3, 2, 0, 1}), {}, 0ms});
            EXPECT_EQ(complete(connection->submitRead({0, 3, 1, 1})), MB_OK);
            transport->script({answer({0, 6, 0, 0, 0, 1}), {}, 0ms});
            EXPECT_EQ(complete(connection->submitWrite({0, 6, 1, 1}, &value)), MB_OK);
        }

        // Register 5001: 32 bits on the serial framings of the Daniel protocol, 16 on modbus/TCP.
        transport->script(
            {answer(c.mbapFraming ? Bytes{1, 3, 2, 0x12, 0x34} : Bytes{1, 3, 4, 0x12, 0x34, 0x56, 0x78}),
             {},
             0ms});
        ASSERT_EQ(connection->submitRead({1, 3, 5001, 1}), 0);
        Completion read;
        ASSERT_TRUE(Recorder::instance().waitCompletion(connection->handle(), read));
        uint16_t words[2] = {};
        EXPECT_EQ(connection->response(nullptr, words, 2), MB_OK);
        EXPECT_EQ(words[0], c.mbapFraming ? 0x1234 : 0x5678);

        // The link goes while a request is out.
        ASSERT_EQ(connection->submitRead({1, 3, 1, 1}), 0);
        transport->drop();
        Completion lost;
        ASSERT_TRUE(Recorder::instance().waitCompletion(connection->handle(), lost));
        EXPECT_EQ(connection->response(nullptr, nullptr, 0), c.linkLostCode);
        drain(engine);
        if (c.closedEvent != kNoEvent) {
            ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
            EXPECT_EQ(e.wparam, c.closedEvent);
            EXPECT_EQ(e.lparam, connection->handle());
        }
        EXPECT_EQ(Recorder::instance().pendingEvents(window), 0u);
        EXPECT_EQ(engine.callState(), c.callState);
        connection->markClosed();
        asio::post(engine.io(), [connection] { connection->teardown(); });
        drain(engine);
    }
}

TEST(LinkTraits, ALinkThatNeverComesUp)
{
    for (const LinkCase& c : linkCases()) {
        if (c.upAtOnce)
            continue; // open before the connect call returns: it cannot fail later
        SCOPED_TRACE(c.what);
        Engine engine;
        engine.setPoster(&Recorder::poster);
        engine.setCallState("Idle");
        const uint64_t window = Recorder::instance().newWindow();
        auto transport = std::make_shared<FakeTransport>(engine.io(), *c.link, false, false);
        ConnectionConfig config;
        config.window = window;
        auto connection = std::make_shared<Connection>(engine, engine.newHandle(), transport, config);
        asio::post(engine.io(), [connection] { connection->start(); });
        ASSERT_TRUE(waitUntil([&] { return connection->isDown(); }));
        drain(engine);
        harness::Event e;
        if (c.failedOpenEvent != kNoEvent) {
            ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
            EXPECT_EQ(e.wparam, c.failedOpenEvent);
        }
        EXPECT_EQ(Recorder::instance().pendingEvents(window), 0u);
        EXPECT_EQ(engine.callState(), std::string("Idle"));
        EXPECT_EQ(connection->submitRead({1, 3, 1, 1}), MB_ERR_NOT_CONNECTED);
        connection->markClosed();
        asio::post(engine.io(), [connection] { connection->teardown(); });
        drain(engine);
    }
}

struct ProtocolCase
{
    const LinkTraits* link;
    int protocol;
    int code;
};

TEST(LinkTraits, TheProtocolNumberCountsOnlyWhereTheFramingIsNotModbusTcp)
{
    const std::vector<ProtocolCase> table = {
        {&SerialTransport::kSerialLink, 4, MB_ERR_INVALID_PROTOCOL},
        {&SerialTransport::kSerialLink, -1, MB_ERR_INVALID_PROTOCOL},
        {&TelnetTransport::kLink, 7, MB_ERR_INVALID_PROTOCOL},
        {&SerialTransport::kModemLink, 4, MB_ERR_INVALID_PROTOCOL},
        {&TcpTransport::kLink, 7, MB_OK},
        {&TcpTransport::kLink, -1, MB_OK},
        {&TelnetTransport::kLink, MB_PROTOCOL_DANIELS_ASCII, MB_OK},
    };
    for (const ProtocolCase& c : table) {
        SCOPED_TRACE(std::string(c.link->name) + " protocol " + std::to_string(c.protocol));
        Engine engine;
        engine.setPoster(&Recorder::poster);
        auto transport = std::make_shared<FakeTransport>(engine.io(), *c.link, false);
        ConnectionConfig config;
        config.protocol = c.protocol;
        config.timeoutMs = 50;
        config.window = Recorder::instance().newWindow();
        auto connection = std::make_shared<Connection>(engine, engine.newHandle(), transport, config);
        connection->setCallback(&Recorder::callback);
        asio::post(engine.io(), [connection] { connection->start(); });
        ASSERT_TRUE(waitUntil([&] { return connection->isUp(); }));
        EXPECT_EQ(connection->submitRead({1, 3, 1, 1}), c.code);
        if (c.code == MB_OK) {
            Completion done; // nobody answers: the time-out
            ASSERT_TRUE(Recorder::instance().waitCompletion(connection->handle(), done));
        } else {
            const uint16_t value = 1;
            const Bytes frame = rtu({1, 3, 0, 0, 0, 1});
            EXPECT_EQ(connection->submitWrite({1, 6, 1, 1}, &value), c.code);
            EXPECT_EQ(connection->submitRaw(uint16_t(frame.size()), frame.data()), c.code);
        }
        connection->markClosed();
        asio::post(engine.io(), [connection] { connection->teardown(); });
        drain(engine);
    }
}

// --- Telnet ---

TEST(TelnetCodec, NegotiationSettlesIntoBinaryWithoutLoops)
{
    TelnetCodec codec;
    Bytes out;
    codec.greeting(out);
    EXPECT_EQ(out, (Bytes{255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3}));
    // ser2net's opening: WILL SGA, WILL ECHO, DONT LINEMODE, DO BINARY, WILL BINARY, DO SGA
    const Bytes opening{255, 251, 3, 255, 251, 1, 255, 254, 34, 255, 253, 0, 255, 251, 0, 255, 253, 3};
    Bytes data;
    Bytes reply;
    codec.decode(opening.data(), opening.size(), data, reply);
    EXPECT_TRUE(data.empty());
    // Only the echo needs an answer: everything else agrees with what we asked for.
    EXPECT_EQ(reply, (Bytes{255, 254, 1}));
    EXPECT_TRUE(codec.serverBinary());
    EXPECT_TRUE(codec.clientBinary());
    // The same offers again change nothing and get no answer.
    reply.clear();
    codec.decode(opening.data(), opening.size(), data, reply);
    EXPECT_TRUE(reply.empty());
    // DO for an option we do not perform: WONT, once.
    const Bytes doTerminal{255, 253, 24, 255, 253, 24};
    codec.decode(doTerminal.data(), doTerminal.size(), data, reply);
    EXPECT_EQ(reply, (Bytes{255, 252, 24}));
}

TEST(TelnetCodec, DataSurvivesAnyChunking)
{
    // 0xFF doubled, commands and a subnegotiation in between.
    const Bytes stream{1,   255, 255, 2,   255, 241, 3,   255, 250, 24, 1,
                       255, 255, 7,   255, 240, 4,   255, 251, 3,   5};
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        TelnetCodec codec;
        Bytes data;
        Bytes reply;
        for (size_t pos = 0; pos < stream.size(); pos += chunk)
            codec.decode(stream.data() + pos, std::min(chunk, stream.size() - pos), data, reply);
        EXPECT_EQ(data, (Bytes{1, 255, 2, 3, 4, 5})) << chunk;
    }
}

TEST(TelnetCodec, EscapingAndBrokenCommands)
{
    TelnetCodec codec;
    Bytes out;
    const Bytes frame{1, 255, 13, 0};
    codec.encode(frame.data(), frame.size(), out);
    EXPECT_EQ(out, (Bytes{1, 255, 255, 13, 0, 0})); // not yet binary: a bare CR is followed by NUL
    Bytes greeting;
    codec.greeting(greeting);
    Bytes data;
    Bytes reply;
    const Bytes yes{255, 253, 0};
    codec.decode(yes.data(), yes.size(), data, reply);
    out.clear();
    codec.encode(frame.data(), frame.size(), out);
    EXPECT_EQ(out, (Bytes{1, 255, 255, 13, 0})); // binary: only 0xFF is doubled
    // A stream that stops inside a subnegotiation: reset() brings data back.
    const Bytes stalled{255, 250, 24, 1};
    codec.decode(stalled.data(), stalled.size(), data, reply);
    const Bytes later{9, 8};
    data.clear();
    codec.decode(later.data(), later.size(), data, reply);
    EXPECT_TRUE(data.empty());
    codec.reset();
    codec.decode(later.data(), later.size(), data, reply);
    EXPECT_EQ(data, (Bytes{9, 8}));
    // An endless subnegotiation is abandoned after its limit.
    Bytes endless{255, 250, 24};
    endless.resize(3 + TelnetCodec::kMaxSubnegotiation + 10, 'x');
    data.clear();
    codec.decode(endless.data(), endless.size(), data, reply);
    EXPECT_LE(data.size(), 10u);
}
