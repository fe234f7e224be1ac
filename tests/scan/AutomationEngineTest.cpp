/*
 * Exercises the automation engine that a scan document owns. Clients create poll requests by
 * Modicon reference or by raw fields, get 16-bit handles back, queue writes against those handles
 * and read values out. Each start step sends the queued writes first and then each poll request
 * once, with one request outstanding at a time. The fixture chains FakeLibrary, CConnectionList,
 * CDocumentHost and CQuorvel64Doc, and answerLast plays the slave for whatever was sent last. The
 * tests cover handle numbering, reference decoding, result codes, frame contents, cycle order, and
 * requests or connections that go away while a request is outstanding.
 */
#include "scan/AutomationEngine.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/AutomationTimer.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

// Each test builds its own library, list, host and document, so no request, handle or queue
// carries over from one test to the next.
class AutomationEngineTest : public ::testing::Test
{
protected:
    // The connection "line" is registered and adopted before the document exists, and the document
    // then gets its new-document setup; every send in these tests goes over that connection.
    AutomationEngineTest()
    {
        line = open(QStringLiteral("line"));
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->onNewDocument(QStringLiteral("Quorvel1"));
    }

    // Gives each connection a distinct handle by post-incrementing the library's counter, then has
    // the host adopt it as it would a live connection; tests also call this to bring "line" back
    // after losing it.
    CConnect* open(const QString& name)
    {
        CConnectionSettings settings;
        settings.name = name;
        CConnect* c = list.add(settings, library.nextHandle++);
        host.adoptConnection(name);
        return c;
    }

    // Looks the engine up among the document's workers on every call, so it is only valid while
    // `doc` still holds a document.
    CAutomationEngine& engine() { return doc->workers().get<CAutomationEngine>(); }

    // The slave answers the request the library was given last, with these words.
    void answerLast(int result = 0, std::vector<quint16> words = {})
    {
        // An ASSERT inside a void helper only leaves the helper; the calling test goes on running.
        ASSERT_FALSE(library.sent.empty());
        // Reusing the header of the last sent request makes the answer match that request;
        // `result` is its completion code: 0, a Completion value, or a slave exception number such
        // as 2.
        library.answers.push_back({result, library.sent.back().header, std::move(words), {}});
        // Completing the request hands the answer to the engine, which may submit its next request
        // inside this call, so `library.sent` can grow here.
        line->requestDone(0, MB_MAX_TRAFFIC_ENTRIES);
    }

    // What went to the library, as "op function@address×quantity".
    std::vector<std::string> sentSummary() const
    {
        // For example, a read of two holding registers created at reference 40001 shows as "poll
        // 3@1x2".
        std::vector<std::string> out;
        for (const FakeLibrary::Sent& s : library.sent)
            out.push_back(s.op + " " + std::to_string(s.header.function) + "@" +
                          std::to_string(s.header.address) + "x" + std::to_string(s.header.quantity));
        return out;
    }

    // Declaration order is construction order: the list needs the library and the host needs the
    // list, and they are destroyed in reverse; `doc` is a unique_ptr so a test can destroy it
    // early.
    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CConnect* line = nullptr;
    std::unique_ptr<CQuorvel64Doc> doc;
};

TEST_F(AutomationEngineTest, HandlesCountFromOneAndReadsWaitForTheFirstAnswer)
{
    // Handles start at 1 and each create takes the next one, even for an identical request.
    EXPECT_EQ(engine().createPollRequest(1, 40001, 10), 1);
    EXPECT_EQ(engine().createPollRequest(1, 40001, 10), 2);
    qint16 value = -1;
    // Before any answer has arrived a read returns 270 and sets the value to 0; handle 3 was never
    // given out, so its read gives 256.
    EXPECT_EQ(engine().readValue(1, 0, value), 270);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(engine().readValue(3, 0, value), 256);
}

TEST_F(AutomationEngineTest, HandlesWrapAfter65535AndPassOverLivingRequests)
{
    // Handles are shared by polls and writes: each write takes one too.
    for (int expected = 1; expected <= 65535; ++expected) {
        // 65535 create-and-delete rounds run the counter through every non-zero 16-bit value;
        // comparing through a qint16 cast checks the handle the way a client sees it.
        const qint16 h = engine().createPollRequest(1, 1, 1);
        ASSERT_EQ(h, static_cast<qint16>(expected));
        ASSERT_EQ(engine().deletePollRequest(h), 0);
    }
    const qint16 kept = engine().createPollRequest(1, 40001, 4);
    EXPECT_EQ(kept, 1) << "after 65535 the next handle is 1 again";

    // A client sees handles above 32767 as negative numbers, and they find their requests.
    for (int expected = 2; expected <= 40000; ++expected)
        ASSERT_EQ(engine().deletePollRequest(engine().createPollRequest(1, 1, 1)), 0);
    const qint16 high = engine().createPollRequest(7, 40001, 4);
    // 40001 as a qint16 is 40001 - 65536 = -25535, and that negative handle still finds the
    // request with slave 7.
    EXPECT_EQ(high, static_cast<qint16>(40001));
    EXPECT_LT(high, 0);
    ASSERT_NE(engine().pollRequest(high), nullptr);
    EXPECT_EQ(engine().pollRequest(high)->slave, 7);
    EXPECT_EQ(engine().deletePollRequest(high), 0);

    // This runs the counter up to 65535 again, so the next create wraps onto 1, which `kept` still
    // holds.
    for (int expected = 40002; expected <= 65535; ++expected)
        ASSERT_EQ(engine().deletePollRequest(engine().createPollRequest(1, 1, 1)), 0);
    // Handle 1 still belongs to `kept`: the count passes over it rather than hand it out twice.
    EXPECT_EQ(engine().createPollRequest(1, 1, 1), 2);
    // This confirms that `kept` still has its own request and was not replaced by the new one.
    EXPECT_EQ(engine().pollRequest(kept)->quantity, 4);
}

TEST_F(AutomationEngineTest, ModiconReferences)
{
    // Each case pairs a reference with the expected function code and address; the point type is
    // compared directly with the request's function code.
    struct Case
    {
        qint32 reference;
        int pointType; // 0: refused
        quint16 address;
    };
    // Each range maps to a point type with the address taken from its base: 0 to 9999 coils, 10000
    // to 19999 input status, 30000s input registers, 40000s holding registers, so 40001 gives 1
    // and 10000 gives 0. The 20000s and 50000 or more are refused, and -1 lands on coil 65535,
    // which is -1 in 16 bits.
    const Case cases[] = {
        {-1, PointType::CoilStatus, 65535},
        {0, PointType::CoilStatus, 0},
        {1, PointType::CoilStatus, 1},
        {9999, PointType::CoilStatus, 9999},
        {10000, PointType::InputStatus, 0},
        {10001, PointType::InputStatus, 1},
        {19999, PointType::InputStatus, 9999},
        {20000, 0, 0},
        {29999, 0, 0},
        {30001, PointType::InputRegister, 1},
        {40000, PointType::HoldingRegister, 0},
        {40001, PointType::HoldingRegister, 1},
        {49999, PointType::HoldingRegister, 9999},
        {50000, 0, 0},
        {100000, 0, 0},
    };
    for (const Case& c : cases) {
        const qint16 h = engine().createPollRequest(3, c.reference, 2);
        // A refused reference yields handle 0, which is never a valid handle.
        if (c.pointType == 0) {
            EXPECT_EQ(h, 0) << c.reference;
            continue;
        }
        ASSERT_NE(h, 0) << c.reference;
        const CModbusMsg* poll = engine().pollRequest(h);
        EXPECT_EQ(poll->functionCode, c.pointType) << c.reference;
        EXPECT_EQ(poll->address, c.address) << c.reference;
        EXPECT_EQ(poll->slave, 3);
        EXPECT_EQ(poll->quantity, 2);
        EXPECT_EQ(poll->kind, RequestKind::AutomationRequest);
        EXPECT_EQ(poll->ownerId, doc->ownerId());
    }
}

TEST_F(AutomationEngineTest, CreateRefusals)
{
    // Reference 25000 lies in the refused 20000s, and quantities above 2000 or below 0 are
    // refused; none of these leaves a request behind.
    EXPECT_EQ(engine().createPollRequest(1, 25000, 10), 0);
    EXPECT_EQ(engine().createPollRequest(1, 40001, 2001), 0);
    EXPECT_EQ(engine().createPollRequest(1, 40001, -1), 0);
    EXPECT_EQ(engine().pollRequestCount(), 0);
    // The slave of CreatePollRequest is not range-checked: its low 8 bits count.
    const qint16 h = engine().createPollRequest(300, 40001, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(engine().pollRequest(h)->slave, 300 & 0xFF);

    // createPollRequest2 takes slave, function code, address and quantity directly: slave 248 is
    // refused but -1 becomes 255, any function code such as 65 passes, and address -2 becomes
    // 65534.
    EXPECT_EQ(engine().createPollRequest2(248, 3, 1, 1), 0);
    EXPECT_EQ(engine().createPollRequest2(1, 3, 1, 2001), 0);
    EXPECT_EQ(engine().createPollRequest2(1, 3, 1, -5), 0);
    const qint16 any = engine().createPollRequest2(-1, 65, -2, 2000);
    ASSERT_NE(any, 0);
    const CModbusMsg* poll = engine().pollRequest(any);
    EXPECT_EQ(poll->slave, 255);
    EXPECT_EQ(poll->functionCode, 65);
    EXPECT_EQ(poll->address, 65534);
    EXPECT_EQ(poll->quantity, 2000);
}

TEST_F(AutomationEngineTest, ResultCodesOfReadsWritesModifyAndDelete)
{
    const qint16 holding = engine().createPollRequest(1, 40001, 10);
    const qint16 input = engine().createPollRequest(1, 30001, 10);
    const qint16 coils = engine().createPollRequest(1, 1, 10);
    const qint16 inputs = engine().createPollRequest(1, 10001, 10);
    qint16 value = 0;
    float f = 0;
    struct Case
    {
        const char* call;
        qint16 result;
        qint16 expected;
    };
    // The table's calls run in array order as it is built. Read codes: 256 for an unknown handle
    // or a float read on bit points; 258 for an index out of range, where a two-word float also
    // needs index + 1 below the length; 270 means no answer yet. Write codes: 268 for read-only or
    // bit points given a float. Modify codes: 259 for slave, 260 for length, 258 for reference.
    const Case cases[] = {
        {"ReadValue unknown", engine().readValue(99, 0, value), 256},
        {"ReadValue index = length", engine().readValue(holding, 10, value), 258},
        {"ReadValue index < 0", engine().readValue(holding, -1, value), 258},
        {"ReadValue last index", engine().readValue(holding, 9, value), 270},
        {"ReadFloat coils", engine().readFloat(coils, 0, f), 256},
        {"ReadWSFloat inputs", engine().readWSFloat(inputs, 0, f), 256},
        {"ReadFloat unknown", engine().readFloat(99, 0, f), 256},
        {"ReadFloat index + 1 = length", engine().readFloat(holding, 9, f), 258},
        {"ReadWSFloat index < 0", engine().readWSFloat(input, -1, f), 258},
        {"ReadFloat input registers", engine().readFloat(input, 8, f), 270},
        {"WriteValue unknown", engine().writeValue(99, 0, 1), 256},
        {"WriteValue index = length", engine().writeValue(holding, 10, 1), 258},
        {"WriteValue input registers", engine().writeValue(input, 0, 1), 268},
        {"WriteValue inputs", engine().writeValue(inputs, 0, 1), 268},
        {"WriteFloat unknown", engine().writeFloat(99, 0, 1), 256},
        {"WriteFloat index + 1 = length", engine().writeFloat(holding, 9, 1), 258},
        {"WriteFloat coils", engine().writeFloat(coils, 0, 1), 268},
        {"WriteWSFloat input registers", engine().writeWSFloat(input, 0, 1), 268},
        {"Modify unknown", engine().modifyPollRequest(99, 1, 40001, 1), 256},
        {"Modify slave 248", engine().modifyPollRequest(holding, 248, 40001, 1), 259},
        {"Modify length 2001", engine().modifyPollRequest(holding, 1, 40001, 2001), 260},
        {"Modify length < 0", engine().modifyPollRequest(holding, 1, 40001, -1), 260},
        {"Modify reference 25000", engine().modifyPollRequest(holding, 1, 25000, 1), 258},
        {"Modify reference 50000", engine().modifyPollRequest(holding, 1, 50000, 1), 258},
        {"Delete unknown", engine().deletePollRequest(99), 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_EQ(engine().queuedWriteCount(), 0) << "refused writes queue nothing";
    EXPECT_EQ(engine().pollRequest(holding)->quantity, 10) << "refused modifications change nothing";
}

TEST_F(AutomationEngineTest, WritesQueueTheRightFrames)
{
    const qint16 holding = engine().createPollRequest(4, 40001, 10);
    const qint16 coils = engine().createPollRequest(4, 101, 10);
    // Worked frames: index 4 of the holding registers at address 1 gives function 6 at address 5
    // with -2 as 0xFFFE, and index 9 of coils at reference 101 gives function 5 at address 110.
    ASSERT_EQ(engine().writeValue(holding, 4, -2), 0);
    ASSERT_EQ(engine().writeValue(coils, 9, 1), 0);
    // 1.0f has the bits 0x3F800000; writeFloat sends the low word first (0x0000, 0x3F80), while
    // writeWSFloat at index 8 sends the high word first, at address 9.
    ASSERT_EQ(engine().writeFloat(holding, 0, 1.0f), 0);
    ASSERT_EQ(engine().writeWSFloat(holding, 8, 1.0f), 0);
    const auto& writes = engine().queuedWrites();
    ASSERT_EQ(writes.size(), 4u);
    struct Expected
    {
        quint8 function;
        quint16 address;
        quint16 quantity;
        quint16 word0;
        quint16 word1;
    };
    const Expected expected[] = {
        {6, 5, 1, 0xFFFE, 0},
        {5, 110, 1, 1, 0},
        {16, 1, 2, 0x0000, 0x3F80},
        {16, 9, 2, 0x3F80, 0x0000},
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        const CModbusMsg& w = *writes[i];
        EXPECT_EQ(w.slave, 4) << i;
        EXPECT_EQ(w.functionCode, expected[i].function) << i;
        EXPECT_EQ(w.address, expected[i].address) << i;
        EXPECT_EQ(w.quantity, expected[i].quantity) << i;
        EXPECT_EQ(w.data[0], expected[i].word0) << i;
        if (w.quantity == 2) {
            EXPECT_EQ(w.data[1], expected[i].word1) << i;
        }
        EXPECT_EQ(w.kind, RequestKind::AutomationRequest) << i;
        EXPECT_NE(w.automationHandle, 0) << i;
    }
    // Each write has a handle of its own, after the two poll requests'.
    EXPECT_EQ(writes[0]->automationHandle, 3);
    EXPECT_EQ(writes[3]->automationHandle, 6);
}

TEST_F(AutomationEngineTest, WriteQueueIsFullBeyond2000)
{
    const qint16 h = engine().createPollRequest(1, 40001, 1);
    int taken = 0;
    // The loop stops at the first refusal and counts the writes accepted before it; `taken < 5000`
    // ends it if no refusal ever comes.
    while (engine().writeValue(h, 0, static_cast<qint16>(taken)) == 0 && taken < 5000)
        ++taken;
    // Refused once more than 2000 are queued.
    EXPECT_EQ(taken, 2001);
    EXPECT_EQ(engine().writeValue(h, 0, 1), 268);
    // A write on a newly created request is also refused, so the 2001 limit applies to the whole
    // queue and not to one request.
    EXPECT_EQ(engine().writeFloat(engine().createPollRequest(1, 40001, 2), 0, 1.0f), 268);

    // The queue drains in order, one write at a time, and then takes writes again.
    engine().startStep();
    EXPECT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent[0].words, std::vector<quint16>{0});
    answerLast();
    EXPECT_EQ(library.sent.size(), 2u);
    EXPECT_EQ(library.sent[1].words, std::vector<quint16>{1});
    EXPECT_EQ(engine().writeValue(h, 0, 1), 0);
}

TEST_F(AutomationEngineTest, CycleSendsWritesFirstThenEveryPollOnce)
{
    const qint16 a = engine().createPollRequest(1, 40001, 2);
    const qint16 b = engine().createPollRequest(1, 30011, 3);
    ASSERT_EQ(engine().writeValue(a, 1, 7), 0);
    ASSERT_EQ(engine().writeFloat(a, 0, 2.0f), 0);

    engine().startStep();
    EXPECT_TRUE(engine().isBusy());
    engine().startStep(); // one request outstanding at a time
    EXPECT_EQ(sentSummary(), std::vector<std::string>{"write 6@2x1"});
    // The three answers go in turn to the write of 7 at index 1, to the float write, and to poll
    // `a`, which gets two words.
    answerLast();
    answerLast();
    answerLast(0, {0x1111, 0x2222});
    EXPECT_TRUE(engine().isBusy());
    answerLast(0, {1, 2, 3});
    EXPECT_FALSE(engine().isBusy()) << "the cycle ends with the last poll request";
    EXPECT_EQ(sentSummary(),
              (std::vector<std::string>{"write 6@2x1", "write 16@1x2", "poll 3@1x2", "poll 4@11x3"}));
    EXPECT_EQ(library.sent[1].words, (std::vector<quint16>{0x0000, 0x4000}));

    qint16 value = 0;
    EXPECT_EQ(engine().readValue(a, 1, value), 0);
    EXPECT_EQ(value, 0x2222);
    EXPECT_EQ(engine().readValue(b, 2, value), 0);
    EXPECT_EQ(value, 3);
    // Both writes and both polls count toward the document's poll and response counts, giving 4
    // each.
    EXPECT_EQ(doc->pollCount(), 4);
    EXPECT_EQ(doc->responseCount(), 4);

    // The next cycle starts at the next tick, with the first poll request.
    engine().startStep();
    EXPECT_EQ(sentSummary().back(), "poll 3@1x2");
}

TEST_F(AutomationEngineTest, FloatsInBothRegisterOrders)
{
    const qint16 h = engine().createPollRequest(1, 40001, 2);
    engine().startStep();
    // 12.5f is 0x41480000; readWSFloat takes the first word as the high half.
    answerLast(0, {0x4148, 0x0000});
    float f = 0;
    EXPECT_EQ(engine().readWSFloat(h, 0, f), 0);
    EXPECT_EQ(f, 12.5f);
    EXPECT_EQ(engine().readFloat(h, 0, f), 0);
    // readFloat takes the first word as the low half, giving bits 0x00004148, which is a subnormal
    // value.
    EXPECT_EQ(std::bit_cast<quint32>(f), 0x00004148u);
    EXPECT_EQ(std::fpclassify(f), FP_SUBNORMAL);
}

TEST_F(AutomationEngineTest, FailedAnswersReachTheReadsWithTheLastData)
{
    const qint16 h = engine().createPollRequest(1, 40001, 1);
    engine().startStep();
    answerLast(0, {42});
    engine().startStep();
    // A timeout keeps the last data (42) and makes reads return 263; a slave exception reaches
    // reads as its own number.
    answerLast(Completion::Timeout);
    qint16 value = 0;
    EXPECT_EQ(engine().readValue(h, 0, value), 263);
    EXPECT_EQ(value, 42);
    engine().startStep();
    answerLast(2); // exception 02 from the slave
    EXPECT_EQ(engine().readValue(h, 0, value), 2);
}

TEST_F(AutomationEngineTest, RequestDeletedWhileItsReadIsOutstanding)
{
    const qint16 a = engine().createPollRequest(1, 40001, 1);
    engine().createPollRequest(1, 40101, 1);
    engine().startStep();
    // Deleting is accepted even while the request's read is outstanding.
    ASSERT_EQ(engine().deletePollRequest(a), 0);
    answerLast(0, {5});
    // The answer is discarded and the start step runs: the request now first is polled at once.
    EXPECT_EQ(sentSummary(), (std::vector<std::string>{"poll 3@1x1", "poll 3@101x1"}));
    EXPECT_TRUE(engine().isBusy());
    answerLast(0, {6});
    EXPECT_FALSE(engine().isBusy());
}

TEST_F(AutomationEngineTest, RequestModifiedWhileItsReadIsOutstanding)
{
    const qint16 a = engine().createPollRequest(1, 40001, 1);
    const qint16 b = engine().createPollRequest(1, 40101, 1);
    engine().startStep();
    // The request now asks slave 2 for reference 40051 while the read for its old settings is
    // still out.
    ASSERT_EQ(engine().modifyPollRequest(a, 2, 40051, 1), 0);
    answerLast(0, {5});
    qint16 value = -1;
    // The read still gives 270 and value 0, as for a request that has had no answer.
    EXPECT_EQ(engine().readValue(a, 0, value), 270) << "the old answer is not taken";
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sentSummary().back(), "poll 3@101x1") << "the cycle goes on with the next request";
    answerLast(0, {6});
    EXPECT_EQ(engine().readValue(b, 0, value), 0);
    engine().startStep();
    EXPECT_EQ(library.sent.back().header.slave, 2);
    // The modified request is polled from the next cycle on, at slave 2 and address 51.
    EXPECT_EQ(sentSummary().back(), "poll 3@51x1");
}

TEST_F(AutomationEngineTest, ConnectionLostWithRequestsInFlight)
{
    std::vector<qint16> dropped;
    // The handler receives the handle of each write the engine drops; handle 1 is the poll
    // request, so the writes are 2 and 3.
    engine().setWriteDroppedHandler([&dropped](qint16 handle) { dropped.push_back(handle); });
    const qint16 h = engine().createPollRequest(1, 40001, 1);
    ASSERT_EQ(engine().writeValue(h, 0, 9), 0);
    ASSERT_EQ(engine().writeValue(h, 0, 10), 0);
    engine().startStep();
    ASSERT_TRUE(engine().isBusy());

    // Closing the connection drops its queue without completing anything: losing the connection is
    // what lets the engine go.
    list.closeByName(QStringLiteral("line"));
    host.loseConnection(QStringLiteral("line"));
    EXPECT_FALSE(engine().isBusy());
    // The in-flight write is reported as soon as the connection is lost, while the still-queued
    // write waits for the next start step.
    EXPECT_EQ(dropped, std::vector<qint16>{2}) << "the write that was out";
    engine().startStep();
    EXPECT_EQ(engine().queuedWriteCount(), 0) << "queued writes are dropped";
    EXPECT_EQ(dropped, (std::vector<qint16>{2, 3})) << "and the client hears of each";
    qint16 value = 0;
    // After the connection is lost, reads return 266.
    EXPECT_EQ(engine().readValue(h, 0, value), 266);

    // Its connection again, and the engine polls at the next tick.
    line = open(QStringLiteral("line"));
    // The document still names "line", so reopening a connection with that name is all the engine
    // needs.
    EXPECT_EQ(doc->connectionName(), QStringLiteral("line"));
    const size_t before = library.sent.size();
    engine().startStep();
    ASSERT_EQ(library.sent.size(), before + 1);
    EXPECT_EQ(sentSummary().back(), "poll 3@1x1");
    answerLast(0, {77});
    EXPECT_EQ(engine().readValue(h, 0, value), 0);
    EXPECT_EQ(value, 77);
}

TEST_F(AutomationEngineTest, ADisconnectOfAnotherConnectionKeepsTheEngineBusy)
{
    open(QStringLiteral("other"));
    engine().createPollRequest(1, 40001, 1);
    engine().startStep();
    list.closeByName(QStringLiteral("other"));
    host.loseConnection(QStringLiteral("other"));
    // Every document is marked as not connected, yet the engine stays busy because its own request
    // is still outstanding on "line".
    host.markAllNotConnected(); // Disconnect marks every document
    EXPECT_TRUE(engine().isBusy()) << "its own request is still out on its open connection";
    answerLast(0, {1});
    EXPECT_FALSE(engine().isBusy());
}

TEST_F(AutomationEngineTest, LibraryRefusingEveryRequestAtOnceEndsTheCycleWithoutRecursion)
{
    // A long list whose every request the library refuses within the submit call.
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        ASSERT_NE(engine().createPollRequest(1, 40001 + (i % 9000), 1), 0);
    const qint16 h = engine().createPollRequest(1, 40001, 1);
    // One NotConnected submit result for each send: the write, the 3000 polls and `h`'s poll, so
    // that every submit fails at once and nothing stays outstanding.
    for (int i = 0; i < count + 2; ++i)
        library.submitResults.push_back(Completion::NotConnected);
    ASSERT_EQ(engine().writeValue(h, 0, 1), 0);
    // Each start step runs through a bounded number of them; the next goes on where it stopped.
    engine().startStep();
    EXPECT_FALSE(engine().isBusy());
    EXPECT_EQ(library.sent.size(), size_t(CAutomationEngine::MaxAtOncePerStep));
    // This is a ceiling division: the number of steps needed to get through count + 2 sends at
    // MaxAtOncePerStep each; the first step has already run.
    const int steps =
        (count + 2 + CAutomationEngine::MaxAtOncePerStep - 1) / CAutomationEngine::MaxAtOncePerStep;
    for (int step = 1; step < steps; ++step) {
        const size_t before = library.sent.size();
        engine().startStep();
        EXPECT_FALSE(engine().isBusy());
        EXPECT_LE(library.sent.size() - before, size_t(CAutomationEngine::MaxAtOncePerStep));
    }
    EXPECT_EQ(library.sent.size(), size_t(count + 2)) << "the write, then every poll request once";
    std::vector<int> addresses;
    // Index 0 is the write, so the addresses are collected from index 1; since count is below
    // 9000, poll i has address 1 + i, and `h` is the last one sent.
    for (size_t i = 1; i < library.sent.size(); ++i)
        addresses.push_back(library.sent[i].header.address);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(addresses[size_t(i)], 1 + (i % 9000)) << "in order, none twice, none left out: " << i;
    qint16 value = 0;
    EXPECT_EQ(engine().readValue(h, 0, value), 266);
    EXPECT_EQ(engine().queuedWriteCount(), 0);
}

TEST_F(AutomationEngineTest, WithoutAConnectionPollsShowNotConnectedAndWritesAreDropped)
{
    // The document now names a connection that does not exist in the list.
    doc->setConnectionName(QStringLiteral("nowhere"));
    std::vector<qint16> dropped;
    engine().setWriteDroppedHandler([&dropped](qint16 handle) { dropped.push_back(handle); });
    const qint16 h = engine().createPollRequest(1, 40001, 1);
    ASSERT_EQ(engine().writeValue(h, 0, 1), 0) << "the result code stays as it is";
    ASSERT_EQ(engine().writeFloat(h, -1, 1.0f), 258);
    ASSERT_EQ(engine().writeValue(h, 0, 2), 0);
    EXPECT_TRUE(dropped.empty()) << "nothing is dropped before the tick";
    engine().startStep();
    EXPECT_TRUE(library.sent.empty());
    EXPECT_EQ(engine().queuedWriteCount(), 0);
    // At the tick nothing is sent, and both accepted writes, handles 2 and 3, are dropped and
    // reported.
    EXPECT_EQ(dropped, (std::vector<qint16>{2, 3}));
    qint16 value = 0;
    EXPECT_EQ(engine().readValue(h, 0, value), 266);
    EXPECT_FALSE(engine().isBusy());
}

TEST_F(AutomationEngineTest, DocumentGoingWithARequestOutstanding)
{
    engine().createPollRequest(1, 40001, 1);
    engine().startStep();
    // Destroying the document while its poll is still outstanding.
    doc.reset();
    answerLast(0, {1}); // the record finds no owner and is let go
    // After the answer the list reports no owner for 1.
    EXPECT_EQ(list.findOwner(1), nullptr);
}

TEST(AutomationTimer, ScanRateBoundsAndTicksEveryDocument)
{
    FakeLibrary library;
    CConnectionList list(library);
    CDocumentHost host(&list);
    CConnectionSettings settings;
    settings.name = QStringLiteral("line");
    list.add(settings, library.nextHandle++);
    CQuorvel64Doc first(host);
    CQuorvel64Doc second(host);
    first.onNewDocument(QStringLiteral("A"));
    second.onNewDocument(QStringLiteral("B"));

    CAutomationTimer timer(host);
    struct Case
    {
        int ms;
        int result;
    };
    // Cases run in order and each builds on the period left by the one before: 20 and 49 leave the
    // period as it was (1000 at first, then 200); 10001 and -1 give 10000, which is also the
    // period they follow.
    const Case cases[] = {{20, 1000},     {200, 200},     {49, 200},  {50, 50},
                          {10000, 10000}, {10001, 10000}, {-1, 10000}};
    for (const Case& c : cases) {
        EXPECT_EQ(timer.setScanRate(c.ms), c.result) << c.ms;
        EXPECT_EQ(timer.period(), c.result) << c.ms;
    }

    first.workers().get<CAutomationEngine>().createPollRequest(1, 40001, 1);
    second.workers().get<CAutomationEngine>().createPollRequest(2, 40001, 1);
    // A single tick starts the engines of both documents, and both go busy on the shared
    // connection.
    timer.tick();
    ASSERT_EQ(library.sent.size(), 1u) << "both documents share one connection; its queue holds the second";
    EXPECT_TRUE(first.workers().get<CAutomationEngine>().isBusy());
    EXPECT_TRUE(second.workers().get<CAutomationEngine>().isBusy());
    EXPECT_EQ(list.find(QStringLiteral("line"))->queueSize(), 2);
}

} // namespace
