/*
 * Runs `quorvel64 find`. It parses the options into CFindOptions, opens one connection through a
 * headless session, and builds a temporary scan document whose single block is the requested
 * registers. One scan cycle runs inside a Qt event loop, which ends on a completed scan, a lost
 * link or a termination signal. The block's completion code then decides between reporting a poll
 * failure and searching the block with CValueFinder. Matches print as text lines or, with --json,
 * as JSON Lines. The exit code separates found, not found, no connection and poll failed.
 */
#include "app/FindCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "display/ValueFinder.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/MachineText.h"
#include "link/ModbusTypes.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

// One poll answers at most 125 registers.
constexpr int kMaxLength = 125;

// The block was read but the value is nowhere in it.
constexpr int NotFound = ExitCode::Failure;

void fail(const QString& message)
{
    commandError("find", message);
}

// One match as JSON: {"label":"40001","format":"float-abcd","order":"abcd","value":12.5}.
QByteArray findJson(const CQuorvel64Doc& doc, const CValueFinder::Match& m)
{
    // The value is computed again from the polled block, using the document's connection protocol,
    // rather than taken from m.valueText, so the JSON holds a number.
    const CModbusMsg& block = doc.definition();
    const int protocol = doc.connectionProtocol();
    const DisplayFormat::Info& format = DisplayFormat::info(m.displayFormat);
    CJsonLine json;
    // Colons are removed from the label and the rest is trimmed, so a label as the scan window
    // shows it becomes bare address text.
    json.add("label", QString(m.label).remove(QLatin1Char(':')).trimmed())
        .add("format", DisplayFormat::name(m.displayFormat));
    // Byte and register order apply only to formats that span more than one register; 16-bit
    // formats get null.
    if (format.registers > 1)
        json.add("order", DisplayFormat::orderName(m.displayFormat));
    else
        json.addNull("order");
    const std::optional<double> v = ValueFormat::value(block, m.index, m.displayFormat, protocol);
    // When no value can be produced, the field is written as the literal JSON null.
    json.addRaw("value", v ? CJsonLine::number(*v, ValueFormat::isSinglePrecision(block, m.index,
                                                                                  m.displayFormat, protocol))
                           : QByteArrayLiteral("null"));
    return json.line();
}

} // namespace

CCommandLine CFindOptions::commandLine()
{
    CCommandLine line(
        QStringLiteral("find"),
        {QStringLiteral("CONNECTION --slave N --type 3|4 --address A --length L VALUE [--tolerance T]")},
        QStringLiteral(
            "Polls the register block once and lists every place where VALUE appears: at every register of\n"
            "the block, in every numeric display format and each byte and register order. One line per "
            "match:\n"
            "the address label, the format's name and the value text."));
    line.describeConnections();
    line.addOption(QStringLiteral("slave"), QStringLiteral("N"),
                   QStringLiteral("slave address, 0 to 255 (default 1)"));
    line.addOption(QStringLiteral("type"), QStringLiteral("T"),
                   QStringLiteral("3 holding registers, 4 input registers"));
    line.addAddressOptions(QStringLiteral("first register"));
    line.addOption(QStringLiteral("length"), QStringLiteral("L"),
                   QStringLiteral("number of registers, 1 to 125"));
    line.addOption(QStringLiteral("tolerance"), QStringLiteral("T"),
                   QStringLiteral("how far a value may lie from VALUE (default 0: exactly; single floats\n"
                                  "are compared with VALUE rounded to single precision)"));
    line.addSwitch(QStringLiteral("hex-addresses"), QStringLiteral("show addresses in hexadecimal"));
    line.addSwitch(QStringLiteral("json"),
                   QStringLiteral("JSON Lines: one object per match with label, format, order (abcd, cdab,\n"
                                  "badc, dcba, or null for 16-bit formats) and value"));
    line.setEpilogue(QStringLiteral(
        "Exit status: 0 found, 1 not found, 2 bad command line, 3 no connection, 4 poll failed."));
    return line;
}

QString CFindOptions::usage()
{
    return commandLine().helpText();
}

bool CFindOptions::parse(const QStringList& args, CFindOptions& out, QString& error)
{
    CCommandLine line = commandLine();
    if (!line.parse(args, error))
        return false;
    CFindOptions o;
    // A help or version answer returns before the required arguments are checked.
    if (line.answersHelpOrVersion(o)) {
        out = o;
        return true;
    }
    // Each readNumber rejects values outside its range using the given wording. Short-circuiting
    // stops at the first bad option, so error describes that one.
    if (!line.readNumber(QStringLiteral("slave"), 0, 255, QStringLiteral("0 to 255"), o.slave, error) ||
        !line.readNumber(QStringLiteral("type"), PointType::HoldingRegister, PointType::InputRegister,
                         QStringLiteral("3 (holding registers) or 4 (input registers)"), o.pointType,
                         error) ||
        !line.readNumber(QStringLiteral("length"), 1, kMaxLength, QStringLiteral("1 to %1").arg(kMaxLength),
                         o.length, error))
        return false;
    // n starts at the default address, so whatever address() leaves in it stands; it is narrowed
    // to int only after address() succeeds.
    qint64 n = o.address;
    if (!line.address(n, error))
        return false;
    o.address = int(n);
    o.protocolAddresses = line.protocolAddresses();
    if (line.isSet(QStringLiteral("tolerance"))) {
        const QString text = line.value(QStringLiteral("tolerance"));
        // The tolerance uses the same parser as VALUE, and a negative result is rejected.
        if (!CValueFinder::parseNumber(text, o.tolerance) || o.tolerance < 0) {
            error = QStringLiteral("--tolerance must be a number of 0 or more, not \"%1\"").arg(text);
            return false;
        }
    }
    o.hexAddresses = line.isSet(QStringLiteral("hex-addresses"));
    o.json = line.isSet(QStringLiteral("json"));
    const QStringList positional = line.positional();
    // value(0) gives an empty string when no positional was given, which the check for required
    // arguments below reports.
    o.connection = positional.value(0);
    if (positional.size() > 2) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(positional[2]);
        return false;
    }
    if (positional.size() == 2) {
        // A negative value is taken as the value: "-12.5".
        o.valueText = positional[1];
        if (!CValueFinder::parseNumber(o.valueText, o.value)) {
            error = QStringLiteral("\"%1\" is not a number").arg(o.valueText);
            return false;
        }
    }
    // Missing items are reported together in one message. This check runs after VALUE is parsed,
    // so a value that is not a number is named first.
    if (o.connection.isEmpty() || positional.size() < 2 || !line.isSet(QStringLiteral("type")) ||
        !line.isSet(QStringLiteral("address")) || !line.isSet(QStringLiteral("length"))) {
        error = QStringLiteral("needs CONNECTION, --type, --address, --length and VALUE (see --help)");
        return false;
    }
    // Addresses run from 1 to 65536. Address 65500 with length 40 ends at 65539 and is refused;
    // 65412 with length 125 ends exactly at 65536 and passes.
    if (o.address + o.length - 1 > 65536) {
        error = QStringLiteral("the block runs past register 65536");
        return false;
    }
    out = o;
    return true;
}

int runFindCommand(int argc, char* argv[])
{
    CFindOptions options;
    if (const std::optional<int> done = readCommandLine("find", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    // The connection text is checked before any QCoreApplication or session exists, so a bad URI
    // fails with the bad-command-line code and nothing is opened.
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));
    CHeadlessSession session(-1);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }

    // Poll failed is the default, so a loop ended by a lost link or a signal, which leaves
    // completed false, reports a failed poll.
    int exitCode = ExitCode::PollFailed;
    {
        // The document lives in this inner scope, so it and its scan cycle are destroyed before
        // closeAll closes the session's connections.
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("find"));
        // parse has kept slave and type within a byte and length within 125, so these casts keep
        // their values.
        doc.setDefinition(connection->name(), static_cast<quint8>(options.slave),
                          static_cast<quint8>(options.pointType),
                          static_cast<quint16>(options.address), // 65536 is held as 0
                          static_cast<quint16>(options.length), 1000);
        // The scan cycle is one of the document's workers; the handler below stops it after its
        // first completed scan, so only one poll result is used.
        CScanCycle& cycle = doc.workers().get<CScanCycle>();
        bool completed = false;
        // Queued: a poll that the link refuses at once completes inside start(), before the event loop
        // runs, and an exit() then would be lost.
        QObject::connect(
            &cycle, &CScanCycle::scanCompleted, &app,
            [&] {
                completed = true;
                cycle.stop();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        // A lost link ends the loop with completed still false, so after the message the exit code
        // stays poll failed.
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [&](const QString& name) {
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(0);
        });
        // A termination signal only ends the loop; the stop and the close below still run.
        session.onTerminationSignal([&](int) { QCoreApplication::exit(0); });
        // A serial port is opened by the library in the background: one scan window tick's grace.
        cycle.start(uri.isSerial() ? 50 : 0);
        QCoreApplication::exec();
        // Stopped again after exec, because the link-loss and signal paths do not stop the cycle
        // themselves.
        cycle.stop();

        const CModbusMsg& block = doc.definition();
        if (!completed) {
            exitCode = ExitCode::PollFailed;
        } else if (block.completionCode != Completion::Success) {
            fail(QStringLiteral("poll failed: %1").arg(StatusText::text(block.completionCode)));
            exitCode = ExitCode::PollFailed;
        } else {
            // addressStyle combines --hex-addresses and the protocol-address choice into the style
            // of the match labels.
            const QList<CValueFinder::Match> matches = CValueFinder::find(
                block, options.value, options.tolerance,
                ValueFormat::addressStyle(options.hexAddresses, options.protocolAddresses));
            for (const CValueFinder::Match& m : matches) {
                if (options.json) {
                    const QByteArray line = findJson(doc, m);
                    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                    continue;
                }
                const QString line = QStringLiteral("%1 %2 %3\n")
                                         .arg(m.label, DisplayFormat::name(m.displayFormat), m.valueText);
                std::fputs(line.toLocal8Bit().constData(), stdout);
            }
            // Flushed once, after all matches, on both the text and the JSON paths.
            std::fflush(stdout);
            // An empty match list gives NotFound, status 1 in the epilogue's list.
            exitCode = matches.isEmpty() ? NotFound : ExitCode::Success;
        }
    }
    // Every path that got a connection reaches this line, including failed polls and the not-found
    // case.
    session.connections().closeAll();
    return exitCode;
}
