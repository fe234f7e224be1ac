#include "app/WriteCommand.h"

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

enum ExitCode
{
    Succeeded = 0,
    WriteFailed = 1,
    BadCommandLine = 2,
    NoConnection = 3
};

void fail(const QString& message)
{
    std::fprintf(stderr, "quorvel64 write: %s\n", message.toLocal8Bit().constData());
}

QString failureText(qint32 code)
{
    QString text = StatusText::text(code);
    if (Completion::isException(code))
        text += QStringLiteral(" (exception code %1)").arg(code, 2, 10, QLatin1Char('0'));
    return text;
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
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);

    CWriteOptions options;
    QString error;
    if (!CWriteOptions::parse(args, options, error)) {
        fail(error);
        return BadCommandLine;
    }
    if (options.help) {
        std::fputs(CWriteOptions::usage(), stdout);
        return Succeeded;
    }
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return BadCommandLine;
    }
    // Every value is checked before the connection is made.
    const int protocol = uri.settings.isTcp ? int(Protocol::None) : uri.settings.protocol;
    CWriteRequest request;
    if (options.action != CWriteOptions::Action::Raw && !options.buildRequest(protocol, request, error)) {
        fail(error);
        return BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    CHeadlessSession session(options.pollDelayMs);
    session.connections().setForceMultipleWrites(options.forceMultiple);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return NoConnection;
    }

    int exitCode = Succeeded;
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
                QCoreApplication::exit(code == Completion::Success ? Succeeded : WriteFailed);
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
                    fail(failureText(code));
                    QCoreApplication::exit(WriteFailed);
                } else if (const int exception = rawException(answer)) {
                    fail(failureText(exception));
                    QCoreApplication::exit(WriteFailed);
                } else {
                    QCoreApplication::exit(Succeeded);
                }
            },
            Qt::QueuedConnection);
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [](const QString& name) {
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(WriteFailed);
        });
        session.onTerminationSignal([](int) { QCoreApplication::exit(WriteFailed); });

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
                QCoreApplication::exit(WriteFailed);
        };
        // A serial port is opened by the library in the background: give it a moment, as a scan
        // window's first tick does.
        QTimer::singleShot(uri.isSerial() ? 50 : 0, &app, send);
        exitCode = QCoreApplication::exec();
    }
    session.connections().closeAll();
    return exitCode;
}
