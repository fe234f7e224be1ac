/*
 * Runs the poll command. It parses the connection string and any register map before anything is
 * opened. It then opens one connection through a headless session and builds a document holding
 * the definition, display options and point map a scan window would hold. A headless poller drives
 * that document's scan cycle and writes each poll to standard output. The event loop ends when the
 * poller finishes, the session reports the link lost, capture fails, or a termination signal
 * arrives. The poller and capture are stopped inside the document's scope, and connections are
 * closed only after the document is gone.
 */
#include "app/PollCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "display/RegisterMapCsv.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/Reconnector.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/HeadlessPoller.h"
#include "scan/PollOptions.h"
#include "scan/Quorvel64Doc.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Every message, including the reconnect notices below, goes through commandError under the "poll"
// name.
void fail(const QString& message)
{
    commandError("poll", message);
}

} // namespace

int runPollCommand(int argc, char* argv[])
{
    CPollOptions options;
    // A value here means the run ends at once (help, version or a refused command line), and that
    // value is the exit code.
    if (const std::optional<int> done = readCommandLine("poll", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    // A connection string that does not parse ends the run before any application object exists.
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }

    // --reconnect wins over the connection's own ?reconnect=.
    if (options.reconnectMs > 0)
        uri.settings.reconnectMs = options.reconnectMs;
    // A bad map is a bad command line: it is refused before anything is opened.
    CPointMap map;
    // The map file is read against the block being polled: its point type, start address, length
    // and the address style the display will use.
    if (!options.mapPath.isEmpty()) {
        const CRegisterMapCsv::Block block{
            options.pointType, static_cast<quint16>(options.address), options.length,
            ValueFormat::addressStyle(options.hexAddresses, options.protocolAddresses)};
        const CRegisterMapCsv::Result read = CRegisterMapCsv::readFile(options.mapPath, block);
        if (!read.ok) {
            // Each error in the file is reported with the map's path in front, not just the first
            // one.
            for (const QString& e : read.errors)
                fail(QStringLiteral("%1: %2").arg(options.mapPath, e));
            return ExitCode::BadCommandLine;
        }
        map = read.map;
    }

    // The application object is created only once the command line and map have been accepted, so
    // a refused run opens nothing.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    CHeadlessSession session(options.pollDelayMs);
    CConnect* connection = session.open(uri, error, 10000);
    // Without a connection the run ends with its own exit code and the session's error text.
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    int exitCode = ExitCode::Success;
    {
        // The document lives in this inner scope so that it is destroyed before the session's
        // connections are closed.
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("poll"));
        // Slave and point type are narrowed to 8 bits and address and length to 16 bits, so
        // out-of-range values wrap here rather than fail.
        doc.setDefinition(connection->name(), static_cast<quint8>(options.slave),
                          static_cast<quint8>(options.pointType),
                          static_cast<quint16>(options.address), // 65536 is held as 0
                          static_cast<quint16>(options.length), options.rateMs);
        // Only the format and address style are overridden; every other display setting keeps the
        // document's own value.
        CDisplayOptions display = doc.display();
        display.displayFormat = options.displayFormat;
        display.hexAddresses = options.hexAddresses ? 1 : 0;
        display.protocolAddresses = options.protocolAddresses ? 1 : 0;
        doc.restoreDisplay(display);
        doc.restorePointMap(map);

        QFile out;
        // Straight to the descriptor, one write per poll: a reader at the other end of a pipe sees each
        // poll as it completes.
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(QStringLiteral("cannot write to standard output"));
            return ExitCode::Failure;
        }

        CHeadlessPoller poller(doc, out, options.count);
        // --json wins over --csv when both are given; with neither the output is text.
        poller.setOutput(options.json  ? CHeadlessPoller::Output::Json
                         : options.csv ? CHeadlessPoller::Output::Csv
                                       : CHeadlessPoller::Output::Text,
                         options.connection, options.timestamps);
        // Capture is configured on the document before it starts; a file that cannot be created
        // ends the run with the bad-command-line code.
        if (!options.capturePath.isEmpty()) {
            CCaptureSettings capture = doc.capture();
            capture.path = options.capturePath;
            doc.setCaptureSettings(capture);
            if (!poller.cycle().startCapture()) {
                fail(QStringLiteral("cannot create capture file %1").arg(options.capturePath));
                return ExitCode::BadCommandLine;
            }
        }
        // Queued: the last poll may complete inside start(), before the event loop runs.
        QObject::connect(
            &poller, &CHeadlessPoller::finished, &app, [](int code) { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
        bool captureLost = false;
        // The flags set by these handlers let the code after exec tell a capture or link failure
        // apart from a poll that failed.
        QObject::connect(&poller.cycle(), &CScanCycle::captureFailed, &app, [&](const QString& message) {
            captureLost = true;
            poller.stop();
            fail(QStringLiteral("capture failed: %1").arg(message));
            QCoreApplication::exit(ExitCode::Failure);
        });
        bool lost = false;
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [&](const QString& name) {
            lost = true;
            poller.stop();
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(ExitCode::Failure);
        });
        // Across a lost link the poll goes on; the terminal hears when it goes and when it is back.
        const CReconnector& reconnector = session.connector().reconnector();
        QObject::connect(&session.connector(), &CConnector::linkReconnecting, &app,
                         [&](const QString&, const QString& description) {
                             fail(QStringLiteral("connection %1 lost; reconnecting").arg(description));
                         });
        QObject::connect(&reconnector, &CReconnector::restored, &app, [&](const QString& name) {
            fail(QStringLiteral("connection %1 is back").arg(name));
        });
        // On a termination signal the exit status follows only the last poll's completion code.
        session.onTerminationSignal([&](int) {
            poller.stop();
            QCoreApplication::exit(poller.lastCode() == Completion::Success ? ExitCode::Success
                                                                            : ExitCode::Failure);
        });

        // A serial port is opened by the library in the background; give it one scan period (at least
        // 50 ms) before the first poll, as a scan window's first tick does.
        poller.start(uri.isSerial() ? std::max(options.rateMs, 50) : 0);
        // Serial example: a rate of 20 ms waits 50 ms, a rate of 200 ms waits 200 ms; any other
        // connection starts at once.
        exitCode = QCoreApplication::exec();
        poller.stop();
        // A capture loss forces failure whatever code ended the loop, since a queued finished exit
        // may have come first.
        if (captureLost)
            exitCode = ExitCode::Failure;
        // The last poll's status is reported only when no link was lost and at least one poll
        // completed, so the message names a real poll result.
        if (exitCode == ExitCode::Failure && !lost && poller.completedPolls() > 0 &&
            poller.lastCode() != Completion::Success)
            fail(QStringLiteral("last poll failed: %1").arg(StatusText::text(poller.lastCode())));
        poller.cycle().stopCapture();
        out.close();
    }
    // Connections close after the document and poller are gone, so neither outlives the link it
    // uses.
    session.connections().closeAll();
    return exitCode;
}
