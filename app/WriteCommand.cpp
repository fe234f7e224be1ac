/*
 * Runs the `write` command. It parses the options and the connection URI and checks the request or
 * raw frame before connecting. It then opens a headless session and sends one write or raw command
 * through a scan document's writer. The result arrives through writeDone or commandDone and is
 * printed as a JSON line or plain text, and each handler ends the event loop with the exit code. A
 * lost link or a termination signal also ends the loop with a failure.
 */
#include "app/WriteCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/MachineText.h"
#include "link/StatusText.h"
#include "scan/Quorvel64Doc.h"
#include "write/ScanWriter.h"
#include "write/UserCmdDlg.h"
#include "write/WriteOptions.h"

#include <QCoreApplication>
#include <QDateTime>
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
    return StatusText::text(code);
}

// The JSON object of a write: what was sent, then how it ended. `exception` is what a raw answer itself
// says (the slave's exception code, or the code of an answer cut short; 0 for none); `answer` the raw
// command's answer. A broadcast that went out says so in `status`.
QByteArray writeJson(const CWriteOptions& options, const CWriteRequest& request, qint32 code, int exception,
                     const QByteArray& answer, bool broadcast = false)
{
    // Counts as ok only when the transfer completed and the answer carries no exception or
    // short-answer code.
    const bool ok = code == Completion::Success && exception == 0;
    CJsonLine json;
    json.add("time", QString::fromLatin1(MachineText::timestamp(QDateTime::currentDateTimeUtc())))
        .add("connection", options.connection);
    if (options.action == CWriteOptions::Action::Raw) {
        // A raw frame starts with slave and function bytes, so "01 10 …" reports slave 1, function
        // 16; a frame too short for a byte reports 0 for it.
        json.add("slave", options.raw.isEmpty() ? 0 : int(quint8(options.raw[0])))
            .add("function", options.raw.size() < 2 ? 0 : int(quint8(options.raw[1])))
            .add("request", QString::fromLatin1(options.raw.toHex(' ').toUpper()))
            .add("response", QString::fromLatin1(answer.toHex(' ').toUpper()));
    } else {
        int function = request.functionCode;
        // Reports the function that forcing turns the write into, so with forceMultiple a single
        // coil or register write shows as the multiple variant.
        if (options.forceMultiple && function == FunctionCode::WriteSingleCoil)
            function = FunctionCode::WriteMultipleCoils;
        if (options.forceMultiple && function == FunctionCode::WriteSingleRegister)
            function = FunctionCode::WriteMultipleRegisters;
        json.add("slave", int(request.slave))
            .add("function", function)
            .add("address", request.address == 0 ? 65536 : int(request.address));
        QList<QByteArray> items;
        if (options.action == CWriteOptions::Action::Mask) {
            json.add("and", int(options.andMask)).add("or", int(options.orMask));
        } else if (options.action == CWriteOptions::Action::Coils) {
            for (const quint16 w : request.words)
                items.append(w ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
            json.addRaw("coils", CJsonLine::array(items));
        } else {
            for (const quint16 w : request.words)
                items.append(QByteArray::number(w));
            json.addRaw("words", CJsonLine::array(items));
        }
    }
    // The completion code when the transfer failed, otherwise the answer's own code; so a
    // completed transfer whose answer holds exception 2 gives code 2, ok false and the status text
    // of 2.
    const qint32 shown = code == Completion::Success ? exception : code;
    json.add("ok", ok).add("code", int(shown));
    // On success the status stays empty unless the write was a broadcast.
    json.add("status", !ok ? StatusText::text(shown) : broadcast ? Broadcast::sentText() : QString());
    // The exception field holds the code only when Completion counts it as an exception; a
    // transport failure gives null.
    if (Completion::isException(shown))
        json.add("exception", int(shown));
    else
        json.addNull("exception");
    return json.line();
}

void printJson(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int runWriteCommand(int argc, char* argv[])
{
    CWriteOptions options;
    // When readCommandLine returns a value, the command ends at once with that value as its exit
    // code.
    if (const std::optional<int> done = readCommandLine("write", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    // Every value is checked before the connection is made.
    const bool tcp = uri.settings.traits().mbap;
    // MBAP framing carries no serial protocol, so requests and frame limits are worked out for
    // Protocol::None.
    const int protocol = tcp ? int(Protocol::None) : uri.settings.protocol;
    CWriteRequest request;
    if (options.action != CWriteOptions::Action::Raw && !options.buildRequest(protocol, request, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    if (options.action == CWriteOptions::Action::Raw &&
        options.raw.size() > CUserCmdDlg::maxCommandBytes(protocol, tcp)) {
        // Refused before sending: a frame cut short would only end in a time-out.
        fail(QStringLiteral(
                 "--raw: a command on this connection holds at most %1 bytes (slave, function, data)")
                 .arg(CUserCmdDlg::maxCommandBytes(protocol, tcp)));
        return ExitCode::BadCommandLine;
    }

    // Slave 0 on a serial framing: every slave takes the write, none answers.
    const bool broadcast =
        options.action != CWriteOptions::Action::Raw && Broadcast::isBroadcast(request.slave, tcp);

    // The application object is created only after validation, so command-line errors return
    // without starting Qt.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));

    CHeadlessSession session(options.pollDelayMs);
    session.connections().setForceMultipleWrites(options.forceMultiple);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    // The inner block destroys the document before closeAll runs.
    int exitCode = ExitCode::Success;
    {
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("write"));
        doc.setConnectionName(connection->name());
        CScanWriter& writer = doc.workers().get<CScanWriter>();

        // Queued, so the handler runs on a later turn of the event loop rather than inside the
        // writer's call.
        QObject::connect(
            &writer, &CScanWriter::writeDone, &app,
            [&](qint32 code) {
                if (options.json)
                    printJson(writeJson(options, request, code, 0, QByteArray(), broadcast));
                else if (code == Completion::Success && broadcast)
                    std::printf("%s\n", Broadcast::sentText().toLocal8Bit().constData());
                std::fflush(stdout);
                if (code != Completion::Success)
                    fail(StatusText::text(code));
                QCoreApplication::exit(code == Completion::Success ? ExitCode::Success : ExitCode::Failure);
            },
            Qt::QueuedConnection);
        QObject::connect(
            &writer, &CScanWriter::commandDone, &app,
            [&](qint32 code) {
                const QByteArray answer = writer.lastResponse();
                // What the answer itself says: the slave's exception code, or that it is cut short.
                const qint32 told =
                    code == Completion::Success ? CUserCmdDlg::answerCode(answer, protocol, tcp) : 0;
                if (options.json)
                    printJson(writeJson(options, request, code, told, answer));
                else if (!answer.isEmpty())
                    std::printf("%s\n", answer.toHex(' ').toUpper().constData());
                else if (code == Completion::Success && !options.raw.isEmpty() &&
                         Broadcast::isBroadcast(quint8(options.raw[0]), tcp))
                    std::printf("%s\n", Broadcast::sentText().toLocal8Bit().constData());
                std::fflush(stdout);
                // A transport failure is reported first; a completed transfer whose answer holds
                // an exception or is cut short still exits with Failure.
                if (code != Completion::Success) {
                    fail(StatusText::text(code));
                    QCoreApplication::exit(ExitCode::Failure);
                } else if (told) {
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
        // Any signal ends the loop with Failure, whatever stage the write is in.
        session.onTerminationSignal([](int) { QCoreApplication::exit(ExitCode::Failure); });

        const auto send = [&] {
            bool taken = false;
            // When the writer does not take the request, the failure is reported here with its
            // last code and the loop is told to exit.
            if (options.action == CWriteOptions::Action::Raw) {
                CUserCmdDlg command;
                command.open(connection->name(), protocol, tcp, DisplayFormat::Hex, 0);
                command.setCommand(options.raw);
                taken = writer.sendCommand(command.frame(), connection->name());
                if (!taken && options.json)
                    printJson(writeJson(options, request, writer.lastCommandCode(), 0, QByteArray()));
                if (!taken)
                    fail(CUserCmdDlg::failureText() + QStringLiteral(": ") +
                         StatusText::text(writer.lastCommandCode()));
            } else {
                taken = writer.write(request, connection->name());
                if (!taken && options.json)
                    printJson(writeJson(options, request, writer.lastWriteCode(), 0, QByteArray()));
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
        // exec returns the code that one of the handlers passed to exit.
        exitCode = QCoreApplication::exec();
    }
    session.connections().closeAll();
    return exitCode;
}
