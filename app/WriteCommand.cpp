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

QString failureText(qint32 code)
{
    QString text = StatusText::text(code);
    if (Completion::isException(code))
        text += QStringLiteral(" (exception code %1)").arg(code, 2, 10, QLatin1Char('0'));
    return text;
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
    if (options.action == CWriteOptions::Action::Raw &&
        options.raw.size() > CUserCmdDlg::maxCommandBytes(protocol, uri.settings.isTcp != 0)) {
        // Refused before sending: a frame cut short would only end in a time-out.
        fail(QStringLiteral(
                 "--raw: a command on this connection holds at most %1 bytes (slave, function, data)")
                 .arg(CUserCmdDlg::maxCommandBytes(protocol, uri.settings.isTcp != 0)));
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
                    fail(failureText(code));
                QCoreApplication::exit(code == Completion::Success ? ExitCode::Success : ExitCode::Failure);
            },
            Qt::QueuedConnection);
        QObject::connect(
            &writer, &CScanWriter::commandDone, &app,
            [&writer, protocol, tcp = uri.settings.isTcp != 0](qint32 code) {
                const QByteArray answer = writer.lastResponse();
                if (!answer.isEmpty())
                    std::printf("%s\n", answer.toHex(' ').toUpper().constData());
                std::fflush(stdout);
                if (code != Completion::Success) {
                    fail(failureText(code));
                    QCoreApplication::exit(ExitCode::Failure);
                } else if (const qint32 told = CUserCmdDlg::answerCode(answer, protocol, tcp)) {
                    fail(failureText(told));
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
                         failureText(writer.lastCommandCode()));
            } else {
                taken = writer.write(request, connection->name());
                if (!taken)
                    fail((options.action == CWriteOptions::Action::Coils
                              ? QStringLiteral("Coil Write Failure")
                              : QStringLiteral("Register Write Failure")) +
                         QStringLiteral(": ") + failureText(writer.lastWriteCode()));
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
