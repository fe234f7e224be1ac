#include "app/WriteCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "display/StatusText.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "scan/Quorvel64Doc.h"
#include "write/ScanWriter.h"
#include "write/UserCmdDlg.h"
#include "write/WriteOptions.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void fail(const QString& message)
{
    commandError("write", message);
}

// The exception code of a raw answer (function code with bit 7 set), 0 when it is none. Binary answers
// start with slave and function; ASCII answers are the text ":SSFF...".
int rawException(const QByteArray& answer)
{
    if (answer.startsWith(':')) {
        if (answer.size() < 7)
            return 0;
        bool ok = false;
        const int function = answer.mid(3, 2).toInt(&ok, 16);
        const int code = answer.mid(5, 2).toInt(&ok, 16);
        return ok && (function & 0x80) ? std::max(code, 1) : 0;
    }
    if (answer.size() < 3 || !(static_cast<quint8>(answer[1]) & 0x80))
        return 0;
    return std::max(1, int(static_cast<quint8>(answer[2])));
}

} // namespace

int runWriteCommand(int argc, char* argv[])
{
    CWriteOptions options;
    if (const std::optional<int> done = readCommandLine("write", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    // Every value is checked before the connection is made.
    const int protocol = uri.settings.isTcp ? int(Protocol::None) : uri.settings.protocol;
    CWriteRequest request;
    if (options.action != CWriteOptions::Action::Raw && !options.buildRequest(protocol, request, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    CHeadlessSession session(options.pollDelayMs);
    session.connections().setForceMultipleWrites(options.forceMultiple);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    int exitCode = ExitCode::Success;
    {
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("write"));
        doc.setConnectionName(connection->name());
        CScanWriter writer(doc);

        QObject::connect(
            &writer, &CScanWriter::writeDone, &app,
            [](qint32 code) {
                if (code != Completion::Success)
                    fail(StatusText::text(code));
                QCoreApplication::exit(code == Completion::Success ? ExitCode::Success : ExitCode::Failure);
            },
            Qt::QueuedConnection);
        QObject::connect(
            &writer, &CScanWriter::commandDone, &app,
            [&writer](qint32 code) {
                const QByteArray answer = writer.lastResponse();
                if (!answer.isEmpty())
                    std::printf("%s\n", answer.toHex(' ').toUpper().constData());
                std::fflush(stdout);
                if (code != Completion::Success) {
                    fail(StatusText::text(code));
                    QCoreApplication::exit(ExitCode::Failure);
                } else if (const int exception = rawException(answer)) {
                    fail(StatusText::text(exception));
                    QCoreApplication::exit(ExitCode::Failure);
                } else {
                    QCoreApplication::exit(ExitCode::Success);
                }
            },
            Qt::QueuedConnection);
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [](const QString& name) {
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(ExitCode::Failure);
        });
        session.onTerminationSignal([](int) { QCoreApplication::exit(ExitCode::Failure); });

        const auto send = [&] {
            bool taken = false;
            if (options.action == CWriteOptions::Action::Raw) {
                CUserCmdDlg command;
                command.open(connection->name(), protocol, uri.settings.isTcp != 0, DisplayFormat::Hex, 0);
                command.setCommand(options.raw);
                taken = writer.sendCommand(command.frame(), connection->name());
                if (!taken)
                    fail(CUserCmdDlg::failureText() + QStringLiteral(": ") +
                         StatusText::text(writer.lastCommandCode()));
            } else {
                taken = writer.write(request, connection->name());
                if (!taken)
                    fail((options.action == CWriteOptions::Action::Coils
                              ? QStringLiteral("Coil Write Failure")
                              : QStringLiteral("Register Write Failure")) +
                         QStringLiteral(": ") + StatusText::text(writer.lastWriteCode()));
            }
            if (!taken)
                QCoreApplication::exit(ExitCode::Failure);
        };
        // A serial port is opened by the library in the background: give it a moment, as a scan
        // window's first tick does.
        QTimer::singleShot(uri.isSerial() ? 50 : 0, &app, send);
        exitCode = QCoreApplication::exec();
    }
    session.connections().closeAll();
    return exitCode;
}
