/*
 * Drives CScriptRunner through a fake clock and a fake request sink, so that timers fire and
 * answers arrive only when a test calls for them. The fixture loads a script from an in-memory
 * buffer and collects every resultRecorded signal into `results`. It answers a request by filling
 * the response of the record the sink kept and handing that record back through responseArrived.
 * runLoop stands in for the event loop by alternately answering a waiting step and firing the
 * delay timer. The tests then check which slave nodes were sent in which order, the pass and fail
 * counts, the display texts and the failure-log bytes.
 */
#include "script/ScriptRunner.h"

#include "link/ModbusMsg.h"
#include "script/ScriptClock.h"
#include "script/ScriptRequestSink.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Time and timers under the test's control.
class FakeClock : public CScriptClock
{
public:
    // A fixed time of day makes the log timestamps predictable: 14:02:17 unless a test sets `now`
    // itself.
    QTime timeOfDay() const override { return now; }
    // Starting an id that is already running overwrites its interval, so a restarted timer shows
    // the latest interval only.
    void startTimer(int id, int ms) override { timers[id] = ms; }
    void stopTimer(int id) override { timers.erase(id); }
    bool running(int id) const { return timers.count(id) != 0; }
    // Fires a running timer as the event loop would.
    bool trigger(int id)
    {
        // Returning false for a timer that is not running is what lets runLoop tell that the
        // runner has nothing scheduled.
        if (!running(id))
            return false;
        // The entry is erased before fire, so a startTimer for the same id made during fire stays
        // recorded; erasing it afterwards would drop that restart.
        timers.erase(id);
        fire(id);
        return true;
    }

    QTime now = QTime(14, 2, 17);
    std::map<int, int> timers;
};

// Keeps what the runner submits; the test answers.
class FakeSink : public CScriptRequestSink
{
public:
    // Every submitted frame is copied into `frames` first, including refused ones, so sentNodes
    // counts refused requests as well.
    bool submitScriptRequest(std::unique_ptr<CModbusMsg>& record) override
    {
        frames.push_back(
            QByteArray(reinterpret_cast<const char*>(record->rawRequest()), record->requestLength));
        // When answerAtOnce is set, the record is answered inside the submission and never kept,
        // so `records` stays empty.
        if (answerAtOnce) {
            answerAtOnce(std::move(record));
            return true;
        }
        // On refusal the record is not moved from, so it stays with the runner, and the false
        // return is what the NotSent test relies on.
        if (!accept)
            return false;
        records.push_back(std::move(record));
        return true;
    }

    // Hands the outstanding record at `index` back, as its connection does on completion.
    std::unique_ptr<CModbusMsg> take(size_t index) { return std::move(records.at(index)); }

    bool accept = true;
    // Used to complete a request before submitScriptRequest returns, the way an immediate library
    // refusal does.
    std::function<void(std::unique_ptr<CModbusMsg>)> answerAtOnce;
    std::vector<std::unique_ptr<CModbusMsg>> records; // taken, in order; empty once handed back
    std::vector<QByteArray> frames;
};

class ScriptRunnerTest : public ::testing::Test
{
protected:
    // Replaces any earlier runner and script, so one test may load several scripts in turn.
    CScriptRunner& load(const QByteArray& text)
    {
        m_runner.reset(); // the clock serves one runner at a time
        // The buffer is closed before setBuffer, so each load reads the new text from its start.
        m_buffer.close();
        m_data = text;
        m_buffer.setBuffer(&m_data);
        m_buffer.open(QIODevice::ReadOnly);
        m_runner = std::make_unique<CScriptRunner>(m_buffer, m_sink, m_clock);
        // With true the frames carry the two-byte check, as in 010300000001840A; DisplayTexts
        // shows that false gives the ASCII text frame.
        m_runner->setFraming(true, false);
        m_runner->setConnectionName(QStringLiteral("link"));
        // Connected before start, so any result the runner records from then on lands in `results`
        // in order.
        QObject::connect(m_runner.get(), &CScriptRunner::resultRecorded,
                         [this](const CScriptStepResult& r) { results.push_back(r); });
        // start shows the first entry, which is why caption and stepButtonText can be checked
        // without a step.
        m_runner->start();
        return *m_runner;
    }

    // Answers the outstanding record with `frame`.
    void answer(const QByteArray& frame)
    {
        // Always answers the newest record; an ASSERT here returns from this helper only, not from
        // the test.
        ASSERT_FALSE(m_sink.records.empty());
        std::unique_ptr<CModbusMsg> record = m_sink.take(m_sink.records.size() - 1);
        // take leaves a null pointer behind, so answering the same record twice is caught here.
        ASSERT_TRUE(record) << "answered already";
        // The caller keeps the frame within the record's response capacity, 540 bytes in these
        // tests.
        std::memcpy(record->rawResponse(), frame.constData(), static_cast<size_t>(frame.size()));
        record->responseLength = static_cast<qint32>(frame.size());
        // Zero marks a completed exchange; AnswerDuringSubmissionIsTakenOnce uses -1 with no bytes
        // for a failed one.
        record->completionCode = 0;
        m_runner->responseArrived(std::move(record));
    }
    // Answers with the expected frame of the step on display.
    void answerAsExpected() { answer(m_runner->frames().expected); }

    // Slave numbers of the requests sent so far: each test entry uses its own node.
    std::vector<int> sentNodes() const
    {
        std::vector<int> nodes;
        for (const QByteArray& f : m_sink.frames)
            nodes.push_back(static_cast<quint8>(f[0]));
        return nodes;
    }

    // Loops until the runner stops or `limit` steps were answered.
    void runLoop(int limit = 50)
    {
        // Each iteration either answers one step or fires one delay. With limit 15 on
        // threeEntries, eight answers and seven firings give eight sends: 2,3,1,2,3,1,2,3.
        for (int i = 0; i < limit && m_runner->isLooping(); ++i) {
            // When the runner is neither waiting nor has a delay running, the loop cannot go on,
            // and the failed trigger breaks out.
            if (m_runner->isWaiting())
                answerAsExpected();
            else if (!m_clock.trigger(CScriptRunner::DelayTimer))
                break;
        }
    }

    QByteArray m_data;
    QBuffer m_buffer;
    FakeClock m_clock;
    FakeSink m_sink;
    // Declared last, so the runner is destroyed before the buffer, sink and clock it was given.
    std::unique_ptr<CScriptRunner> m_runner;
    std::vector<CScriptStepResult> results;
};

// The fields are description, node, function, address and quantity; address 1 is sent as 0000, so
// addresses are one-based.
const QByteArray threeEntries("one,1,3,1,1,,\ntwo,2,3,1,1,,\nthree,3,3,1,1,,\nEND\n");

TEST_F(ScriptRunnerTest, BeginSendsTheFirstEntryAndNextTheFollowing)
{
    CScriptRunner& runner = load(threeEntries);
    EXPECT_EQ(runner.caption(), QStringLiteral("Test Script (Entry #1)"));
    EXPECT_EQ(runner.stepButtonText(), QStringLiteral("Begin"));
    EXPECT_TRUE(m_sink.records.empty());

    // Begin sends entry 1 (node 1), reading one holding register at offset 0.
    runner.step();
    EXPECT_EQ(runner.stepButtonText(), QStringLiteral("Next"));
    ASSERT_TRUE(runner.isWaiting());
    const CModbusMsg& record = *m_sink.records.back();
    EXPECT_EQ(record.kind, RequestKind::ScriptCommand);
    EXPECT_TRUE(record.transparent);
    EXPECT_EQ(record.connectionName, QStringLiteral("link"));
    // The response buffer has room for 540 bytes, more than the 512 the actual frame is cut to in
    // AnswerLongerThanTheActualFrameFails.
    EXPECT_EQ(record.responseCapacity, 540);
    EXPECT_EQ(m_sink.frames.back(), QByteArray::fromHex("010300000001840A"));

    runner.step(); // ignored while waiting
    EXPECT_EQ(m_sink.records.size(), 1u);
    answerAsExpected();
    EXPECT_FALSE(runner.isWaiting());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].passed());
    EXPECT_EQ(runner.resultText(), QStringLiteral("\r\none\r\n     TEST -- PASSED!"));

    // Four more steps send nodes 2 and 3, pass the END marker without using a step, and send 1 and
    // 2 again; five answers give five passes.
    for (int i = 0; i < 4; ++i) {
        runner.step();
        answerAsExpected();
    }
    // After the end marker "Next" goes on with the first entry.
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(runner.passed(), 5);
    EXPECT_EQ(runner.entryNumber(), 2);
}

TEST_F(ScriptRunnerTest, FirstLineCommentShowsEntryTwo)
{
    // Entry numbers are line numbers of the file, so the entry after one comment line is #2.
    CScriptRunner& runner = load("// header\none,1,3,1,1,,\n");
    EXPECT_EQ(runner.caption(), QStringLiteral("Test Script (Entry #2)"));
    EXPECT_EQ(runner.entry().description, QStringLiteral("one"));
}

TEST_F(ScriptRunnerTest, LoopOnAFreshScriptStartsAfterTheEntryOnDisplay)
{
    CScriptRunner& runner = load(threeEntries);
    // The arguments are the number of passes (0 runs until stopped), the delay in ms and the log
    // path (empty for no log).
    runner.startLoop(0, 0, QString());
    EXPECT_EQ(sentNodes(), (std::vector<int>{2}));
    EXPECT_EQ(runner.loopButtonText(), QStringLiteral("Stop"));
    EXPECT_FALSE(runner.stepEnabled());
}

TEST_F(ScriptRunnerTest, CountedLoopEndsAfterItsPasses)
{
    // After step 1, a two-pass loop sends 2 and 3 (the first pass ends at END), then 1, 2 and 3;
    // together with the earlier step that makes five passes.
    CScriptRunner& runner = load(threeEntries);
    runner.step();
    answerAsExpected();
    int finished = 0;
    QObject::connect(&runner, &CScriptRunner::loopFinished, [&finished] { ++finished; });
    runner.startLoop(2, 0, QString());
    // The loop's own labels start from zero, while passed() keeps counting across the whole run.
    EXPECT_EQ(runner.passedLabel(), QStringLiteral("Passed: 0"));
    runLoop();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_FALSE(runner.isLooping());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(runner.loopButtonText(), QStringLiteral("Loop"));
    EXPECT_TRUE(runner.stepEnabled());
    // When a counted loop finishes, its labels are cleared.
    EXPECT_EQ(runner.passedLabel(), QString());
    EXPECT_EQ(runner.failedLabel(), QString());
    EXPECT_EQ(runner.passed(), 5);
}

TEST_F(ScriptRunnerTest, EndlessLoopRunsUntilStopped)
{
    CScriptRunner& runner = load(threeEntries);
    runner.startLoop(0, 0, QString());
    runLoop(15);
    EXPECT_TRUE(runner.isLooping());
    EXPECT_EQ(sentNodes(), (std::vector<int>{2, 3, 1, 2, 3, 1, 2, 3}));
    runner.stop();
    EXPECT_FALSE(runner.isLooping());
}

TEST_F(ScriptRunnerTest, DelayIsCountedFromEachAnswer)
{
    CScriptRunner& runner = load(threeEntries);
    // A delay of 500 ms is not started when the request goes out; the next test asks whether the
    // timer runs before the answer.
    runner.startLoop(0, 500, QString());
    EXPECT_FALSE(m_clock.running(CScriptRunner::DelayTimer));
    answerAsExpected();
    ASSERT_TRUE(m_clock.running(CScriptRunner::DelayTimer));
    EXPECT_EQ(m_clock.timers[CScriptRunner::DelayTimer], 500);
    EXPECT_EQ(m_sink.records.size(), 1u); // nothing more until the delay has passed
    // Only this firing sends node 3, so the delay stands between the answer and the next request.
    m_clock.trigger(CScriptRunner::DelayTimer);
    EXPECT_EQ(sentNodes(), (std::vector<int>{2, 3}));
}

TEST_F(ScriptRunnerTest, StopWhileWaitingStillJudgesTheAnswer)
{
    CScriptRunner& runner = load(threeEntries);
    // Stopping while node 2 is outstanding still leaves the runner waiting for that answer.
    runner.startLoop(0, 0, QString());
    runner.stop();
    EXPECT_TRUE(runner.isWaiting());
    // Bytes that are not the expected frame: the result is UnexpectedResponse, and inputText shows
    // them as comma-separated hex.
    answer(QByteArray::fromHex("0203020001"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, CScriptFrames::Result::UnexpectedResponse);
    EXPECT_EQ(runner.inputText(), QStringLiteral("02,03,02,00,01"));
    // Once stopped, no delay is scheduled, so no further request follows the answer.
    EXPECT_FALSE(m_clock.running(CScriptRunner::DelayTimer));
    EXPECT_EQ(m_sink.records.size(), 1u);
}

TEST_F(ScriptRunnerTest, LoopConfirmedWhileWaitingGoesOnFromTheAnswer)
{
    CScriptRunner& runner = load(threeEntries);
    runner.step();
    // Confirming the loop while waiting sends nothing new; the one-pass loop goes on from entry
    // 1's answer with 2 and 3, and the pass ends at END.
    runner.startLoop(1, 0, QString());
    EXPECT_EQ(m_sink.records.size(), 1u);
    runLoop();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(runner.isLooping());
}

TEST_F(ScriptRunnerTest, LoopRestartedWhileWaitingCountsItsPassesAfresh)
{
    CScriptRunner& runner = load(threeEntries);
    runner.step();
    // Five answer-and-fire rounds send 2,3,1,2,3, so one pass has finished when the loop is
    // stopped while node 3 is outstanding.
    runner.startLoop(3, 0, QString());
    for (int i = 0; i < 5; ++i) {
        answerAsExpected();
        ASSERT_TRUE(m_clock.trigger(CScriptRunner::DelayTimer));
    }
    EXPECT_EQ(runner.passCount(), 1);
    runner.stop();
    // The new two-pass loop answers node 3, reaches END (pass one), then sends 1,2,3 (pass two):
    // nine sends in all.
    runner.startLoop(2, 0, QString());
    runLoop();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_FALSE(runner.isLooping());
}

TEST_F(ScriptRunnerTest, RefusedRequestFailsAtOnceAndTheLoopGoesOn)
{
    CScriptRunner& runner = load(threeEntries);
    // Each submission is refused from here on.
    m_sink.accept = false;
    runner.startLoop(0, 0, QString());
    EXPECT_FALSE(runner.isWaiting());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, CScriptFrames::Result::NotSent);
    EXPECT_EQ(runner.resultText(),
              QStringLiteral("\r\ntwo\r\n     TEST -- FAILED!\r\n     (REQUEST NOT SENT)"));
    // The delay timer still starts after a refusal, even with a 0 ms delay, so the loop goes on to
    // node 3, which fails as well.
    ASSERT_TRUE(m_clock.trigger(CScriptRunner::DelayTimer));
    EXPECT_EQ(sentNodes(), (std::vector<int>{2, 3}));
    EXPECT_EQ(runner.failed(), 2);
}

TEST_F(ScriptRunnerTest, AnswerDuringSubmissionIsTakenOnce)
{
    // A request that the library refuses at once completes before the submission returns.
    CScriptRunner& runner = load(threeEntries);
    // This runs inside submitScriptRequest, so the runner gets the answer before it learns that
    // the submission succeeded.
    m_sink.answerAtOnce = [this](std::unique_ptr<CModbusMsg> record) {
        record->responseLength = 0;
        record->completionCode = -1;
        m_runner->responseArrived(std::move(record));
    };
    runner.step();
    ASSERT_EQ(results.size(), 1u);
    // The step is judged once, on the empty answer, and the runner does not wait afterwards.
    EXPECT_EQ(results[0].result, CScriptFrames::Result::UnexpectedResponse);
    EXPECT_FALSE(runner.isWaiting());
}

TEST_F(ScriptRunnerTest, StepTimeOutIsTheWayOutOfAMissingAnswer)
{
    // The R entry expects no answer; the second entry expects a normal read.
    CScriptRunner& runner = load("quiet,1,3,1,1,,R\nread,2,3,1,1,,\n");
    // Without an answer, only this 3000 ms timeout ends the step.
    runner.setStepTimeout(3000);
    runner.step();
    ASSERT_TRUE(m_clock.running(CScriptRunner::TimeoutTimer));
    EXPECT_EQ(m_clock.timers[CScriptRunner::TimeoutTimer], 3000);
    m_clock.trigger(CScriptRunner::TimeoutTimer);
    EXPECT_FALSE(runner.isWaiting());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].passed()); // no answer expected, none came
    // The timed-out record is still held by the sink and was never handed back, so it still counts
    // as outstanding.
    EXPECT_TRUE(runner.hasOutstandingRecords());

    // Remembers the first record's slot, since answer() always uses the last one.
    const size_t late = m_sink.records.size() - 1;
    runner.step();
    m_clock.trigger(CScriptRunner::TimeoutTimer);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].result, CScriptFrames::Result::UnexpectedResponse);

    // A late answer of a timed-out step is not taken for the step on display.
    std::unique_ptr<CModbusMsg> lateRecord = m_sink.take(late);
    // An empty answer to the first, timed-out step must not be counted against the step now on
    // display.
    lateRecord->responseLength = 0;
    runner.responseArrived(std::move(lateRecord));
    EXPECT_EQ(results.size(), 2u);
    answer(QByteArray::fromHex("0203020000")); // the second one, late as well
    EXPECT_EQ(results.size(), 2u);
    // Once both late records are back, none is outstanding.
    EXPECT_FALSE(runner.hasOutstandingRecords());
}

TEST_F(ScriptRunnerTest, ParseErrorsAreRecordedAndSteppingGoesOn)
{
    // Function 10 is rejected; the blank line is skipped; "no commas" has no fields; "three" is
    // sent. So only nodes 1 and 3 go out, and two entries fail.
    CScriptRunner& runner = load("one,1,3,1,1,,\nbad,1,10,1,1,,\r\n\r\nno commas\nthree,3,3,1,1,,\n");
    runner.step();
    answerAsExpected();
    runner.step();
    EXPECT_EQ(
        runner.resultText(),
        QStringLiteral("\r\nbad\r\n     TEST -- FAILED!\r\n     (PARSING ERROR--Unsupported Function)"));
    EXPECT_FALSE(runner.isWaiting());
    // The blank line is skipped; the line after it is read.
    runner.step();
    EXPECT_EQ(results.back().reason, QStringLiteral("PARSING ERROR--No Fields in Script Entry"));
    EXPECT_EQ(results.back().entryNumber, 4);
    runner.step();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(runner.failed(), 2);
}

TEST_F(ScriptRunnerTest, CountedLoopSkipsUnparsableEntryAndEndsThePass)
{
    // The unparsable third entry ends the one-pass loop after 1 and 2: "four" is never sent, and
    // no failure is counted.
    CScriptRunner& runner = load("one,1,3,1,1,,\ntwo,2,3,1,1,,\nbad,1,10,1,1,,\nfour,4,3,1,1,,\nEND\n");
    runner.step();
    answerAsExpected();
    runner.startLoop(1, 0, QString());
    runLoop();
    // The bad entry ends the pass without a result of its own.
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(runner.isLooping());
    EXPECT_EQ(runner.failed(), 0);
}

TEST_F(ScriptRunnerTest, BlankLinesNeitherFailNorEndACountedPass)
{
    // The blank line and the whitespace-only line are skipped without a result, so two passes
    // still send 1,2,3 twice and all five answers pass.
    CScriptRunner& runner = load("one,1,3,1,1,,\r\n\r\ntwo,2,3,1,1,,\r\n   \r\nthree,3,3,1,1,,\r\nEND\r\n");
    runner.step();
    answerAsExpected();
    runner.startLoop(2, 0, QString());
    runLoop();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_FALSE(runner.isLooping());
    EXPECT_EQ(runner.failed(), 0);
    EXPECT_EQ(runner.passed(), 5);
}

TEST_F(ScriptRunnerTest, EntriesThatCannotBeEncodedFail)
{
    // A write of 300 registers cannot be encoded into a request, so nothing reaches the sink.
    CScriptRunner& runner = load("huge,1,16,1,300,,\n");
    runner.step();
    EXPECT_FALSE(runner.isWaiting());
    EXPECT_TRUE(m_sink.records.empty());
    EXPECT_EQ(results.back().reason, QStringLiteral("PARSING ERROR--Error Interpreting test entry"));
}

TEST_F(ScriptRunnerTest, BadChecksumIsSentCorrupted)
{
    // The C flag sends the frame with its last check byte changed (0A becomes 0B).
    CScriptRunner& runner = load("spoilt,1,3,1,1,,C\n");
    runner.step();
    EXPECT_EQ(m_sink.frames.back(), QByteArray::fromHex("010300000001840B"));
    EXPECT_EQ(runner.outputText(), QStringLiteral("01,03,00,00,00,01,84,0B"));
    // The empty answer passes, so this entry expects no answer.
    answer(QByteArray());
    EXPECT_TRUE(results.back().passed());
}

TEST_F(ScriptRunnerTest, AnswerLongerThanTheActualFrameFails)
{
    CScriptRunner& runner = load("long,1,3,1,1,,D\n");
    runner.step();
    // 540 bytes arrive, but the frame judged is cut to 512 bytes and does not match.
    answer(QByteArray(540, '\x01'));
    EXPECT_EQ(results.back().result, CScriptFrames::Result::UnexpectedResponse);
    EXPECT_EQ(runner.frames().actual.size(), 512);
}

TEST_F(ScriptRunnerTest, AfterEndAnswersAreIgnored)
{
    CScriptRunner& runner = load(threeEntries);
    runner.step();
    // After end, the late answer records no result, and a further step sends nothing.
    runner.end();
    answerAsExpected();
    EXPECT_TRUE(results.empty());
    runner.step();
    EXPECT_EQ(m_sink.records.size(), 1u);
}

TEST_F(ScriptRunnerTest, DisplayTexts)
{
    // Address 101 is sent as 0x0064; the expected data x00C80064 shows up in the expected answer
    // as 00,64,00,C8.
    CScriptRunner& runner = load("Read two setpoints,5,3,101,2,x00C80064,\n");
    EXPECT_EQ(runner.outputText(), QStringLiteral("05,03,00,64,00,02,84,50"));
    EXPECT_EQ(runner.expectedString(), QStringLiteral("05,03,04,00,64,00,C8,FF,BA"));
    // With 2 the bytes show in decimal: 0x64 reads 100 and the check bytes 84,50 read 132,80.
    runner.setHexDisplay(DisplayFormat::showsBytesInHex(2));
    EXPECT_EQ(runner.outputText(), QStringLiteral("5,3,0,100,0,2,132,80"));
    EXPECT_TRUE(DisplayFormat::showsBytesInHex(1));
    EXPECT_FALSE(DisplayFormat::showsBytesInHex(7));

    // ASCII framing shows the frame text.
    load("a,1,3,1,1,,\n").setFraming(false, false);
    m_runner->start();
    EXPECT_EQ(m_runner->outputText(), QStringLiteral(":010300000001FB\r\n"));
}

class ScriptLogTest : public ScriptRunnerTest
{
protected:
    QByteArray readLog(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

TEST_F(ScriptLogTest, FailureRecordByteForByte)
{
    CScriptRunner& runner = load("Read two setpoints,5,3,101,2,x00C80064,\n");
    const QString path = dir.filePath(QStringLiteral("errors.txt"));
    runner.step();
    answerAsExpected();
    // startLoop returns whether the log file could be opened.
    ASSERT_TRUE(runner.startLoop(0, 0, path));
    answer(QByteArray::fromHex("050304006400C93E7A")); // 201 instead of 200
    runner.stop();
    // A record is a timestamp, the description, the verdict and reason, the entry fields and three
    // buffers, with CRLF line ends and a bare "\n" after it.
    const QByteArray expected = "14:02:17\r\n"
                                "Read two setpoints\r\n"
                                "     TEST -- FAILED!\r\n"
                                "     (UNEXPECTED RESPONSE)\r\n"
                                "Script Entry: Node = 5   Function = 3  Address = 101   Quantity = 2\r\n"
                                "Control Code = \r\n"
                                "Command Data = \r\n"
                                "Expected Data = x00C80064\r\n"
                                "Output Buffer = 05,03,00,64,00,02,84,50\r\n"
                                "Expected Rcv Buffer = 05,03,04,00,64,00,C8,FF,BA\r\n"
                                "  Actual Rcv Buffer = 05,03,04,00,64,00,C9,3E,7A\r\n\n";
    EXPECT_EQ(readLog(path), expected);
}

TEST_F(ScriptLogTest, RecordsOfOtherFunctionsAndParseErrors)
{
    // The loopback entry (function 8, subfunction 4) expects exception 02, as its Control Code E02
    // and Expected Data show in the log.
    CScriptRunner& runner = load("Loop,7,8,4,,9,2\nbad,1,10,1,1,,\n");
    m_clock.now = QTime(9, 5, 3);
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(runner.startLoop(0, 0, path));  // starts after the entry on display: the bad one
    m_clock.trigger(CScriptRunner::DelayTimer); // then the loopback entry
    // The empty answer fails, since an exception response was expected.
    answer(QByteArray());
    runner.stop();
    const QByteArray expected = "09:05:03\r\n"
                                "bad\r\n"
                                "     TEST -- FAILED!\r\n"
                                "     (PARSING ERROR--Unsupported Function)\r\n"
                                "Script Entry: Node = 1   Function = 10  Address = 0   \r\n"
                                "Control Code = \r\n"
                                "Command Data = \r\n"
                                "Expected Data = \r\n"
                                "Output Buffer = \r\n"
                                "Expected Rcv Buffer = \r\n"
                                "  Actual Rcv Buffer = \r\n\n"
                                "09:05:03\r\n"
                                "Loop\r\n"
                                "     TEST -- FAILED!\r\n"
                                "     (UNEXPECTED RESPONSE)\r\n"
                                "Script Entry: Node = 7   Function = 8  SubFunction = 4   \r\n"
                                "Control Code = E02\r\n"
                                "Command Data = \r\n"
                                "Expected Data = Exception 02 Response\r\n"
                                "Output Buffer = 07,08,00,04,00,00,A1,AC\r\n"
                                "Expected Rcv Buffer = 07,88,02,27,C0\r\n"
                                "  Actual Rcv Buffer = \r\n\n";
    EXPECT_EQ(readLog(path), expected);
}

TEST_F(ScriptLogTest, PassedEntriesAreNotLoggedAndTheSamePathKeepsAppending)
{
    CScriptRunner& runner = load(threeEntries);
    const QString first = dir.filePath(QStringLiteral("a.txt"));
    const QString second = dir.filePath(QStringLiteral("b.txt"));
    runner.startLoop(0, 0, first);
    // Passing entries write nothing, so the file exists but stays empty.
    answerAsExpected(); // passes: nothing logged
    runner.stop();
    EXPECT_EQ(readLog(first), QByteArray());

    runner.startLoop(0, 0, first);
    answer(QByteArray());
    runner.stop();
    runner.startLoop(0, 0, first); // the same path: still open, appended to
    answer(QByteArray());
    runner.stop();
    EXPECT_EQ(readLog(first).count("TEST -- FAILED!"), 2);

    {
        QFile f(second);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\n");
    }
    runner.startLoop(0, 0, second); // another path: created anew
    answer(QByteArray());
    runner.stop();
    const QByteArray log = readLog(second);
    EXPECT_FALSE(log.contains("old contents"));
    EXPECT_EQ(log.count("TEST -- FAILED!"), 1);

    // Without a path the log is closed: nothing more is written.
    runner.startLoop(0, 0, QString());
    answer(QByteArray());
    runner.stop();
    EXPECT_EQ(readLog(second), log);
    // A path in a folder that does not exist cannot be opened, and startLoop reports it with
    // false.
    EXPECT_FALSE(runner.startLoop(0, 0, dir.filePath(QStringLiteral("no/such/dir/x.txt"))));
}

TEST_F(ScriptRunnerTest, HeadlessRunsFromTheFirstEntryAndEndsAtTheEndOfTheFile)
{
    // The fixture's load cannot be used here, because it calls start before setHeadless.
    m_data.clear();
    // Built by hand here: headless mode has to be set before the first read.
    m_data = "one,1,3,1,1,,\r\n\r\ntwo,2,3,1,1,,\r\n";
    m_buffer.setBuffer(&m_data);
    m_buffer.open(QIODevice::ReadOnly);
    m_runner = std::make_unique<CScriptRunner>(m_buffer, m_sink, m_clock);
    QObject::connect(m_runner.get(), &CScriptRunner::resultRecorded,
                     [this](const CScriptStepResult& r) { results.push_back(r); });
    m_runner->setHeadless(true);
    m_runner->start();
    // runFromStart begins at entry 1 rather than after the entry on display, and the end of the
    // file ends each pass even without an END marker.
    m_runner->runFromStart(2, 0, QString());
    runLoop();
    EXPECT_FALSE(m_runner->isLooping());
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 1, 2}));
    // The blank line is skipped: no result of its own, and the pass goes on after it.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1].entryNumber, 3);
    EXPECT_EQ(m_runner->passed(), 4);
    EXPECT_EQ(m_runner->failed(), 0);
}

TEST_F(ScriptRunnerTest, HeadlessRunOfAScriptWithoutEntriesEnds)
{
    // The texts are empty, comment-only, END-only, comment plus END, one over-long line, and a
    // no-answer entry before an over-long line.
    const QByteArray overlong = "a,1,3,1,1,," + QByteArray(2000, 'x') + "\n";
    for (const QByteArray& text : {QByteArray(), QByteArray("// nothing\n"), QByteArray("END\n"),
                                   QByteArray("// c\nEND\n"), overlong, "b,1,3,1,1,,R\n" + overlong}) {
        SCOPED_TRACE(text.left(40).toStdString());
        results.clear();
        // The sink is shared by every round, so what it kept is cleared before the next runner
        // starts.
        m_sink.records.clear();
        m_sink.frames.clear();
        // The runner is destroyed before the buffer it reads from is closed and refilled.
        m_runner.reset();
        m_buffer.close();
        m_data = text;
        m_buffer.setBuffer(&m_data);
        m_buffer.open(QIODevice::ReadOnly);
        m_runner = std::make_unique<CScriptRunner>(m_buffer, m_sink, m_clock);
        QObject::connect(m_runner.get(), &CScriptRunner::resultRecorded,
                         [this](const CScriptStepResult& r) { results.push_back(r); });
        m_runner->setHeadless(true);
        m_runner->start();
        m_runner->runFromStart(3, 0, QString());
        runLoop(100);
        EXPECT_FALSE(m_runner->isLooping());
        // Each round must end within 100 iterations, with at most three requests and between one
        // and eight results.
        EXPECT_LE(m_sink.records.size(), 3u);
        EXPECT_GE(results.size(), 1u);
        EXPECT_LE(results.size(), 8u);
    }
}

} // namespace

// A failure record that cannot be written (a full disk) is reported once, with the path and the reason;
// the log is closed, so later failures are not reported again.
TEST_F(ScriptRunnerTest, ALogThatCannotBeWrittenIsReportedOnce)
{
    // Writes to /dev/full fail for lack of space, so the failure path of the log runs for real.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    CScriptRunner& runner = load(threeEntries);
    QStringList reports;
    QObject::connect(&runner, &CScriptRunner::logFailed, [&reports](const QString& m) { reports << m; });
    // Opening /dev/full succeeds; only the writes fail.
    ASSERT_TRUE(runner.startLoop(2, 0, QStringLiteral("/dev/full")));
    for (int i = 0; i < 6 && runner.isLooping(); ++i) {
        if (runner.isWaiting())
            answer(QByteArray::fromHex("0183024130")); // never the expected answer
        else if (!m_clock.trigger(CScriptRunner::DelayTimer))
            break;
    }
    // Several failures, but a single report: after the first failed write the log is no longer
    // written.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("/dev/full: "))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("space"))) << reports[0].toStdString();
}
