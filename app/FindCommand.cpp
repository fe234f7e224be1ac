#include "app/FindCommand.h"

#include "app/HeadlessSession.h"
#include "display/StatusText.h"
#include "display/ValueFinder.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/ModbusTypes.h"
#include "scan/PollOptions.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

enum ExitCode
{
    Found = 0,
    NotFound = 1, // the poll succeeded but the value is nowhere in the block
    BadCommandLine = 2,
    NoConnection = 3,
    PollFailed = 4
};

// One poll answers at most 125 registers.
constexpr int kMaxLength = 125;

void fail(const QString& message)
{
    std::fprintf(stderr, "quorvel64 find: %s\n", message.toLocal8Bit().constData());
}

bool number(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

const char* CFindOptions::usage()
{
    return "usage: quorvel64 find CONNECTION --slave N --type 3|4 --address A --length L VALUE [--tolerance "
           "T]\n"
           "                      [--hex-addresses]\n"
           "Polls the register block once and lists every place where VALUE appears: at every register of\n"
           "the block, in every numeric display format and both register orders. One line per match:\n"
           "the address label, the format's name and the value text.\n"
           "  CONNECTION        tcp://HOST[:PORT], telnet://HOST[:PORT], rtu+tcp://HOST[:PORT],\n"
           "                    ascii+tcp://HOST[:PORT], tls://HOST[:PORT]?ca=&cert=&key=, rtu:DEVICE, ...\n"
           "  --type            3 holding registers, 4 input registers\n"
           "  --address         first register, 1 to 65536\n"
           "  --length          number of registers, 1 to 125\n"
           "  --tolerance T     how far a value may lie from VALUE (default 0: exactly; single floats\n"
           "                    are compared with VALUE rounded to single precision)\n"
           "Exit status: 0 found, 1 not found, 2 bad command line, 3 no connection, 4 poll failed.\n";
}

bool CFindOptions::parse(const QStringList& args, CFindOptions& out, QString& error)
{
    CFindOptions o;
    bool haveType = false, haveAddress = false, haveLength = false, haveValue = false;
    // "--name value" and "--name=value" alike.
    QString inlineValue;
    bool hasInline = false;
    const auto valueOf = [&args, &error, &inlineValue, &hasInline](int& k, const QString& name,
                                                                   QString& text) {
        if (hasInline) {
            text = inlineValue;
            return true;
        }
        if (k + 1 >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }
        text = args[++k];
        return true;
    };
    for (int k = 0; k < args.size(); ++k) {
        QString arg = args[k];
        QString text;
        hasInline = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            const int eq = int(arg.indexOf(QLatin1Char('=')));
            inlineValue = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasInline = true;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out = CFindOptions();
            out.help = true;
            return true;
        }
        if (arg == QLatin1String("--hex-addresses")) {
            o.hexAddresses = true;
        } else if (arg == QLatin1String("--slave")) {
            if (!valueOf(k, arg, text))
                return false;
            if (!number(text, 0, 255, o.slave)) {
                error = QStringLiteral("--slave must be 0 to 255, not \"%1\"").arg(text);
                return false;
            }
        } else if (arg == QLatin1String("--type")) {
            if (!valueOf(k, arg, text))
                return false;
            if (!number(text, PointType::HoldingRegister, PointType::InputRegister, o.pointType)) {
                error =
                    QStringLiteral("--type must be 3 (holding registers) or 4 (input registers), not \"%1\"")
                        .arg(text);
                return false;
            }
            haveType = true;
        } else if (arg == QLatin1String("--address")) {
            if (!valueOf(k, arg, text))
                return false;
            if (!number(text, 1, 65536, o.address)) {
                error = QStringLiteral("--address must be 1 to 65536, not \"%1\"").arg(text);
                return false;
            }
            haveAddress = true;
        } else if (arg == QLatin1String("--length")) {
            if (!valueOf(k, arg, text))
                return false;
            if (!number(text, 1, kMaxLength, o.length)) {
                error = QStringLiteral("--length must be 1 to %1, not \"%2\"").arg(kMaxLength).arg(text);
                return false;
            }
            haveLength = true;
        } else if (arg == QLatin1String("--tolerance")) {
            if (!valueOf(k, arg, text))
                return false;
            if (!CValueFinder::parseNumber(text, o.tolerance) || o.tolerance < 0) {
                error = QStringLiteral("--tolerance must be a number of 0 or more, not \"%1\"").arg(text);
                return false;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        } else if (o.connection.isEmpty()) {
            o.connection = arg;
        } else if (!haveValue) {
            // A negative value looks like no option: "-12.5" is taken as the value.
            if (!CValueFinder::parseNumber(arg, o.value)) {
                error = QStringLiteral("\"%1\" is not a number").arg(arg);
                return false;
            }
            o.valueText = arg;
            haveValue = true;
        } else {
            error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return false;
        }
    }
    if (o.connection.isEmpty() || !haveValue || !haveType || !haveAddress || !haveLength) {
        error = QStringLiteral("needs CONNECTION, --type, --address, --length and VALUE (see --help)");
        return false;
    }
    if (o.address + o.length - 1 > 65536) {
        error = QStringLiteral("the block runs past register 65536");
        return false;
    }
    out = o;
    return true;
}

int runFindCommand(int argc, char* argv[])
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    CFindOptions options;
    QString error;
    if (!CFindOptions::parse(args, options, error)) {
        fail(error);
        return BadCommandLine;
    }
    if (options.help) {
        std::fputs(CFindOptions::usage(), stdout);
        return Found;
    }
    CConnectionUri uri;
    if (!CConnectionUri::parse(options.connection, uri, error)) {
        fail(error);
        return BadCommandLine;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));
    CHeadlessSession session(-1);
    CConnect* connection = session.open(uri, error, 10000);
    if (!connection) {
        fail(error);
        return NoConnection;
    }

    int exitCode = PollFailed;
    {
        CQuorvel64Doc doc(session.host());
        doc.onNewDocument(QStringLiteral("find"));
        doc.setDefinition(connection->name(), static_cast<quint8>(options.slave),
                          static_cast<quint8>(options.pointType),
                          static_cast<quint16>(options.address), // 65536 is held as 0
                          static_cast<quint16>(options.length), 1000);
        CScanCycle cycle(doc);
        bool completed = false;
        QObject::connect(&cycle, &CScanCycle::scanCompleted, &app, [&] {
            completed = true;
            cycle.stop();
            QCoreApplication::exit(0);
        });
        QObject::connect(&session, &CHeadlessSession::linkLost, &app, [&](const QString& name) {
            fail(QStringLiteral("connection %1 lost").arg(name));
            QCoreApplication::exit(0);
        });
        session.onTerminationSignal([&](int) { QCoreApplication::exit(0); });
        // A serial port is opened by the library in the background: one scan window tick's grace.
        cycle.start(uri.isSerial() ? 50 : 0);
        QCoreApplication::exec();
        cycle.stop();

        const CModbusMsg& block = doc.definition();
        if (!completed) {
            exitCode = PollFailed;
        } else if (block.completionCode != Completion::Success) {
            fail(QStringLiteral("poll failed: %1").arg(StatusText::text(block.completionCode)));
            exitCode = PollFailed;
        } else {
            const QList<CValueFinder::Match> matches =
                CValueFinder::find(block, options.value, options.tolerance, options.hexAddresses);
            for (const CValueFinder::Match& m : matches) {
                const QString line =
                    QStringLiteral("%1 %2 %3\n")
                        .arg(m.label, CPollOptions::formatName(m.displayFormat), m.valueText);
                std::fputs(line.toLocal8Bit().constData(), stdout);
            }
            std::fflush(stdout);
            exitCode = matches.isEmpty() ? NotFound : Found;
        }
    }
    session.connections().closeAll();
    return exitCode;
}
