/*
 * Tests CConnectionList and CConnect's request queue against FakeLibrary. A test submits records
 * made with new; the fake records each poll, write or raw send and answers from queues the test
 * fills. Calling requestDone plays the library's completion: the answer's header is checked
 * against the head record, its data is copied, the record goes to its owner by owner id, and the
 * next record is sent. RecordingOwner registers with the list and keeps a snapshot of each
 * completion. The cases cover duplicates, refusals at once, mismatches, reentrant submission and
 * closing, traffic fetching, owners leaving, transparent frames and completions from another
 * thread.
 */
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/EventRouter.h"
#include "link/ModbusMsg.h"
#include "link/RequestOwner.h"

#include "link/FakeLibrary.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Outcome = CConnectionList::Outcome;

// A snapshot of a completed record, taken before the owner may change or keep it. data holds the
// first 2001 words, so a test can see that word 2000 was left unset.
struct Seen
{
    qint32 code;
    RequestKind kind;
    quint8 function;
    quint16 address;
    quint16 quantity;
    std::vector<quint16> data;
    int trafficBefore; // traffic entries received before this completion
};

class RecordingOwner : public CRequestOwner
{
public:
    // Registering on construction and leaving on destruction means that destroying an owner takes
    // its queued records out of the list.
    RecordingOwner(CConnectionList& list, qint32 id) : m_list(list), m_id(id) { m_list.addOwner(this); }
    ~RecordingOwner() override { m_list.removeOwner(this); }

    qint32 ownerId() const override { return m_id; }
    // The record passes to the owner; unless keep is set, the unique_ptr frees it on return.
    void requestCompleted(std::unique_ptr<CModbusMsg> record) override
    {
        const CModbusMsg& r = *record;
        seen.push_back({r.completionCode, r.kind, r.functionCode, r.address, r.quantity,
                        std::vector<quint16>(r.data.begin(), r.data.begin() + 2001), trafficEntries});
        if (onComplete)
            onComplete(*record);
        if (keep)
            kept.push_back(std::move(record));
    }
    void trafficReceived(const quint16* entries, int count) override
    {
        // Counts every traffic entry across calls; firstTraffic holds the first entry of the
        // latest batch.
        trafficEntries += count;
        if (count > 0)
            firstTraffic = entries[0];
    }

    std::vector<Seen> seen;
    int trafficEntries = 0;
    quint16 firstTraffic = 0;
    std::function<void(CModbusMsg&)> onComplete;
    bool keep = false; // keeps the records handed back, as an issuer would
    std::vector<std::unique_ptr<CModbusMsg>> kept;

private:
    CConnectionList& m_list;
    qint32 m_id;
};

// A function-3 scan poll for owner 1 on "PLC" by default; the caller holds the pointer until it is
// submitted.
CModbusMsg* poll(quint16 address, quint16 quantity = 10, qint32 owner = 1, const char* connection = "PLC")
{
    auto* m = new CModbusMsg;
    m->connectionName = QString::fromLatin1(connection);
    m->ownerId = owner;
    m->kind = RequestKind::ScanPoll;
    m->functionCode = 3;
    m->address = address;
    m->quantity = quantity;
    return m;
}

// Submits a record made with new: the list takes it, or leaves it with the caller when it is refused.
Outcome submit(CConnectionList& list, CModbusMsg* record)
{
    std::unique_ptr<CModbusMsg> held(record);
    // submitRequest takes the unique_ptr by reference: it empties it when the list takes the
    // record and leaves it set on refusal. release then returns it without freeing, so the
    // caller's raw pointer stays its own.
    const Outcome outcome = list.submitRequest(held);
    held.release();
    return outcome;
}

// Echoes the record's slave, function, address and quantity, so requestDone takes the answer as a
// match.
FakeLibrary::Answer answerFor(const CModbusMsg& m, int result = 0, std::vector<quint16> words = {})
{
    FakeLibrary::Answer a;
    a.result = result;
    a.header = {m.slave, m.functionCode, m.address, m.quantity};
    a.words = std::move(words);
    return a;
}

class Queue : public ::testing::Test
{
protected:
    // The second argument of add is the library handle: the fixture's one connection, "PLC", uses
    // handle 100, which later shows up in closed and callbacksEnabled.
    Queue() : list(lib), owner(list, 1)
    {
        CConnectionSettings s;
        s.name = QStringLiteral("PLC");
        connection = list.add(s, 100);
    }

    FakeLibrary lib;
    CConnectionList list;
    RecordingOwner owner;
    CConnect* connection = nullptr;
};

TEST_F(Queue, SubmitOutcomes)
{
    // No connection is named "Other", so the record is refused and keeps its default code 270.
    std::unique_ptr<CModbusMsg> nowhere(poll(1, 10, 1, "Other"));
    EXPECT_EQ(list.submitRequest(nowhere), Outcome::Refused);
    EXPECT_EQ(nowhere->completionCode, 270) << "a record for no connection is left untouched";

    CModbusMsg* first = poll(1);
    // An idle connection sends the first record at once, as one poll with the record's address and
    // quantity, and becomes busy.
    EXPECT_EQ(submit(list, first), Outcome::Pending);
    ASSERT_EQ(lib.sent.size(), 1u);
    EXPECT_EQ(lib.sent[0].op, "poll");
    EXPECT_EQ(lib.sent[0].header.address, 1);
    EXPECT_EQ(lib.sent[0].header.quantity, 10);
    EXPECT_TRUE(connection->isBusy());

    // Same block, same owner and kind, other data: a duplicate of the outstanding head.
    std::unique_ptr<CModbusMsg> again(poll(1));
    again->data[0] = 99;
    EXPECT_EQ(list.submitRequest(again), Outcome::Refused);
    // A duplicate is refused with completion code 257 and stays with the caller.
    EXPECT_EQ(again->completionCode, 257);

    // Another owner or kind is not a duplicate.
    std::unique_ptr<CModbusMsg> otherOwner(poll(1, 10, 2));
    EXPECT_EQ(submit(list, otherOwner.release()), Outcome::Pending);
    CModbusMsg* otherKind = poll(1);
    otherKind->kind = RequestKind::FormItemPoll;
    EXPECT_EQ(submit(list, otherKind), Outcome::Pending);

    // Duplicate of a queued (not outstanding) record.
    std::unique_ptr<CModbusMsg> queuedAgain(poll(1, 10, 2));
    // This duplicates the queued owner-2 record, not the head, so every queued record is checked
    // for duplicates.
    EXPECT_EQ(list.submitRequest(queuedAgain), Outcome::Refused);

    EXPECT_EQ(lib.sent.size(), 1u) << "nothing more goes out while the head is outstanding";
    // The queue size counts the outstanding head as well as the two queued records.
    EXPECT_EQ(connection->queueSize(), 3);
}

TEST_F(Queue, TransparentRecordsAreNeverDuplicates)
{
    auto raw = std::make_unique<CModbusMsg>();
    raw->connectionName = QStringLiteral("PLC");
    raw->kind = RequestKind::ScriptCommand;
    raw->createRawBlock();
    raw->transparent = 1;
    raw->requestLength = 3;
    raw->rawRequest()[0] = 0x11;
    // raw2 is an exact copy, yet transparent records skip the duplicate check, so both are taken.
    auto raw2 = std::make_unique<CModbusMsg>(*raw);
    EXPECT_EQ(list.submitRequest(raw), Outcome::Pending);
    EXPECT_EQ(list.submitRequest(raw2), Outcome::Pending);
    EXPECT_FALSE(raw || raw2) << "both were taken";
    ASSERT_EQ(lib.sent.size(), 1u);
    EXPECT_EQ(lib.sent[0].op, "raw");
    // requestLength bytes of the raw request go out: the byte that was set and two zeros.
    EXPECT_EQ(lib.sent[0].frame, (std::vector<quint8>{0x11, 0, 0}));
    connection->shutdown(); // queued records are let go without completion
    EXPECT_TRUE(owner.seen.empty());
}

TEST_F(Queue, LibraryRefusingAtOnceCompletesBeforeSubmitReturns)
{
    // A nonzero result from the submitting call completes the record with that code inside
    // submitRequest, leaving the connection idle and its queue empty.
    lib.submitResults = {260};
    CModbusMsg* m = poll(1, 200);
    EXPECT_EQ(submit(list, m), Outcome::CompletedAtOnce);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].code, 260);
    EXPECT_FALSE(connection->isBusy());
    EXPECT_EQ(connection->queueSize(), 0);
}

TEST_F(Queue, RefusedHeadIsCompletedAndTheNextIsSentInTheSameCall)
{
    CModbusMsg* a = poll(1);
    CModbusMsg* b = poll(20);
    CModbusMsg* c = poll(40);
    ASSERT_EQ(submit(list, a), Outcome::Pending);
    ASSERT_EQ(submit(list, b), Outcome::Pending);
    ASSERT_EQ(submit(list, c), Outcome::Pending);

    lib.answers.push_back(answerFor(*a, 0, {5, 6}));
    // After a completes, b's send is refused with 259, so b completes within the same requestDone
    // and c goes out; the owner sees a, then b.
    lib.submitResults = {259, 0}; // b refused at once, c taken
    connection->requestDone(0, 2000);

    ASSERT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[0].address, 1);
    EXPECT_EQ(owner.seen[0].code, 0);
    EXPECT_EQ(owner.seen[0].data[0], 5);
    EXPECT_EQ(owner.seen[1].address, 20);
    EXPECT_EQ(owner.seen[1].code, 259);
    ASSERT_EQ(lib.sent.size(), 3u);
    EXPECT_EQ(lib.sent[2].header.address, 40);
    EXPECT_TRUE(connection->isBusy());
    EXPECT_EQ(connection->queueSize(), 1);
}

TEST_F(Queue, MismatchCompletesEveryQueuedRecordWith267AndGoesIdle)
{
    CModbusMsg* a = poll(1);
    CModbusMsg* b = poll(20);
    CModbusMsg* c = poll(40);
    submit(list, a);
    submit(list, b);
    submit(list, c);

    FakeLibrary::Answer wrong = answerFor(*a, 0, {1, 2, 3});
    wrong.header.quantity = 9; // differs in quantity alone
    lib.answers.push_back(wrong);
    // A mismatch completes every queued record with 267, takes no data and fetches no traffic, and
    // nothing more is sent.
    connection->requestDone(0, 10);

    ASSERT_EQ(owner.seen.size(), 3u);
    EXPECT_EQ(owner.seen[0].address, 1);
    EXPECT_EQ(owner.seen[1].address, 20);
    EXPECT_EQ(owner.seen[2].address, 40);
    for (const Seen& s : owner.seen) {
        EXPECT_EQ(s.code, 267);
        EXPECT_EQ(s.data[0], 0) << "no data is taken from a mismatching answer";
    }
    EXPECT_EQ(lib.debugCalls, 0) << "no traffic fetch on a mismatch";
    EXPECT_EQ(lib.sent.size(), 1u) << "no further submission";
    EXPECT_FALSE(connection->isBusy());
    EXPECT_EQ(connection->queueSize(), 0);
}

TEST_F(Queue, HeaderFieldsEachCauseAMismatch)
{
    const std::vector<std::function<void(MbRequestHeader&)>> changes = {
        [](MbRequestHeader& h) { h.slave = 2; },
        [](MbRequestHeader& h) { h.function = 4; },
        [](MbRequestHeader& h) { h.address = 2; },
        [](MbRequestHeader& h) { h.quantity = 11; },
    };
    for (const auto& change : changes) {
        // The mismatch of the previous round emptied the queue, so each round starts idle with one
        // record.
        owner.seen.clear();
        submit(list, poll(1));
        FakeLibrary::Answer a;
        a.header = {1, 3, 1, 10};
        change(a.header);
        lib.answers.push_back(a);
        connection->requestDone(0, 5000);
        ASSERT_EQ(owner.seen.size(), 1u);
        EXPECT_EQ(owner.seen[0].code, 267);
    }
}

TEST_F(Queue, OwnerMaySubmitAgainFromItsCompletion)
{
    int resubmits = 0;
    owner.onComplete = [&](CModbusMsg& done) {
        if (resubmits++ < 3) {
            CModbusMsg* next = poll(done.address + 1);
            EXPECT_EQ(submit(list, next), Outcome::Pending);
        }
    };
    // The first goes out; each completion submits the next, which queues behind and is sent in turn.
    submit(list, poll(1));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(lib.sent.size(), size_t(i + 1));
        const MbRequestHeader h = lib.sent.back().header;
        // The answer echoes the sent header and carries the address as its one word, so
        // seen[i].data[0] shows the order: 1, 2, 3, 4.
        lib.answers.push_back({0, h, {quint16(h.address)}, {}});
        connection->requestDone(0, 5000);
    }
    ASSERT_EQ(owner.seen.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(owner.seen[i].data[0], i + 1);
    EXPECT_FALSE(connection->isBusy());
}

TEST_F(Queue, ReentrantSubmissionWhileTheLibraryRefusesEverything)
{
    // Every submission is refused at once; the owner re-submits from its completion entry a few times.
    lib.submitResults = {261, 261, 261, 261};
    int depth = 0;
    owner.onComplete = [&](CModbusMsg& done) {
        if (depth++ < 3)
            submit(list, poll(done.address + 1));
    };
    EXPECT_EQ(submit(list, poll(1)), Outcome::CompletedAtOnce);
    ASSERT_EQ(owner.seen.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(owner.seen[i].address, i + 1);
        EXPECT_EQ(owner.seen[i].code, 261);
    }
    EXPECT_EQ(connection->queueSize(), 0);
    EXPECT_FALSE(connection->isBusy());
}

TEST_F(Queue, MismatchWithReentrantSubmissionStartsAfresh)
{
    submit(list, poll(1));
    submit(list, poll(20));
    bool again = true;
    owner.onComplete = [&](CModbusMsg&) {
        // std::exchange lets only the first of the two mismatch completions submit. Its record is
        // sent once the failure is handled, rather than completed with 267 as well.
        if (std::exchange(again, false))
            submit(list, poll(100));
    };
    FakeLibrary::Answer wrong;
    wrong.header = {9, 3, 1, 10};
    lib.answers.push_back(wrong);
    connection->requestDone(0, 10);
    ASSERT_EQ(owner.seen.size(), 2u);
    ASSERT_EQ(lib.sent.size(), 2u);
    EXPECT_EQ(lib.sent[1].header.address, 100) << "a record submitted during the failure goes out";
    EXPECT_TRUE(connection->isBusy());
}

TEST_F(Queue, ForcingOptionSendsSingleWritesAsMultiple)
{
    // With the option on, a queued function-6 write keeps 6 until it becomes the head, then goes
    // out and stays as 16; a function 5 becomes 15.
    list.setForceMultipleWrites(true);
    owner.keep = true; // the records come back to their issuer, which reads them afterwards
    auto* write = new CModbusMsg;
    write->connectionName = QStringLiteral("PLC");
    write->ownerId = 1;
    write->kind = RequestKind::ScanWrite;
    write->functionCode = 6;
    write->address = 7;
    write->quantity = 1;
    write->data[0] = 0xBEEF;

    // Queued behind an outstanding poll, so the change happens when it becomes the head.
    submit(list, poll(1));
    EXPECT_EQ(submit(list, write), Outcome::Pending);
    EXPECT_EQ(write->functionCode, 6);
    lib.answers.push_back({0, {1, 3, 1, 10}, {}, {}});
    connection->requestDone(0, 5000);
    ASSERT_EQ(lib.sent.size(), 2u);
    EXPECT_EQ(lib.sent[1].op, "write");
    EXPECT_EQ(lib.sent[1].header.function, 16);
    EXPECT_EQ(lib.sent[1].words, (std::vector<quint16>{0xBEEF}));
    EXPECT_EQ(write->functionCode, 16);

    auto* coil = new CModbusMsg(*write);
    coil->functionCode = 5;
    // The answer echoes the write's header after its change to 16. The connection is then idle, so
    // the coil goes out at once, as 15.
    lib.answers.push_back({0, {1, 16, 7, 1}, {}, {}});
    connection->requestDone(0, 5000);
    submit(list, coil);
    EXPECT_EQ(lib.sent.back().header.function, 15);
    // The coil is still outstanding; shutdown lets it go without a completion.
    connection->shutdown();
}

TEST_F(Queue, ReadsAndWritesGoThroughTheirCalls)
{
    const std::vector<std::pair<quint8, const char*>> cases = {
        {1, "poll"},  {2, "poll"},   {3, "poll"},   {4, "poll"},   {65, "poll"},  {5, "write"},
        {6, "write"}, {15, "write"}, {16, "write"}, {22, "write"}, {23, "write"},
    };
    for (const auto& [function, op] : cases) {
        // Result 300 completes each record at once, so the connection is idle again for the next
        // function.
        lib.submitResults = {300};
        CModbusMsg* m = poll(1);
        m->functionCode = function;
        submit(list, m);
        EXPECT_EQ(lib.sent.back().op, op) << int(function);
    }
}

struct CopyCase
{
    int protocol;
    quint16 address;
    quint16 quantity;
    int copied;
};

TEST(QueueCopy, DataWordsCopiedByProtocolAndRange)
{
    // Under protocol 1 quantity words are copied. Under protocols 2 and 3 at 5001, 7001 and a
    // stored 0, two words per register are copied, but at 5000 only one. Copying stops at 2000
    // words: 1500 registers at 5001 would be 3000 words, and 4000 registers under protocol 1 also
    // stop at 2000.
    const std::vector<CopyCase> cases =
        {
            {1, 5001, 10, 10}, {3, 5001, 10, 20},  {2, 5001, 10, 20},     {3, 5000, 10, 10},
            {3, 7001, 10, 20}, {1, 1, 2000, 2000}, {3, 5001, 1500, 2000}, {1, 1, 4000, 2000},
            {3, 0, 10, 20}, // a stored 0 is 65536: 32-bit registers too
        };
    for (const CopyCase& c : cases) {
        FakeLibrary lib;
        CConnectionList list(lib);
        RecordingOwner owner(list, 1);
        CConnectionSettings s;
        s.name = QStringLiteral("PLC");
        s.protocol = c.protocol;
        CConnect* connection = list.add(s, 7);
        CModbusMsg* m = poll(c.address, c.quantity);
        submit(list, m);
        lib.answers.push_back(answerFor(*m, 0, std::vector<quint16>(2000, 0xAAAA)));
        connection->requestDone(0, 5000);
        ASSERT_EQ(owner.seen.size(), 1u);
        const auto& d = owner.seen[0].data;
        const int copied = int(std::count(d.begin(), d.end(), 0xAAAA));
        EXPECT_EQ(copied, c.copied) << "protocol " << c.protocol << " address " << c.address << " quantity "
                                    << c.quantity;
        // The answer holds only 2000 words, so word 2000 of the record stays zero.
        EXPECT_EQ(d[2000], 0);
    }
}

TEST_F(Queue, TrafficIsFetchedBeforeCompletionOnlyBelow1024)
{
    CModbusMsg* a = poll(1);
    submit(list, a);
    lib.answers.push_back(answerFor(*a));
    // requestDone's second argument is the traffic count: below 1024 the entries are fetched
    // before the completion, so the owner has all 1023 by then. The fake writes the tag's low byte
    // into entry 0, so firstTraffic 7 shows the first argument was passed as the tag.
    connection->requestDone(7, 1023);
    EXPECT_EQ(lib.debugCalls, 1);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].trafficBefore, 1023);
    EXPECT_EQ(owner.firstTraffic, 7);

    submit(list, poll(1));
    lib.answers.push_back({0, {1, 3, 1, 10}, {}, {}});
    // At 1024 entries nothing is fetched, but the record still completes.
    connection->requestDone(7, 1024);
    EXPECT_EQ(lib.debugCalls, 1);
    EXPECT_EQ(owner.seen.size(), 2u);
}

TEST_F(Queue, TrafficIsFetchedEvenWithoutAnOwner)
{
    CModbusMsg* orphan = poll(1, 10, 99);
    submit(list, orphan);
    lib.answers.push_back(answerFor(*orphan));
    // Owner 99 has no RecordingOwner: traffic is still fetched, yet neither the entries nor the
    // record reach owner 1.
    connection->requestDone(0, 4);
    EXPECT_EQ(lib.debugCalls, 1);
    EXPECT_EQ(owner.trafficEntries, 0);
    EXPECT_TRUE(owner.seen.empty());
}

TEST_F(Queue, NotificationWithAnEmptyQueueIsIgnored)
{
    // With nothing queued, requestDone fetches nothing, completes nothing and sends nothing.
    connection->requestDone(0, 3);
    EXPECT_EQ(lib.debugCalls, 0);
    EXPECT_TRUE(owner.seen.empty());
    EXPECT_TRUE(lib.sent.empty());
}

TEST_F(Queue, DispatchByOwnerIdAndDisposalWithoutOwner)
{
    RecordingOwner second(list, 2);
    auto* write = new CModbusMsg;
    write->connectionName = QStringLiteral("PLC");
    write->ownerId = 77; // nobody
    write->kind = RequestKind::ScanWrite;
    write->functionCode = 6;
    write->quantity = 1;

    // All three complete at once: the poll for owner 2 reaches second with 300, and those for
    // owners 55 and 77 go to nobody.
    lib.submitResults = {300, 301, 302};
    submit(list, poll(1, 10, 2));
    // Without an owner a completed record is let go, whatever its kind (LeakSanitizer would see it).
    submit(list, poll(1, 10, 55));
    submit(list, write);
    EXPECT_TRUE(owner.seen.empty());
    ASSERT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(second.seen[0].code, 300);
}

// Records of an owner that goes (a released or closed document) leave the queue with it: the records
// of the owners that stay are sent next. The record the library works on stays until it completes.
TEST_F(Queue, AnOwnerThatGoesTakesItsQueuedRecordsAlong)
{
    auto gone = std::make_unique<RecordingOwner>(list, 2);
    // Owner 2's first record is with the library, 500 more are queued behind it, and owner 1's
    // record at 900 comes last: 502 in all.
    ASSERT_EQ(submit(list, poll(1, 10, 2)), Outcome::Pending); // with the library
    for (quint16 a = 2; a < 502; ++a)
        ASSERT_EQ(submit(list, poll(a, 10, 2)), Outcome::Pending);
    ASSERT_EQ(submit(list, poll(900, 10, 1)), Outcome::Pending);
    ASSERT_EQ(connection->queueSize(), 502);

    // Destroying owner 2 removes it from the list, and its 500 queued records go with it.
    gone.reset();
    EXPECT_EQ(connection->queueSize(), 2) << "the outstanding record and the other owner's";
    // A copy of the outstanding header, used only to build a matching answer. That record no
    // longer has an owner, so owner 1 sees nothing.
    const std::unique_ptr<CModbusMsg> outstanding(poll(1, 10, 2));
    lib.answers.push_back(answerFor(*outstanding));
    connection->requestDone(0, 0);
    ASSERT_EQ(lib.sent.size(), 2u);
    EXPECT_EQ(lib.sent.back().header.address, 900) << "the remaining owner's record goes next";
    EXPECT_TRUE(owner.seen.empty());

    // An idle connection (a link still being made) lets every record of the owner go.
    CConnectionSettings s;
    s.name = QStringLiteral("held");
    CConnect* held = list.add(s, 101);
    // The held connection (handle 101) sends nothing, so both records wait in its queue; owner 3
    // leaving removes its one record.
    held->holdUntilUsable();
    auto waiting = std::make_unique<RecordingOwner>(list, 3);
    ASSERT_EQ(submit(list, poll(1, 10, 3, "held")), Outcome::Pending);
    ASSERT_EQ(submit(list, poll(2, 10, 1, "held")), Outcome::Pending);
    waiting.reset();
    EXPECT_EQ(held->queueSize(), 1);
}

TEST_F(Queue, TransparentAnswerLandsInTheRawArea)
{
    owner.keep = true;
    auto* raw = new CModbusMsg;
    raw->connectionName = QStringLiteral("PLC");
    raw->ownerId = 1;
    raw->kind = RequestKind::UserCommand;
    raw->createRawBlock();
    raw->transparent = 1;
    raw->requestLength = 8;
    raw->responseCapacity = 540;
    const quint8 frame[] = {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87};
    std::copy(std::begin(frame), std::end(frame), raw->rawRequest());
    // A copy made before submitting, with its own raw block.
    auto* tooLong = new CModbusMsg(*raw);
    ASSERT_EQ(submit(list, raw), Outcome::Pending);
    EXPECT_EQ(lib.sent[0].frame, std::vector<quint8>(std::begin(frame), std::end(frame)));

    FakeLibrary::Answer a;
    a.frame = {0x11, 0x03, 0x02, 0x00, 0x2A, 0xAB, 0xCD};
    lib.answers.push_back(a);
    // The frame comes through transparentResponse into the raw response area, with its length of 7
    // and no header check.
    connection->requestDone(0, 15);
    ASSERT_EQ(owner.kept.size(), 1u);
    EXPECT_EQ(owner.kept[0].get(), raw) << "the issuer gets its own record back";
    EXPECT_EQ(raw->completionCode, 0);
    EXPECT_EQ(raw->responseLength, 7);
    EXPECT_EQ(raw->rawResponse()[4], 0x2A);

    tooLong->requestLength = 541; // more than the raw area holds: refused, never read past it
    EXPECT_EQ(submit(list, tooLong), Outcome::CompletedAtOnce);
    ASSERT_EQ(owner.kept.size(), 2u);
    // The refused record still reaches its owner, completed with MB_ERR_INVALID_LENGTH.
    EXPECT_EQ(owner.kept[1]->completionCode, MB_ERR_INVALID_LENGTH);
}

TEST_F(Queue, ClosingDropsTheQueueWithoutCompletions)
{
    auto* write = new CModbusMsg;
    write->connectionName = QStringLiteral("PLC");
    write->ownerId = 1;
    write->kind = RequestKind::ScanWrite;
    write->functionCode = 16;
    submit(list, poll(1));
    submit(list, poll(2));
    submit(list, write);
    // Every queued record is let go without a completion (LeakSanitizer checks that none is lost).
    EXPECT_TRUE(list.closeByName(QStringLiteral("PLC")));
    EXPECT_EQ(lib.closed, (std::vector<MbHandle>{100}));
    EXPECT_TRUE(owner.seen.empty());
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.closeByName(QStringLiteral("PLC")));
}

TEST_F(Queue, ClosedFromInsideItsOwnCompletion)
{
    submit(list, poll(1));
    submit(list, poll(2));
    // Closing inside the completion stops the second record from going out. The deferred deletes
    // posted by the close are run before the fixture ends.
    owner.onComplete = [&](CModbusMsg&) { list.closeByName(QStringLiteral("PLC")); };
    lib.answers.push_back({0, {1, 3, 1, 10}, {}, {}});
    connection->requestDone(0, 5000);
    EXPECT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(lib.sent.size(), 1u) << "nothing is sent on a closed link";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Queue, ClosingByNameTakesTheFirstOfTwo)
{
    CConnectionSettings s;
    s.name = QStringLiteral("PLC");
    // A second "PLC" on handle 200: closeByName closes the first one added (handle 100), and find
    // then returns this one.
    CConnect* second = list.add(s, 200);
    EXPECT_TRUE(list.closeByName(QStringLiteral("PLC")));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.find(QStringLiteral("PLC")), second);
    EXPECT_TRUE(list.isOpen(QStringLiteral("PLC")));
    // After invalidateHandle the connection no longer counts as open, and closeAll does not close
    // its handle.
    second->invalidateHandle();
    EXPECT_FALSE(list.isOpen(QStringLiteral("PLC")));
    list.closeAll();
    EXPECT_EQ(lib.closed, (std::vector<MbHandle>{100})) << "a handle of -1 is not closed again";
}

TEST_F(Queue, CompletionCallbackPostsToTheConnection)
{
    // Registers the library callback for handle 100.
    connection->enableCompletions();
    ASSERT_EQ(lib.callbacksEnabled, (std::vector<MbHandle>{100}));
    CModbusMsg* a = poll(1);
    submit(list, a);
    lib.answers.push_back(answerFor(*a, 0, {42}));

    // A callback on another thread only posts to the connection; the completion runs here, on
    // sendPostedEvents.
    std::thread io([&] { lib.callback(100, 0, 5000); });
    io.join();
    EXPECT_TRUE(owner.seen.empty()) << "nothing happens off the GUI thread";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].data[0], 42);
}

TEST(QueueRace, CallbacksWhileConnectionsOpenAndClose)
{
    FakeLibrary lib;
    CConnectionList list(lib);
    RecordingOwner owner(list, 1);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};

    // The I/O thread keeps reporting completions for handles 1..4 while the GUI thread opens and
    // closes connections with those handles.
    std::thread io([&] {
        // Callbacks keep arriving for handles 1 to 4 while connections with those handles are
        // added and closed. The test passes if the loop ends without a crash and no connection is
        // left.
        while (!stop) {
            for (MbHandle h = 1; h <= 4; ++h)
                CEventRouter::completionCallback(h, 0, 5000);
            ++calls;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        CConnectionSettings s;
        s.name = QStringLiteral("C%1").arg(round % 4);
        CConnect* c = list.add(s, 1 + round % 4);
        c->enableCompletions();
        submit(list, poll(1, 10, 1, s.name.toLatin1().constData()));
        // The first processEvents delivers completions posted while the connection is open, the
        // second those posted around its close.
        QCoreApplication::processEvents();
        list.closeByName(s.name);
        QCoreApplication::processEvents();
    }
    stop = true;
    io.join();
    QCoreApplication::processEvents();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(list.count(), 0);
}

} // namespace
