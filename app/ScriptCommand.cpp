/*
 * Runs a script file without a window against one connection. After the command line, the script
 * file and the log path are checked, the connection is opened, and a CScriptRunner is driven
 * through a scratch document and its script link inside the Qt event loop. Each recorded step is
 * printed as PASSED or FAILED and added to a JUnit report, while a signal, a lost link or a failed
 * log stops the run. The connections are then closed, a summary is printed, the JUnit file is
 * written if asked for, and the exit code is chosen in that order of precedence.
 */
#include "app/ScriptCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "display/TerminalText.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/RegularFile.h"
#include "link/StatusText.h"
#include "scan/Quorvel64Doc.h"
#include "script/DocumentScriptLink.h"
#include "script/ScriptJunitReport.h"
#include "script/ScriptOptions.h"
#include "script/ScriptRunner.h"
#include "script/SystemScriptClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A run that a signal stopped ends with 128 plus the signal's number, as a shell reports a command that a
// signal ended.
constexpr int Interrupted = 128;

void fail(const QString& message)
{
    commandError("script", message);
}

// One line of the terminal's report; what the script and the slave put into it is escaped.
void print(const QString& line)
{
    std::fputs(TerminalText::escaped(line).toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Frames of a failed step, for the JUnit report.
QString failureDetail(const CScriptRunner& runner)
{
    // Reads the runner's current entry and buffers, so it describes the failed step only when
    // called while that step is current, as in the resultRecorded handler.
    const CScriptEntry& e = runner.entry();
    return QStringLiteral(
               "Node = %1   Function = %2\nControl Code = %3\nCommand Data = %4\nExpected Data = %5\n"
               "Output Buffer = %6\nExpected Rcv Buffer = %7\nActual Rcv Buffer = %8\n")
        .arg(e.node)
        .arg(e.functionCode)
        .arg(e.controlCodeText(), e.commandText(), e.expectedText(), runner.outputText().trimmed(),
             runner.expectedString().trimmed(), runner.inputText().trimmed());
}

} // namespace

int runScriptCommand(int argc, char* argv[])
{
    CScriptOptions options;
    if (const std::optional<int> done = readCommandLine("script", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    QFile script;
    if (!CRegularFile::open(script, options.scriptPath, &error)) {
        fail(QStringLiteral("FILE OPEN ERROR: %1: %2").arg(options.scriptPath, error));
        return ExitCode::BadCommandLine;
    }
    if (!options.logPath.isEmpty()) {
        QFile probe(options.logPath);
        // Opened once with truncation so that an unwritable log path fails before the connection
        // is opened; an existing log is emptied here.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(QStringLiteral("FILE OPEN ERROR: %1").arg(options.logPath));
            return ExitCode::BadCommandLine;
        }
    }

    CHeadlessSession session(options.pollDelayMs);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    // Test cases are grouped under the script's file name.
    CScriptJunitReport junit(QFileInfo(options.scriptPath).fileName());
    int failed = 0;
    int passed = 0;
    int exitCode = ExitCode::Success;
    {
        // The document, link and runner live in this block, so they are destroyed before the
        // connections are closed below.
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("script"));
        doc.setConnectionName(connection->name());
        CDisplayOptions display = doc.display();
        display.displayFormat = options.displayFormat;
        doc.restoreDisplay(display);

        CSystemScriptClock clock;
        CDocumentScriptLink link(doc);
        auto runner = std::make_unique<CScriptRunner>(script, link, clock);
        // The link and the runner point at each other; setRunner(nullptr) at the end clears the
        // link's pointer before the runner is destroyed.
        link.setRunner(runner.get());
        runner->setHeadless(true);
        runner->setFraming(link.rtuFraming(), link.tcp());
        runner->setHexDisplay(DisplayFormat::showsBytesInHex(options.displayFormat));
        runner->setConnectionName(connection->name());
        runner->setStepTimeout(link.stepTimeoutFor(connection->name()));

        QElapsedTimer stepTime;
        stepTime.start();
        const QString suite = QFileInfo(options.scriptPath).completeBaseName();
        CScriptRunner* r = runner.get();
        int interruptedBy = 0; // the signal that stops the run
        QObject::connect(r, &CScriptRunner::resultRecorded, &app, [&](const CScriptStepResult& step) {
            // restart() returns the time since the previous result (since the start for the
            // first), so each case gets its own step's duration.
            const double seconds = static_cast<double>(stepTime.restart()) / 1000.0;
            if (step.passed()) {
                ++passed;
                print(QStringLiteral("#%1 %2: PASSED").arg(step.entryNumber).arg(step.description));
            } else {
                ++failed;
                // What the connection reported, when it was not a plain answer.
                QString note;
                const qint32 code = r->lastCompletionCode();
                // A note is added only for an unexpected response with a non-zero completion code;
                // empty status text falls back to the number, e.g. " - code 5".
                if (step.result == CScriptFrames::Result::UnexpectedResponse && code != 0) {
                    const QString status = StatusText::text(code).trimmed();
                    note = QStringLiteral(" - ") +
                           (status.isEmpty() ? QStringLiteral("code %1").arg(code) : status);
                }
                print(QStringLiteral("#%1 %2: FAILED (%3)%4")
                          .arg(step.entryNumber)
                          .arg(step.description, step.reason, note));
            }
            // Named with r->passCount() + 1, so the same entry in different loops gets a different
            // case name.
            junit.addCase(QStringLiteral("%1.pass%2").arg(suite).arg(r->passCount() + 1),
                          QStringLiteral("#%1 %2").arg(step.entryNumber).arg(step.description), seconds,
                          step.passed() ? QString() : step.reason,
                          step.passed() ? QString() : failureDetail(*r));
            // A signal came while this step's answer was awaited: the step has now been judged and
            // recorded, so the run ends here.
            if (interruptedBy != 0) {
                r->stop(); // the step that was under way when the signal came
                QCoreApplication::exit(0);
            }
        });
        QObject::connect(r, &CScriptRunner::loopFinished, &app, [] { QCoreApplication::exit(0); });
        bool logLost = false;
        // Queued: the step that failed to be logged finishes first.
        QObject::connect(
            r, &CScriptRunner::logFailed, &app,
            [&](const QString& message) {
                logLost = true;
                fail(QStringLiteral("log failed: %1").arg(message));
                r->stop();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        bool lost = false;
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [&](const QString& name) {
            lost = true;
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(0);
        });
        // SIGINT or SIGTERM: the step whose answer is awaited is still judged (within its time-out),
        // a pause ends at once; a second signal does not wait for the answer. Then the summary and the
        // report tell what ran.
        session.onTerminationSignal([&](int signo) {
            // The first signal lets a step that is waiting for its answer finish; a second signal,
            // or a runner that is not waiting, stops at once. interruptedBy keeps the latest
            // signal for the exit code.
            const bool again = interruptedBy != 0;
            interruptedBy = signo;
            if (again || !runner->isWaiting()) {
                runner->stop();
                QCoreApplication::exit(0);
            }
        });

        runner->start();
        // A false return is reported as the log file failing to open.
        if (!runner->runFromStart(options.loops, options.delayMs, options.logPath)) {
            fail(QStringLiteral("FILE OPEN ERROR: %1").arg(options.logPath));
            exitCode = ExitCode::BadCommandLine;
            runner->stop();
        }
        // The loop runs only while the runner is looping, so a run that ended or failed at start
        // goes straight to end().
        if (runner->isLooping())
            QCoreApplication::exec();
        runner->end();
        // A lost link or a failed log makes the run fail whatever the steps did, and an
        // interruption overrides even that.
        if (lost || logLost)
            exitCode = ExitCode::Failure;
        if (interruptedBy != 0)
            exitCode = Interrupted + interruptedBy;
        link.setRunner(nullptr);
        runner.reset();
    }
    session.connections().closeAll();

    // The summary is printed in every case, also after an interruption or a lost link.
    print(QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed));
    if (!options.junitPath.isEmpty() && !junit.writeFile(options.junitPath, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    if (exitCode != ExitCode::Success)
        return exitCode;
    // A run without a single passed step counts as a failure.
    return failed == 0 && passed > 0 ? ExitCode::Success : ExitCode::Failure;
}
