#include "script/DocumentScriptLink.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/FakeLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptClock.h"
#include "script/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <map>

namespace {

class ManualClock : public CScriptClock
{
public:
    QTime timeOfDay() const override { return QTime(12, 0, 0); }
    void startTimer(int id, int ms) override { timers[id] = ms; }
    void stopTimer(int id) override { timers.erase(id); }
    bool trigger(int id)
    {
        if (timers.erase(id) == 0)
            return false;
        fire(id);
        return true;
    }
    std::map<int, int> timers;
};

// A script runner on a scan document whose connection runs on a scripted library: requests go through
// the document and the queue, answers come back through the completion entry and its update hint.
class ScriptDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CConnectionSettings settings;
        settings.name = QStringLiteral("line");
        settings.protocol = MB_PROTOCOL_RTU;
        connection = list.add(settings, 100);
        doc.setConnectionName(QStringLiteral("line"));
    }
    void TearDown() override { runner.reset(); }

    CScriptRunner& load(const QByteArray& text)
    {
        data = text;
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
        runner = std::make_unique<CScriptRunner>(buffer, link, clock);
        link.setRunner(runner.get());
        runner->setFraming(link.rtuFraming(), link.tcp());
        runner->setConnectionName(QStringLiteral("line"));
        QObject::connect(runner.get(), &CScriptRunner::resultRecorded,
                         [this](const CScriptStepResult& r) { results.push_back(r); });
        runner->start();
        return *runner;
    }

    // The library completes the outstanding raw frame with `frame`.
    void complete(const std::vector<quint8>& frame, int result = 0)
    {
        FakeLibrary::Answer a;
        a.result = result;
        a.frame = frame;
        library.answers.push_back(a);
        connection->requestDone(0, 5000);
    }

    FakeLibrary library;
    CConnectionList list{library};
    CConnect* connection = nullptr;
    CDocumentHost host{&list};
    CQuorvel64Doc doc{host};
    CDocumentScriptLink link{doc};
    ManualClock clock;
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<CScriptRunner> runner;
    std::vector<CScriptStepResult> results;
};

TEST_F(ScriptDocumentTest, StepsTravelAsRawFramesAndAnswersComeBackThroughTheDocument)
{
    CScriptRunner& r = load("one,1,3,1,1,,\ntwo,1,3,1,1,5,\n");
    EXPECT_TRUE(link.rtuFraming());
    EXPECT_FALSE(link.tcp());
    r.step();
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent[0].op, "raw");
    EXPECT_EQ(library.sent[0].frame, (std::vector<quint8>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_TRUE(r.isWaiting());
    complete({0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].passed());
    // Script commands are transparent: they are not counted as polls.
    EXPECT_EQ(doc.pollCount(), 0);

    r.step();
    complete({0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].result, CScriptFrames::Result::UnexpectedResponse);
}

// The link goes while a step waits for its answer: the step fails at once and says so, instead of
// waiting for its time-out; the next step goes to the connection of that name when there is one again.
TEST_F(ScriptDocumentTest, StepFailsWhenTheLinkIsLostUnderIt)
{
    CScriptRunner& r = load("one,1,3,1,1,,\ntwo,1,3,1,1,,\n");
    r.step();
    ASSERT_TRUE(r.isWaiting());
    ASSERT_EQ(clock.timers.count(CScriptRunner::TimeoutTimer), 1u);
    list.closeByName(QStringLiteral("line"));
    host.loseConnection(QStringLiteral("line"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].passed());
    EXPECT_TRUE(results[0].resultText.contains(QStringLiteral("(link lost)")))
        << results[0].resultText.toStdString();
    EXPECT_FALSE(r.isWaiting());
    EXPECT_EQ(clock.timers.count(CScriptRunner::TimeoutTimer), 0u) << "no time-out is left to fire";

    // The link is made again: the next step uses it, and its answer is judged as usual.
    CConnectionSettings settings;
    settings.name = QStringLiteral("line");
    settings.protocol = MB_PROTOCOL_RTU;
    connection = list.add(settings, 101);
    host.adoptConnection(QStringLiteral("line"));
    r.step();
    ASSERT_TRUE(r.isWaiting());
    complete({0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].passed()) << results[1].resultText.toStdString();
}

TEST_F(ScriptDocumentTest, TimeOutOfTheLibraryIsAnEmptyAnswer)
{
    CScriptRunner& r = load("quiet,0,6,1,,5,R\nread,1,3,1,1,,\n");
    r.step();
    complete({}, MB_ERR_TIMEOUT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].passed());
    r.step();
    complete({}, MB_ERR_TIMEOUT);
    EXPECT_EQ(results.back().result, CScriptFrames::Result::UnexpectedResponse);
}

TEST_F(ScriptDocumentTest, RequestRefusedByTheLibraryCompletesAtOnce)
{
    CScriptRunner& r = load("one,1,3,1,1,,\n");
    library.submitResults.push_back(-1);
    r.step();
    EXPECT_FALSE(r.isWaiting());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, CScriptFrames::Result::UnexpectedResponse);
    EXPECT_FALSE(r.hasOutstandingRecords());
}

TEST_F(ScriptDocumentTest, LostConnectionRefusesTheStepAndTheLoopGoesOn)
{
    CScriptRunner& r = load("one,1,3,1,1,,\ntwo,2,3,1,1,,\nEND\n");
    list.closeByName(QStringLiteral("line"));
    EXPECT_TRUE(link.rtuFraming()); // no connection: RTU framing
    r.step();
    EXPECT_FALSE(r.isWaiting());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, CScriptFrames::Result::NotSent);
    r.startLoop(1, 0, QString());
    EXPECT_EQ(results.size(), 2u);
    ASSERT_TRUE(clock.trigger(CScriptRunner::DelayTimer));
    EXPECT_FALSE(r.isLooping()); // the end marker closed the only pass
    EXPECT_TRUE(library.sent.empty());
}

TEST_F(ScriptDocumentTest, TimedOutStepReleasesItsRecordOnlyAfterItsCompletion)
{
    CScriptRunner& r = load("one,1,3,1,1,,\ntwo,2,3,1,1,,\n");
    r.setStepTimeout(1000);
    r.step();
    ASSERT_TRUE(clock.trigger(CScriptRunner::TimeoutTimer));
    EXPECT_EQ(results.back().result, CScriptFrames::Result::UnexpectedResponse);
    EXPECT_TRUE(r.hasOutstandingRecords());
    // The next step queues behind the first, which the library still holds.
    r.step();
    EXPECT_EQ(connection->queueSize(), 2);
    complete({0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44}); // the first one's late answer: not taken
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(library.sent.size(), 2u); // the queue went on with the second
    complete({0x02, 0x03, 0x02, 0x00, 0x00, 0xFC, 0x44});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].passed());
    EXPECT_FALSE(r.hasOutstandingRecords());
}

TEST_F(ScriptDocumentTest, AsciiAndTcpFramingFromTheConnection)
{
    connection->settings().protocol = MB_PROTOCOL_ASCII;
    EXPECT_FALSE(link.rtuFraming());
    EXPECT_FALSE(link.tcp());
    connection->settings().isTcp = 1;
    EXPECT_TRUE(link.tcp());
}

TEST_F(ScriptDocumentTest, StepTimeOutFollowsTheConnectionOfTheSteps)
{
    // Twice the connection's time-out (at least 1 s) and 2 s more; a connection's time-out may be up to
    // 300 s, far beyond any fixed limit.
    const struct
    {
        qint32 connectionTimeoutMs;
        int stepTimeoutMs;
    } cases[] = {{300000, 602000}, {1500, 5000}, {1000, 4000}, {250, 4000}, {0, 4000}, {-5, 4000}};
    for (const auto& c : cases) {
        connection->settings().timeoutMs = c.connectionTimeoutMs;
        EXPECT_EQ(link.stepTimeoutFor(QStringLiteral("line")), c.stepTimeoutMs) << c.connectionTimeoutMs;
        EXPECT_EQ(CScriptRunner::stepTimeoutFor(c.connectionTimeoutMs), c.stepTimeoutMs);
    }
    EXPECT_EQ(link.stepTimeoutFor(QStringLiteral("no such")), 4000);

    // The runner waits that long for the answer of a step.
    connection->settings().timeoutMs = 300000;
    CScriptRunner& r = load("one,1,3,1,1,,\n");
    r.setStepTimeout(link.stepTimeoutFor(QStringLiteral("line")));
    r.step();
    EXPECT_EQ(clock.timers[CScriptRunner::TimeoutTimer], 602000);
}

} // namespace
