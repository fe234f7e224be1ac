/*
 * Runs `quorvel64 scan` without a window. The options are parsed and checked against each other,
 * the connection text is checked against the slave ids it allows, and one connection is opened
 * through a headless session. Then either runBusScan tries each slave id, or runSweep maps one
 * slave's addresses. Both follow one pattern: signal handlers record progress, results, a failure
 * or a signal, the job starts after a short delay, and QCoreApplication::exec() runs until a
 * handler calls exit. Results then go to stdout, which is flushed per write, while the progress
 * bar goes to stderr.
 */
#include "app/ScanCommand.h"

#include "app/CommandStart.h"
#include "app/HeadlessSession.h"
#include "link/BusScan.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/MachineText.h"
#include "link/ModbusTypes.h"
#include "link/RegisterSweep.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

// Every error of this command goes through commandError under the name "scan".
void fail(const QString& message)
{
    commandError("scan", message);
}

// Flushed on each call so that each id or range reaches a pipe or a file as soon as it is printed.
void print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar
{
public:
    // Set once: with stderr redirected, show() never draws, so clear() never has a bar to erase
    // either.
    ProgressBar() : m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressBar() { clear(); }

    void show(int done, int total, const QString& what)
    {
        // A total of zero or less would divide by zero in the fill computation, so nothing is
        // drawn then.
        if (!m_shown || total <= 0)
            return;
        constexpr int kWidth = 30;
        // The product is taken in qint64 so that done * 30 cannot overflow int; e.g. done 120 of
        // total 247 gives 3600 / 247 = 14 '#' and 16 spaces.
        const int filled = int(qint64(done) * kWidth / total);
        // The leading \r returns to the start of the line, so each call draws over the previous
        // bar instead of adding a line.
        const QByteArray line =
            QStringLiteral("\r[%1%2] %3/%4 %5")
                .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char(' ')))
                .arg(done)
                .arg(total)
                .arg(what)
                .toLocal8Bit();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }
    // Takes the bar off the line, so that a result can be printed where it stood.
    void clear()
    {
        if (!m_drawn)
            return;
        // \r with the ANSI erase-to-end-of-line sequence blanks the whole bar line and leaves the
        // cursor at its start.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }

private:
    bool m_shown;
    bool m_drawn = false;
};

// The "exception" key is always written: the exception code as a number for an exception answer,
// else null. "status" is added only for an outcome that is neither success nor an exception, and
// "identification" only when it was asked for, inserted as ready JSON text.
QByteArray foundJson(const CBusScan::Found& f)
{
    CJsonLine json;
    json.add("slave", f.slave).add("answer", f.answerName());
    if (Completion::isException(f.code))
        json.add("exception", int(f.code));
    else
        json.addNull("exception");
    if (f.code != Completion::Success && !Completion::isException(f.code))
        json.add("status", Completion::text(f.code));
    if (f.identAsked)
        json.addRaw("identification", f.ident.json());
    return json.line();
}

// Gives a first line "slave answer", then with --ident one indented line per identification entry,
// or a placeholder line when the identification came back empty.
QByteArray foundText(const CBusScan::Found& f)
{
    // What a slave sent is shown with its control characters escaped, line by line.
    QStringList lines{QStringLiteral("%1 %2").arg(f.slave).arg(f.answerText())};
    if (f.identAsked) {
        const QStringList ident = f.ident.lines();
        if (ident.isEmpty())
            lines << QStringLiteral("    no identification");
        for (const QString& l : ident)
            lines << QStringLiteral("    ") + TerminalText::escaped(l);
    }
    return lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n';
}

QByteArray rangeJson(int pointType, const CRegisterSweep::Range& r)
{
    // r.state indexes this array directly, so its order has to match the order of
    // CRegisterSweep::Range's state values.
    static const char* const kStates[] = {"readable", "exception", "no answer", "error", "not tried"};
    CJsonLine json;
    json.add("type", pointType)
        .add("first", r.first)
        .add("last", r.last)
        .add("label", CRegisterSweep::label(pointType, r.first) + QLatin1Char('-') +
                          CRegisterSweep::label(pointType, r.last))
        .add("state", kStates[r.state]);
    // A numeric exception code is written only for a Refused range; every other state writes null,
    // so each line has the same keys.
    if (r.state == CRegisterSweep::Range::Refused)
        json.add("exception", int(r.code));
    else
        json.addNull("exception");
    json.add("exact", r.exact);
    return json.line();
}

// The handlers capture the locals by reference and are only called while exec() runs below, inside
// this frame. The exit code depends only on whether any range came out Readable, not on whether
// the sweep finished without error.
int runSweep(const CScanOptions& options, CHeadlessSession& session, CConnect& connection, int startDelayMs)
{
    CRegisterSweep sweep(session.connections(), session.host().takeOwnerId());
    ProgressBar bar;
    QObject::connect(&sweep, &CRegisterSweep::progress,
                     [&](int requests, int max) { bar.show(requests, max, QStringLiteral("requests")); });
    QString failure;
    // The only normal way out of the loop: a non-empty error becomes the failure that is reported
    // after the ranges have been printed.
    QObject::connect(&sweep, &CRegisterSweep::finished, [&](const QString& error) {
        if (!error.isEmpty())
            failure = error;
        QCoreApplication::exit(0);
    });
    // Records why and cancels, but does not leave the loop itself, unlike the termination handler
    // below.
    QObject::connect(&session, &CHeadlessSession::linkLost, [&](const QString& name) {
        failure = QStringLiteral("connection %1 lost").arg(name);
        sweep.cancel();
    });
    // SIGINT or SIGTERM cancels and leaves the loop at once, so the ranges settled so far are
    // still printed below.
    session.onTerminationSignal([&](int) {
        sweep.cancel();
        QCoreApplication::exit(0);
    });
    CRegisterSweep::Settings s;
    s.connection = connection.name();
    s.slave = options.slave;
    s.pointType = quint8(options.pointType);
    s.first = options.rangeFirst;
    s.last = options.rangeLast;
    s.maxRequests = options.maxRequests;
    s.timeoutMs = options.timeoutMs;
    // A serial port is opened by the library in the background: a scan window tick's grace.
    QTimer::singleShot(startDelayMs, [&] {
        QString error;
        // A start that is refused ends the loop at once, with the start's reason as the failure.
        if (!sweep.start(s, error)) {
            failure = error;
            QCoreApplication::exit(0);
        }
    });
    // Blocks until one of the handlers above calls QCoreApplication::exit.
    QCoreApplication::exec();
    // Cleared before the results, so the first range does not land on the bar's line.
    bar.clear();
    bool readable = false;
    // Every range is printed whatever its state, including ones that are not tried; only a
    // Readable one counts towards success.
    for (const CRegisterSweep::Range& r : sweep.ranges()) {
        readable = readable || r.state == CRegisterSweep::Range::Readable;
        print(options.json ? rangeJson(options.pointType, r)
                           : CRegisterSweep::rangeText(options.pointType, r).toLocal8Bit() + '\n');
    }
    // A recorded failure is reported in preference; otherwise a sweep that left ranges unsettled
    // names the number of requests it sent.
    if (!failure.isEmpty())
        fail(failure);
    else if (!sweep.isComplete())
        fail(QStringLiteral("not every range was settled after %1 requests (--max-requests)")
                 .arg(sweep.requests()));
    return readable ? ExitCode::Success : ExitCode::Failure;
}

// The same loop as runSweep, but each slave is printed as soon as it is found. Success means at
// least one slave was found, even when the scan was interrupted or ended with an error.
int runBusScan(const CScanOptions& options, CHeadlessSession& session, CConnect& connection, int startDelayMs)
{
    CBusScan scan(session.connections(), session.host().takeOwnerId());
    ProgressBar bar;
    QObject::connect(&scan, &CBusScan::progress,
                     [&](int done, int total) { bar.show(done, total, QStringLiteral("ids")); });
    QObject::connect(&scan, &CBusScan::slaveFound, [&](const CBusScan::Found& f) {
        // Erased before the result so the result takes the bar's line; the next progress signal
        // draws the bar again below it.
        bar.clear();
        print(options.json ? foundJson(f) : foundText(f));
    });
    QString failure;
    QObject::connect(&scan, &CBusScan::finished, [&](const QString& error) {
        if (!error.isEmpty())
            failure = error;
        QCoreApplication::exit(0);
    });
    QObject::connect(&session, &CHeadlessSession::linkLost, [&](const QString& name) {
        failure = QStringLiteral("connection %1 lost").arg(name);
        scan.cancel();
    });
    session.onTerminationSignal([&](int) {
        scan.cancel();
        QCoreApplication::exit(0);
    });
    CBusScan::Settings s;
    s.connection = connection.name();
    s.first = options.first;
    s.last = options.last;
    s.pointType = quint8(options.pointType);
    s.address = options.address;
    s.identify = options.identify;
    s.timeoutMs = options.timeoutMs;
    // A serial port is opened by the library in the background: a scan window tick's grace.
    QTimer::singleShot(startDelayMs, [&] {
        QString error;
        if (!scan.start(s, error)) {
            failure = error;
            QCoreApplication::exit(0);
        }
    });
    QCoreApplication::exec();
    bar.clear();
    // An interrupted scan without a recorded failure reports how many of the ids were tried.
    if (!failure.isEmpty())
        fail(failure);
    else if (scan.wasCancelled())
        fail(QStringLiteral("interrupted after %1 of %2 ids").arg(scan.done()).arg(scan.total()));
    return scan.found().isEmpty() ? ExitCode::Failure : ExitCode::Success;
}

} // namespace

// Splits on '-', so "7" gives 7-7, "10-20" gives 10 and 20, and "20-10" fails a > b. A negative
// number such as "-5" splits into an empty first part that does not convert, and "1-2-3" has three
// parts: both are refused with the same message.
bool parseNumberRange(const QString& option, const QString& text, int low, int high, int& first, int& last,
                      QString& error)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    bool ok = parts.size() == 1 || parts.size() == 2;
    int a = 0;
    int b = 0;
    if (ok)
        a = parts[0].trimmed().toInt(&ok);
    if (ok)
        b = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : a;
    if (!ok || a < low || b > high || a > b) {
        error = QStringLiteral("--%1 must be A-B with %2 <= A <= B <= %3, not \"%4\"")
                    .arg(option)
                    .arg(low)
                    .arg(high)
                    .arg(text);
        return false;
    }
    first = a;
    last = b;
    return true;
}

// Both parse() and usage() build the option set from here, so the help text and the accepted
// options come from one place.
CCommandLine CScanOptions::commandLine()
{
    CCommandLine line(
        QStringLiteral("scan"),
        {QStringLiteral(
             "CONNECTION [--slaves A-B] [--timeout MS] [--type T] [--address A] [--ident] [--json]"),
         QStringLiteral("CONNECTION --slave N --map [--type T] [--range A-B] [--max-requests N] [--json]")},
        QStringLiteral(
            "Finds the slaves on a connection: sends one short read to each slave id in turn and prints "
            "every id\n"
            "that answers, as it is found, with data or with an exception (an exception still means that a\n"
            "device is there). An id that does not answer within the time-out is absent, and so is one for\n"
            "which a gateway answers that it has no path to it or no answer from it (exceptions 0A, 0B).\n"
            "\n"
            "With --map: sweeps one slave's map of the point type instead. Reads large blocks, halves the\n"
            "blocks that are refused, and prints the address ranges that can be read and why the others\n"
            "cannot. What the request limit left unsettled is printed as such.\n"
            "\n"
            "Progress goes to stderr while it is a terminal. SIGINT ends the scan with what was found."));
    line.describeConnections();
    line.addOption(QStringLiteral("slaves"), QStringLiteral("A-B"),
                   QStringLiteral("the slave ids to try (default 1-247; 0 only on modbus/TCP, where it is\n"
                                  "an ordinary unit id)"));
    line.addOption(QStringLiteral("timeout"), QStringLiteral("MS"),
                   QStringLiteral("how long each id has to answer, 1 to 600000 ms (default: the\n"
                                  "connection's, 2000 unless it says timeout=)"));
    line.addOption(QStringLiteral("type"), QStringLiteral("T"),
                   QStringLiteral("point type to read: 1 coils, 2 inputs, 3 holding registers (default),\n"
                                  "4 input registers"));
    line.addOption(QStringLiteral("address"), QStringLiteral("A"),
                   QStringLiteral("the point to read from each id, 1 to 65536 (default 1)"));
    line.addSwitch(QStringLiteral("ident"),
                   QStringLiteral("also ask every id found what it is (device identification, 43/14;\n"
                                  "Report Slave ID, 17)"));
    line.addOption(QStringLiteral("slave"), QStringLiteral("N"),
                   QStringLiteral("the slave to sweep (--map)"));
    line.addSwitch(QStringLiteral("map"), QStringLiteral("sweep the register map of --slave"));
    line.addOption(QStringLiteral("range"), QStringLiteral("A-B"),
                   QStringLiteral("the addresses to sweep, within 1-65536 (default 1-65536)"));
    line.addOption(QStringLiteral("max-requests"), QStringLiteral("N"),
                   QStringLiteral("the most requests a sweep sends, 1 to 1000000 (default 3000)"));
    line.addOption(QStringLiteral("poll-delay"), QStringLiteral("MS"),
                   QStringLiteral("pause before each request on the link, 0 to 10000 ms (default 250 on\n"
                                  "serial, modem and Telnet links, none on modbus/TCP and TLS links)"));
    line.addSwitch(
        QStringLiteral("json"),
        QStringLiteral("JSON Lines: one object per id found (slave, answer, exception, and\n"
                       "identification with --ident), or per range of a sweep (type, first, last,\n"
                       "label, state, exception, exact)"));
    line.setEpilogue(QStringLiteral("Exit status: 0 a slave found (a readable range swept), 1 none, 2 bad "
                                    "command line, 3 no connection."));
    return line;
}

QString CScanOptions::usage()
{
    return commandLine().helpText();
}

bool CScanOptions::parse(const QStringList& args, CScanOptions& out, QString& error)
{
    CCommandLine line = commandLine();
    if (!line.parse(args, error))
        return false;
    CScanOptions o;
    // With --help or --version nothing else is checked; out gets only what answersHelpOrVersion
    // set in a fresh option set.
    if (line.answersHelpOrVersion(o)) {
        out = o;
        return true;
    }
    const auto number = [&](const char* name, qint64 low, qint64 high, const QString& what, int& target) {
        return line.readNumber(QLatin1String(name), low, high, what, target, error);
    };
    // Stops at the first number out of bounds, with the message readNumber puts into error.
    // --timeout, --type, --poll-delay and --json are accepted in both modes.
    if (!number("timeout", 1, 600000, QStringLiteral("1 to 600000 ms"), o.timeoutMs) ||
        !number("type", PointType::CoilStatus, PointType::InputRegister, QStringLiteral("1 to 4"),
                o.pointType) ||
        !number("address", 1, 65536, QStringLiteral("1 to 65536"), o.address) ||
        !number("slave", 0, 255, QStringLiteral("0 to 255"), o.slave) ||
        !number("max-requests", 1, 1000000, QStringLiteral("1 to 1000000"), o.maxRequests) ||
        !number("poll-delay", 0, 10000, QStringLiteral("0 to 10000 ms"), o.pollDelayMs))
        return false;
    // Allows 0 here: whether 0 is a broadcast depends on the connection's framing, which
    // runScanCommand checks once the connection text is parsed.
    if (line.isSet(QStringLiteral("slaves")) &&
        !parseNumberRange(QStringLiteral("slaves"), line.value(QStringLiteral("slaves")), 0, 255, o.first,
                          o.last, error))
        return false;
    if (line.isSet(QStringLiteral("range")) &&
        !parseNumberRange(QStringLiteral("range"), line.value(QStringLiteral("range")), 1, 65536,
                          o.rangeFirst, o.rangeLast, error))
        return false;
    o.identify = line.isSet(QStringLiteral("ident"));
    o.json = line.isSet(QStringLiteral("json"));
    o.map = line.isSet(QStringLiteral("map"));
    const QStringList positional = line.positional();
    // Exactly one connection; with more, the message names the second positional argument.
    if (positional.size() != 1) {
        error = positional.isEmpty() ? QStringLiteral("needs CONNECTION (see --help)")
                                     : QStringLiteral("unexpected argument \"%1\"").arg(positional[1]);
        return false;
    }
    o.connection = positional[0];
    // slave keeps its default of -1 unless --slave was given (0 to 255), so a negative value means
    // --map came without --slave.
    if (o.map && o.slave < 0) {
        error = QStringLiteral("--map needs --slave");
        return false;
    }
    // The two modes take disjoint options, so a mixed command line is rejected rather than having
    // some options ignored.
    if (!o.map && (line.isSet(QStringLiteral("slave")) || line.isSet(QStringLiteral("range")) ||
                   line.isSet(QStringLiteral("max-requests")))) {
        error = QStringLiteral("--slave, --range and --max-requests go with --map (a scan takes --slaves)");
        return false;
    }
    if (o.map &&
        (line.isSet(QStringLiteral("slaves")) || o.identify || line.isSet(QStringLiteral("address")))) {
        error = QStringLiteral("--slaves, --ident and --address go with a scan, not with --map");
        return false;
    }
    out = o;
    return true;
}

int runScanCommand(int argc, char* argv[])
{
    CScanOptions options;
    // A value here means the command already ended (help, version or a bad command line) and
    // nothing is opened.
    if (const std::optional<int> done = readCommandLine("scan", argc, argv, options))
        return *done;
    QString error;
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return ExitCode::BadCommandLine;
    }
    // Slave 0 is the broadcast of serial framing, which nobody answers: only modbus/TCP frames try it.
    const bool tcp = uri.settings.traits().mbap;
    // With --map the --slaves range is not used, so only the scan's first id is checked here; the
    // sweep's slave is checked next.
    if (!tcp && !options.map && options.first == 0) {
        fail(QStringLiteral(
            "--slaves: 0 is the broadcast on this connection, which no slave answers; start at 1"));
        return ExitCode::BadCommandLine;
    }
    if (!tcp && options.map && options.slave == 0) {
        fail(QStringLiteral("--slave: 0 is the broadcast on this connection, which no slave answers"));
        return ExitCode::BadCommandLine;
    }

    // Created only after the checks above, which need no event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));
    CHeadlessSession session(options.pollDelayMs);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return ExitCode::NoConnection;
    }
    // Only serial links get the 50 ms grace before the first request; other links start at once.
    const int startDelayMs = uri.isSerial() ? 50 : 0;
    const int exitCode = options.map ? runSweep(options, session, *connection, startDelayMs)
                                     : runBusScan(options, session, *connection, startDelayMs);
    // Connections are closed before the process returns its exit code.
    session.connections().closeAll();
    return exitCode;
}
