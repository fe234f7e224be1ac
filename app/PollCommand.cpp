#include "app/PollCommand.h"

#include "display/StatusText.h"
#include "display/TextCapture.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ConnectionOpener.h"
#include "link/ConnectionUri.h"
#include "link/EventRouter.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/HeadlessPoller.h"
#include "scan/PollOptions.h"
#include "scan/Quorvel64Doc.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

enum ExitCode
{
    Succeeded = 0,
    PollFailed = 1,
    BadCommandLine = 2,
    NoConnection = 3
};

void fail(const QString& message)
{
    std::fprintf(stderr, "quorvel64 poll: %s\n", message.toLocal8Bit().constData());
}

// SIGINT and SIGTERM end the event loop through a pipe, so the connection is closed properly.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int runPollCommand(int argc, char* argv[])
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);

    CPollOptions options;
    QString error;
    if (!CPollOptions::parse(args, options, error)) {
        fail(error);
        return BadCommandLine;
    }
    if (options.help) {
        std::fputs(CPollOptions::usage(), stdout);
        return Succeeded;
    }
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    CMbmasterLibrary library;
    MbSetPoster(&CEventRouter::post);
    if (options.pollDelayMs >= 0)
        library.setPollDelay(options.pollDelayMs);

    CConnectionList connections(library);
    CConnectionOpener opener(connections);
    CConnect* connection = opener.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return NoConnection;
    }

    CDocumentHost host(&connections);
    int exitCode = Succeeded;
    {
        CQuorvel64Doc doc(host);
        doc.onNewDocument(QStringLiteral("poll"));
        doc.setConnectionName(connection->name());
        CModbusMsg& d = doc.pollDefinition;
        d.slave = static_cast<quint8>(options.slave);
        d.functionCode = static_cast<quint8>(options.pointType);
        d.address = static_cast<quint16>(options.address); // 65536 is held as 0
        d.quantity = static_cast<quint16>(options.length);
        doc.displayFormat = options.displayFormat;
        doc.hexAddresses = options.hexAddresses ? 1 : 0;
        doc.scanRate = options.rateMs;

        QFile out;
        // Straight to the descriptor, one write per poll: a reader at the other end of a pipe sees each
        // poll as it completes.
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(QStringLiteral("cannot write to standard output"));
            return PollFailed;
        }

        CTextCapture capture(doc);
        if (!options.capturePath.isEmpty()) {
            doc.capturePath = options.capturePath;
            if (!capture.start()) {
                fail(QStringLiteral("cannot create capture file %1").arg(options.capturePath));
                return BadCommandLine;
            }
        }

        CHeadlessPoller poller(doc, out, options.rateMs, options.count);
        poller.setCapture(&capture);
        // Queued: the last poll may complete inside start(), before the event loop runs.
        QObject::connect(
            &poller, &CHeadlessPoller::finished, &app, [](int code) { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
        bool lost = false;
        QObject::connect(&opener, &CConnectionOpener::connectionLost, &app, [&](const QString& name) {
            lost = true;
            host.loseConnection(name);
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(PollFailed);
        });

        std::unique_ptr<QSocketNotifier> signalNotifier;
        if (::pipe(signalPipe) == 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [&] {
                poller.stop();
                QCoreApplication::exit(poller.lastCode() == 0 ? Succeeded : PollFailed);
            });
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
        }

        // A serial port is opened by the library in the background; give it one scan period (at least
        // 50 ms) before the first poll, as a scan window's first tick does.
        poller.start(uri.isSerial() ? std::max(options.rateMs, 50) : 0);
        exitCode = QCoreApplication::exec();
        poller.stop();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        signalNotifier.reset();
        if (signalPipe[0] >= 0) {
            ::close(signalPipe[0]);
            ::close(signalPipe[1]);
            signalPipe[0] = signalPipe[1] = -1;
        }
        if (exitCode == PollFailed && !lost && poller.completedPolls() > 0 && poller.lastCode() != 0)
            fail(QStringLiteral("last poll failed: %1").arg(StatusText::text(poller.lastCode())));
        capture.stop();
        out.close();
    }
    connections.closeAll();
    return exitCode;
}
