/*
 * Runs the headless ident command. It parses the options from the shared command-line table and
 * opens one connection in a CHeadlessSession. It then runs a CBusScan limited to one slave and to
 * identification only, inside a Qt event loop. The loop ends when the scan finishes, the scan
 * fails to start, the link is lost, or SIGINT or SIGTERM arrives. The objects are then printed as
 * text lines or as one JSON line, and problems are reported through commandError. The exit code is
 * Success only when either the identification or the Report Slave ID answer came back.
 */
#include "app/IdentCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "link/BusScan.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/MachineText.h"
#include "link/StatusText.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

void fail(const QString& message)
{
    commandError("ident", message);
}

} // namespace

CCommandLine CIdentOptions::commandLine()
{
    // The same CCommandLine serves parse() and usage(), so an option added here is both accepted
    // and documented.
    CCommandLine line(
        QStringLiteral("ident"), {QStringLiteral("CONNECTION --slave N [--timeout MS] [--json]")},
        QStringLiteral("Asks a slave what it is: reads its device identification (function 43/14,\n"
                       "every category the slave has, following \"more follows\") and its Report\n"
                       "Slave ID (function 17), and prints the objects by name (VendorName,\n"
                       "ProductCode, MajorMinorRevision, VendorUrl, ProductName, ModelName,\n"
                       "UserApplicationName; private objects in hexadecimal)."));
    line.describeConnections();
    line.addOption(QStringLiteral("slave"), QStringLiteral("N"),
                   QStringLiteral("slave address, 1 to 255 (0 on modbus/TCP)"));
    line.addOption(QStringLiteral("timeout"), QStringLiteral("MS"),
                   QStringLiteral("how long the slave has to answer, 1 to 600000 ms (default: the\n"
                                  "connection's)"));
    line.addSwitch(QStringLiteral("json"),
                   QStringLiteral("one JSON object: slave, identification (the objects by name, slaveId in\n"
                                  "hexadecimal), conformity"));
    line.setEpilogue(QStringLiteral(
        "Exit status: 0 the slave told something, 1 it did not, 2 bad command line, 3 no connection."));
    return line;
}

QString CIdentOptions::usage()
{
    return commandLine().helpText();
}

bool CIdentOptions::parse(const QStringList& args, CIdentOptions& out, QString& error)
{
    CCommandLine line = commandLine();
    if (!line.parse(args, error))
        return false;
    CIdentOptions o;
    // Help and version are answered before the required arguments are checked, so `ident --help`
    // succeeds without a connection or --slave.
    if (line.answersHelpOrVersion(o)) {
        out = o;
        return true;
    }
    // --slave is range-checked as 0 to 255 here; a value still below 0 afterwards counts as not
    // given. 0 passes this check and is refused further on, only on links without MBAP framing.
    if (!line.readNumber(QStringLiteral("slave"), 0, 255, QStringLiteral("0 to 255"), o.slave, error) ||
        !line.readNumber(QStringLiteral("timeout"), 1, 600000, QStringLiteral("1 to 600000 ms"), o.timeoutMs,
                         error))
        return false;
    o.json = line.isSet(QStringLiteral("json"));
    const QStringList positional = line.positional();
    if (positional.size() > 1) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(positional[1]);
        return false;
    }
    if (positional.isEmpty() || o.slave < 0) {
        error = QStringLiteral("needs CONNECTION and --slave (see --help)");
        return false;
    }
    o.connection = positional[0];
    out = o;
    return true;
}

int runIdentCommand(int argc, char* argv[])
{
    CIdentOptions options;
    // A value means the command is already done (help, version or a bad command line), and that
    // value is the exit code.
    if (const std::optional<int> done = readCommandLine("ident", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    // On links without MBAP framing, slave 0 is the broadcast address and no slave answers it.
    // Modbus/TCP accepts 0 as a unit id, as the --slave help says.
    if (!uri.settings.traits().mbap && options.slave == 0) {
        fail(QStringLiteral("--slave: 0 is the broadcast on this connection, which no slave answers"));
        return ExitCode::BadCommandLine;
    }

    // The application object is made only after the command line is checked, because
    // CHeadlessSession needs one to exist.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));
    // -1 keeps the library's poll delay and each link's own.
    CHeadlessSession session(-1);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    // Stays Failure unless a slave was found and gave at least one of the two answers.
    int exitCode = ExitCode::Failure;
    {
        // The inner block ends the scan's life before closeAll below. The lambdas below capture
        // scan, failure and the settings by reference, so they must not outlive this block.
        CBusScan scan(session.connections(), session.host().takeOwnerId());
        QString failure;
        // An empty message means a normal end. Because finished never overwrites failure with an
        // empty string, a reason recorded earlier (a lost link, for example) survives it. exit(0)
        // only stops exec; the process exit code is decided from what was found.
        QObject::connect(&scan, &CBusScan::finished, [&](const QString& e) {
            if (!e.isEmpty())
                failure = e;
            QCoreApplication::exit(0);
        });
        QObject::connect(&session, &CHeadlessSession::linkLost, [&](const QString& name) {
            failure = QStringLiteral("connection %1 lost").arg(name);
            scan.cancel();
        });
        // A termination signal cancels and leaves the loop without recording a failure. Whatever
        // the scan found by then is still printed below.
        session.onTerminationSignal([&](int) {
            scan.cancel();
            QCoreApplication::exit(0);
        });
        CBusScan::Settings s;
        s.connection = connection->name();
        // first equal to last makes the scan range a single slave, so found() holds at most that
        // one device.
        s.first = s.last = options.slave;
        s.identOnly = true;
        s.timeoutMs = options.timeoutMs;
        // exit() has no effect before exec() runs, so the start, and its possible exit() on
        // failure, is queued to run inside the loop. Serial links wait 50 ms first.
        QTimer::singleShot(uri.isSerial() ? 50 : 0, [&] {
            QString e;
            if (!scan.start(s, e)) {
                failure = e;
                QCoreApplication::exit(0);
            }
        });
        QCoreApplication::exec();

        if (!failure.isEmpty())
            fail(failure);
        // front() is the one slave scanned; with nothing found nothing is printed and the code
        // stays Failure.
        if (!scan.found().isEmpty()) {
            const CDeviceIdent& ident = scan.found().front().ident;
            if (options.json) {
                CJsonLine json;
                json.add("slave", options.slave).addRaw("identification", ident.json());
                // A negative conformity means none was read, which shows as JSON null rather than
                // a number.
                if (ident.conformity >= 0)
                    json.add("conformity", ident.conformity);
                else
                    json.addNull("conformity");
                const QByteArray line = json.line();
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            } else {
                for (const QString& l : ident.lines())
                    std::printf("%s\n", TerminalText::escaped(l).toLocal8Bit().constData());
            }
            // stdout is flushed before the failure lines below, so the printed objects come out
            // ahead of them when both go to one terminal.
            std::fflush(stdout);
            // A partial answer prints what came, names the part that failed, and still exits with
            // Success if either part came back.
            if (!ident.hasIdentification())
                fail(QStringLiteral("device identification: %1").arg(StatusText::text(ident.identCode)));
            if (!ident.hasSlaveId())
                fail(QStringLiteral("Report Slave ID: %1").arg(StatusText::text(ident.slaveIdCode)));
            if (ident.hasIdentification() || ident.hasSlaveId())
                exitCode = ExitCode::Success;
        }
    }
    // Closed after the scan is destroyed, so the scan no longer uses the connection when it goes.
    session.connections().closeAll();
    return exitCode;
}
