/*
 * Drives the Test Script dialog and its session against a FakeLibrary, with a manual clock whose
 * timers fire only when the test triggers them. The fixture gives a scan window's document an RTU
 * connection named line. Each test opens a CScriptSession on a script file and a CScriptDialog on
 * it, then plays the library's answers by hand through complete, so every send and answer happens
 * at a known point. The tests cover the dialog from Begin through stepping and looping to End,
 * stopping with an answer outstanding, answers after End, and appending or truncating the failure
 * log. They also cover CScriptSession::run pausing the scan cycle and storing loop settings, its
 * file and connection choices, and the loop control dialog's enabling and range checks.
 */
#include "script/ScriptDialog.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/FakeLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"
#include "script/LoopControlDialog.h"
#include "script/ScriptClock.h"
#include "script/ScriptSession.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>

namespace {

class ManualClock : public CScriptClock
{
public:
    // A fixed time of day makes the log record's time stamp known: 09:30:05.
    QTime timeOfDay() const override { return QTime(9, 30, 5); }
    // Starting a timer only records its interval; nothing fires until trigger.
    void startTimer(int id, int ms) override { timers[id] = ms; }
    void stopTimer(int id) override { timers.erase(id); }
    // Fires a pending timer once and drops it. It returns false when no timer with that id is
    // pending, which lets a test show that no pause was scheduled.
    bool trigger(int id)
    {
        if (timers.erase(id) == 0)
            return false;
        fire(id);
        return true;
    }
    std::map<int, int> timers;
};

// The leading comment makes "one" the second line and so Entry #2. The blank line must be passed
// over inside a loop, and function 8 shows the address box as SubFunc.
const QByteArray kScript = "// three steps\r\n"
                           "one,1,3,1,1,,\r\n"
                           "two,2,6,5,,7,\r\n"
                           "\r\n"
                           "three,3,8,0,,x55AA,\r\n"
                           "END\r\n";

// A scan window's document on a connection of a scripted library, and a Test Script dialog on it.
class ScriptDialogTest : public ::testing::Test
{
protected:
    ScriptDialogTest()
    {
        CConnectionSettings settings;
        settings.name = QStringLiteral("line");
        settings.protocol = MB_PROTOCOL_RTU;
        settings.timeoutMs = 1000;
        // The connection is added straight to the list rather than through a dialog, and the
        // document is bound to it by name.
        connection = list.add(settings, 100);
        doc.setConnectionName(QStringLiteral("line"));
        doc.setDisplayFormat(DisplayFormat::Hex); // frames shown as hexadecimal byte lists
    }

    QString writeScript(const QByteArray& text, const QString& name = QStringLiteral("steps.csv"))
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    // Each call builds a fresh session and dialog on a new copy of the script. A loop prompt is
    // accepted only when loopAnswer is set, after it has edited the model. Every recorded result
    // is collected for the tests.
    CScriptDialog& open(const QByteArray& text = kScript)
    {
        auto file = std::make_unique<QFile>(writeScript(text));
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        session = std::make_unique<CScriptSession>(doc, std::move(file), QStringLiteral("line"), settings,
                                                   prompter, &clock);
        dialog = std::make_unique<CScriptDialog>(*session, prompter);
        prompter.on<CLoopControl>([this](CLoopControl& model) {
            if (!loopAnswer)
                return false;
            loopAnswer(model);
            return true;
        });
        QObject::connect(&session->runner(), &CScriptRunner::resultRecorded,
                         [this](const CScriptStepResult& r) { results.push_back(r); });
        dialog->show();
        return *dialog;
    }

    // The library completes the outstanding raw frame with `frame`.
    void complete(const QByteArray& frame, int result = 0)
    {
        FakeLibrary::Answer a;
        a.result = result;
        a.frame.assign(frame.begin(), frame.end());
        library.answers.push_back(a);
        // The answer is queued before requestDone, so completing the outstanding request finds it.
        connection->requestDone(0, 5000);
    }
    // Answers with exactly the frame the runner expects, so the step passes.
    void answerAsExpected(const CScriptRunner& runner) { complete(runner.frames().expected); }
    void answerAsExpected() { answerAsExpected(session->runner()); }

    // Answers every step as expected and fires the pauses until the loop ends (or `limit` steps).
    void runLoop(int limit = 50)
    {
        // Each turn either answers the outstanding step or, when none is outstanding, fires the
        // pause between steps. The limit stops a loop that never ends by itself.
        for (int i = 0; i < limit && session->runner().isLooping(); ++i) {
            if (session->runner().isWaiting())
                answerAsExpected();
            else
                clock.trigger(CScriptRunner::DelayTimer);
        }
    }

    std::vector<int> sentNodes() const
    {
        std::vector<int> nodes;
        for (const auto& s : library.sent) {
            if (s.op == "raw")
                nodes.push_back(s.frame.at(0));
        }
        return nodes;
    }

    QTemporaryDir dir;
    FakeLibrary library;
    CConnectionList list{library};
    CConnect* connection = nullptr;
    CDocumentHost host{&list};
    // Declaration order matters: library, list, host and doc are built in that order, each from
    // the one before.
    CQuorvel64Doc doc{host};
    ScriptedPrompter prompter;
    ManualClock clock;
    CScriptLoopSettings settings;
    std::unique_ptr<CScriptSession> session;
    std::unique_ptr<CScriptDialog> dialog;
    // Left empty, the loop prompt is refused and no loop starts.
    std::function<void(CLoopControl&)> loopAnswer;
    std::vector<CScriptStepResult> results;
};

TEST_F(ScriptDialogTest, BeginSteppingLoopingStoppedClosed)
{
    CScriptDialog& d = open();
    // Begin: the first entry on display, nothing sent.
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Test Script (Entry #2)"));
    EXPECT_EQ(d.stepButton()->text(), QStringLiteral("Begin"));
    EXPECT_EQ(d.loopButton()->text(), QStringLiteral("Loop"));
    EXPECT_TRUE(d.stepButton()->isEnabled());
    EXPECT_EQ(d.boxText(QStringLiteral("Description")), QStringLiteral("one"));
    EXPECT_EQ(d.boxText(QStringLiteral("Node")), QStringLiteral("1"));
    EXPECT_EQ(d.boxText(QStringLiteral("Func")), QStringLiteral("3"));
    EXPECT_EQ(d.addressLabel(), QStringLiteral("Address"));
    EXPECT_EQ(d.boxText(QStringLiteral("Address")), QStringLiteral("1"));
    EXPECT_EQ(d.boxText(QStringLiteral("Quantity")), QStringLiteral("1"));
    // Address 1 goes out as 00,00, one less, followed by quantity 00,01 and the RTU CRC bytes
    // 84,0A.
    EXPECT_EQ(d.boxText(QStringLiteral("Output String")), QStringLiteral("01,03,00,00,00,01,84,0A"));
    EXPECT_EQ(d.boxText(QStringLiteral("Passed:")), QString());
    EXPECT_TRUE(library.sent.empty());

    // Stepping: Begin sends the entry on display; the button reads Next; a click while waiting does
    // nothing.
    d.stepButton()->click();
    EXPECT_EQ(d.stepButton()->text(), QStringLiteral("Next"));
    EXPECT_TRUE(session->runner().isWaiting());
    // This second click comes while the answer is outstanding, so only node 1 has been sent.
    d.stepButton()->click();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1}));
    answerAsExpected();
    // The result text is a newline, the description, a newline and the indented verdict.
    EXPECT_EQ(d.resultText(), QStringLiteral("\none\n     TEST -- PASSED!"));
    EXPECT_EQ(d.boxText(QStringLiteral("Input String")), d.boxText(QStringLiteral("Expected String")));

    d.stepButton()->click();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Test Script (Entry #3)"));
    EXPECT_EQ(d.boxText(QStringLiteral("Quantity")), QString()) << "function 6 shows no quantity";
    EXPECT_EQ(d.boxText(QStringLiteral("Data:")), QStringLiteral("7"));
    // The echo carries 00,08 where the entry wrote 7, so the step fails as an unexpected response.
    complete(QByteArray::fromHex("0206000400089c3e"));
    EXPECT_EQ(d.resultText(), QStringLiteral("\ntwo\n     TEST -- FAILED!\n     (UNEXPECTED RESPONSE)"));

    // Looping: one counted pass from the entry after the one on display; the blank line neither fails
    // nor ends the pass.
    loopAnswer = [](CLoopControl& model) {
        model.loopContinuously = false;
        model.count = QStringLiteral("1");
        QString message;
        EXPECT_TRUE(model.accept(message));
    };
    // The loop starts at "three", the entry after "two". Function 8 relabels the address box
    // SubFunc with subfunction 0, and the counters appear at zero.
    d.loopButton()->click();
    EXPECT_EQ(d.loopButton()->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(d.stepButton()->isEnabled());
    EXPECT_EQ(d.addressLabel(), QStringLiteral("SubFunc"));
    EXPECT_EQ(d.boxText(QStringLiteral("Address")), QStringLiteral("0"));
    EXPECT_EQ(d.boxText(QStringLiteral("Passed:")), QStringLiteral("Passed: 0"));
    answerAsExpected();
    EXPECT_EQ(d.boxText(QStringLiteral("Passed:")), QStringLiteral("Passed: 1"));
    EXPECT_EQ(d.boxText(QStringLiteral("Failed:")), QStringLiteral("Failed: 0"));

    // The end marker ends the one pass: stopped by itself.
    runLoop();
    EXPECT_EQ(sentNodes(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(d.loopButton()->text(), QStringLiteral("Loop"));
    EXPECT_TRUE(d.stepButton()->isEnabled());
    EXPECT_EQ(d.boxText(QStringLiteral("Passed:")), QString());
    EXPECT_EQ(session->settings().loopCount, 1);

    // Closed: End ends the runner; the dialog is gone.
    d.endButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(session->runner().isEnded());
}

TEST_F(ScriptDialogTest, StopWhileWaitingJudgesTheAnswerAndSendsNothingMore)
{
    CScriptDialog& d = open();
    loopAnswer = [](CLoopControl& model) {
        QString message;
        EXPECT_TRUE(model.accept(message)); // loop continuously, no delay
    };
    // With continuous looping and no delay, the first click sends at once and the runner waits.
    d.loopButton()->click();
    ASSERT_TRUE(session->runner().isWaiting());
    // The second click stops the loop while the answer is still out.
    d.loopButton()->click();
    EXPECT_EQ(d.loopButton()->text(), QStringLiteral("Loop"));
    EXPECT_EQ(d.boxText(QStringLiteral("Passed:")), QString());
    // The late answer is still judged and recorded, but no pause timer is started and nothing more
    // is sent.
    answerAsExpected();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(d.resultText().contains(QStringLiteral("TEST -- PASSED!")));
    EXPECT_FALSE(clock.trigger(CScriptRunner::DelayTimer));
    EXPECT_EQ(sentNodes().size(), 1u);
}

TEST_F(ScriptDialogTest, AnswerAfterEndIsIgnored)
{
    CScriptDialog& d = open();
    d.stepButton()->click();
    ASSERT_TRUE(session->runner().isWaiting());
    d.reject(); // the close box or Escape ends the dialog as End does
    EXPECT_TRUE(session->runner().isEnded());
    // An answer arriving after End is dropped: no result is recorded and no result text appears.
    answerAsExpected();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(d.resultText(), QString());

    // With the session gone the document lets such records go.
    dialog.reset();
    session.reset();
    // An empty answer for a request that no session waits on any more must complete without a
    // fatal failure.
    library.answers.push_back({});
    EXPECT_NO_FATAL_FAILURE(connection->requestDone(0, 5000));
}

TEST_F(ScriptDialogTest, LogFileIsAppendedForTheSamePathAndTruncatedForANewOne)
{
    // A single entry with no end marker, expecting x0005 at address 1.
    open("bad,1,3,1,1,x0005,\r\n");
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    {
        QFile old(second);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // second.txt starts with other contents, so its truncation can be seen.
        old.write("old contents\r\n");
    }
    auto loopWithLog = [&](const QString& path) {
        CLoopControl model = session->loopControl();
        model.logErrors = true;
        model.logPath = path;
        model.loopContinuously = true;
        QString message;
        ASSERT_TRUE(model.accept(message));
        // startLoop takes the accepted model directly, without the loop dialog.
        session->startLoop(model);
        // The slave answers 0 instead of 5, so the step fails and one record is written.
        complete(QByteArray::fromHex("0103020000b844")); // not the expected 5
        // Stopping after one answer keeps each call to exactly one record.
        session->runner().stop();
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    loopWithLog(first);
    const QByteArray record = read(first);
    // The record opens with the clock's fixed time.
    EXPECT_TRUE(
        record.startsWith("09:30:05\r\nbad\r\n     TEST -- FAILED!\r\n     (UNEXPECTED RESPONSE)\r\n"))
        << record.toStdString();
    EXPECT_TRUE(record.endsWith("  Actual Rcv Buffer = 01,03,02,00,00,B8,44\r\n\n")) << record.toStdString();
    loopWithLog(first);
    // Using the same path again puts the second record after the first.
    EXPECT_EQ(read(first), record + record) << "the same path keeps appending";
    loopWithLog(second);
    // A path other than the stored one is opened afresh, so the old contents are gone.
    EXPECT_EQ(read(second), record) << "a new path starts the file afresh";
    // The session keeps the last log path in its settings.
    EXPECT_EQ(session->settings().logPath, second);

    // A log that cannot be created is reported; the loop runs without it.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/log.txt"));
    CLoopControl model = session->loopControl();
    model.logPath = bad;
    QString message;
    ASSERT_TRUE(model.accept(message));
    session->startLoop(model);
    // The path that could not be opened is shown as the first message, and the loop still starts.
    EXPECT_EQ(prompter.messages.value(0), bad);
    EXPECT_TRUE(session->runner().isLooping());
}

TEST_F(ScriptDialogTest, RunScriptStopsPollingWhileTheDialogIsOpenAndKeepsTheLoopSettings)
{
    // A 20 ms scan rate lets the cycle poll within the short waits below.
    doc.setScanRate(20);
    CScanCycle cycle(doc);
    cycle.start();
    const QString path = writeScript(kScript);
    const auto polls = [&] {
        int n = 0;
        for (const auto& s : library.sent)
            n += s.op == "poll";
        return n;
    };
    const auto wait = [](int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    wait(60);
    // Exactly one poll is out after 60 ms, and it is answered before the script starts.
    ASSERT_EQ(polls(), 1) << "the window polls before";
    complete({}); // the poll's answer
    const int pollCount = doc.pollCount();

    // Stored settings of three loops, 250 ms between steps and a log file; the session must open
    // the loop model from these.
    CScriptLoopSettings kept{3, 250, dir.filePath(QStringLiteral("log.txt"))};
    bool shown = false;
    const auto testScript = [&](CScriptSession& s) {
        shown = true;
        EXPECT_FALSE(cycle.isRunning());
        EXPECT_EQ(s.connectionName(), QStringLiteral("line")) << "the one open connection";
        CLoopControl model = s.loopControl();
        EXPECT_FALSE(model.loopContinuously);
        EXPECT_EQ(model.count, QStringLiteral("3"));
        EXPECT_TRUE(model.delayBetweenSteps);
        EXPECT_TRUE(model.logErrors);
        // The user changes the count to 7 and clears the log check, while the delay stays.
        model.count = QStringLiteral("7");
        model.logErrors = false;
        QString message;
        ASSERT_TRUE(model.accept(message));
        s.startLoop(model);
        // Answered through the runner the hook was given, because the fixture's own session is not
        // the one run creates.
        answerAsExpected(s.runner());
        // Real time passes with the dialog open, and no scan poll may go out during it.
        wait(100);
    };
    prompter.on<CScriptSession>([&](CScriptSession& s) {
        testScript(s);
        return false; // Test Script is only closed
    });
    prompter.files = {path};
    ASSERT_TRUE(CScriptSession::run(doc, cycle, kept, prompter, &clock));
    EXPECT_TRUE(shown);
    EXPECT_EQ(polls(), 1) << "no scan poll while the dialog was open";
    EXPECT_EQ(doc.pollCount(), pollCount) << "script commands are not counted as polls";
    // On close the accepted model is written back: count 7, the kept 250 ms, and no log path since
    // the log was cleared.
    EXPECT_EQ(kept.loopCount, 7);
    EXPECT_EQ(kept.delayMs, 250);
    EXPECT_EQ(kept.logPath, QString());
    EXPECT_TRUE(cycle.isRunning());
    wait(60);
    // With the dialog gone, the cycle runs again and polls resume.
    EXPECT_GE(polls(), 2) << "polling is back";
}

TEST_F(ScriptDialogTest, RunScriptFileAndConnectionChoices)
{
    CScanCycle cycle(doc);
    CScriptLoopSettings kept;
    int dialogs = 0;
    QString chosen;
    prompter.on<CScriptSession>([&](CScriptSession& s) {
        ++dialogs;
        chosen = s.connectionName();
        s.runner().step();
        return false;
    });
    QStringList offered;
    bool select = true;
    prompter.on<CDisconnectDlg>([&](CDisconnectDlg& choice) {
        offered = choice.names;
        choice.selection = 0;
        return select;
    });

    // Cancel in the file chooser, and a file that does not open.
    EXPECT_FALSE(CScriptSession::run(doc, cycle, kept, prompter, &clock));
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    prompter.files = {missing};
    EXPECT_FALSE(CScriptSession::run(doc, cycle, kept, prompter, &clock));
    ASSERT_EQ(prompter.messages.size(), 1);
    // The message gives the path, a newline, then the reason.
    EXPECT_TRUE(prompter.messages[0].startsWith(missing + QStringLiteral("\n"))) << "the path, then why";
    prompter.files = {dir.path()};
    // A folder also fails to open as a script, and no Test Script dialog has been shown for any of
    // the three.
    EXPECT_FALSE(CScriptSession::run(doc, cycle, kept, prompter, &clock)) << "a folder";
    EXPECT_EQ(dialogs, 0);

    // Two open connections: the user picks one.
    CConnectionSettings other;
    other.name = QStringLiteral("spare");
    list.add(other, 101);
    prompter.files = {writeScript(kScript)};
    // With a second connection open, the user is asked which one to use, listed in the order the
    // connections were added.
    ASSERT_TRUE(CScriptSession::run(doc, cycle, kept, prompter, &clock));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("line"), QStringLiteral("spare")}));
    EXPECT_EQ(chosen, QStringLiteral("line"));

    // Cancel there: the steps go nowhere and fail at once.
    select = false;
    // writeScript reuses steps.csv, overwriting it with the same text.
    prompter.files = {writeScript(kScript)};
    std::vector<CScriptStepResult> seen;
    prompter.on<CScriptSession>([&](CScriptSession& s) {
        QObject::connect(&s.runner(), &CScriptRunner::resultRecorded,
                         [&](const CScriptStepResult& r) { seen.push_back(r); });
        s.runner().step();
        return false;
    });
    // run still returns true and the dialog opens; the one step taken is recorded as REQUEST NOT
    // SENT.
    ASSERT_TRUE(CScriptSession::run(doc, cycle, kept, prompter, &clock));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].reason, QStringLiteral("REQUEST NOT SENT"));
}

TEST(LoopControlDialogTest, EditsFollowTheirChecksAndOkChecksTheRanges)
{
    ScriptedPrompter prompter;
    // Every check starts off except continuous looping, so every edit and the browse button start
    // disabled.
    CLoopControl model = CLoopControl::fromSettings(0, 0, QString());
    CLoopControlDialog dialog(model, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test Loop Control"));
    EXPECT_FALSE(dialog.pathEdit()->isEnabled());
    EXPECT_FALSE(dialog.browseButton()->isEnabled());
    EXPECT_FALSE(dialog.countEdit()->isEnabled());
    EXPECT_FALSE(dialog.millisecondsEdit()->isEnabled());

    dialog.logCheck()->setChecked(true);
    dialog.continuousCheck()->setChecked(false);
    dialog.delayCheck()->setChecked(true);
    EXPECT_TRUE(dialog.pathEdit()->isEnabled());
    EXPECT_TRUE(dialog.browseButton()->isEnabled());
    EXPECT_TRUE(dialog.countEdit()->isEnabled());
    EXPECT_TRUE(dialog.millisecondsEdit()->isEnabled());

    prompter.files = {QStringLiteral("/tmp/chosen.txt")};
    // Browse puts the path the prompter returns into the path edit.
    dialog.browseButton()->click();
    EXPECT_EQ(dialog.pathEdit()->text(), QStringLiteral("/tmp/chosen.txt"));

    // An empty milliseconds edit is refused like an out-of-range one while its check is on.
    const struct
    {
        const char* count;
        const char* milliseconds;
        const char* message; // empty: accepted
    } cases[] = {
        {"101", "0", "Enter an integer between 0 and 100."},
        {"-1", "0", "Enter an integer between 0 and 100."},
        {"ten", "0", "Enter an integer between 0 and 100."},
        {"5", "5001", "Enter an integer between 0 and 5000."},
        {"5", "", "Enter an integer between 0 and 5000."},
        {"100", "5000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        prompter.messages.clear();
        // Clearing the result before each accept keeps an earlier accepted case from hiding a
        // refusal.
        dialog.setResult(-1);
        dialog.countEdit()->setText(QString::fromLatin1(c.count));
        dialog.millisecondsEdit()->setText(QString::fromLatin1(c.milliseconds));
        dialog.accept();
        if (*c.message) {
            // A refusal shows exactly one message and leaves the dialog open.
            EXPECT_EQ(prompter.messages, QStringList{QString::fromLatin1(c.message)});
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(prompter.messages.isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    // The last, accepted case writes its values into the model, along with the browsed path.
    EXPECT_EQ(model.resultLoopCount(), 100);
    EXPECT_EQ(model.resultDelayMs(), 5000);
    EXPECT_EQ(model.resultLogPath(), QStringLiteral("/tmp/chosen.txt"));
}

} // namespace
