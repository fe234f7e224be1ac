#include "script/ScriptOptions.h"

namespace {

bool number(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

const char* CScriptOptions::usage()
{
    return "usage: quorvel64 script FILE --connect CONNECTION [options]\n"
           "Runs a test script against the slaves of one connection and prints one line per step.\n"
           "\n"
           "  --connect CONNECTION  tcp://HOST[:PORT], telnet://HOST[:PORT], rtu:DEVICE, ascii:DEVICE,\n"
           "                        enron-rtu:DEVICE or enron-ascii:DEVICE, with ?baud=&parity=&bits=\n"
           "                        &stop=&timeout= where they apply\n"
           "  --format CODE         display format of the document, 0 to 11 (default 2): byte lists are\n"
           "                        decimal for 2 and 7, hexadecimal otherwise\n"
           "  --loops N             passes through the script, 1 to 100 (default 1); a pass ends at an\n"
           "                        END line or at the end of the file\n"
           "  --delay MS            pause between steps, 0 to 5000 ms (default 0)\n"
           "  --log FILE            write a record of every failed step to FILE\n"
           "  --junit FILE          write a JUnit XML report to FILE\n"
           "  --poll-delay MS       the library's delay before each request, 0 to 10000 ms\n"
           "  --help                show this text\n"
           "\n"
           "Exit status: 0 when every step passed, 1 when a step failed, 2 for a bad command line or an\n"
           "unreadable file, 3 when the connection cannot be opened, 128 + the signal's number (130, 143)\n"
           "when SIGINT or SIGTERM stopped the run after its current step; the summary and the JUnit\n"
           "report then hold the steps that ran.\n";
}

bool CScriptOptions::parse(const QStringList& args, CScriptOptions& out, QString& error)
{
    out = CScriptOptions();
    bool haveConnection = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out.help = true;
            return true;
        }
        const bool takesValue = a == QLatin1String("--connect") || a == QLatin1String("--format") ||
                                a == QLatin1String("--loops") || a == QLatin1String("--delay") ||
                                a == QLatin1String("--log") || a == QLatin1String("--junit") ||
                                a == QLatin1String("--poll-delay");
        if (takesValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--connect")) {
                out.connection = value;
                haveConnection = true;
            } else if (a == QLatin1String("--format")) {
                if (!number(value, 0, 11, out.displayFormat)) {
                    error = QStringLiteral("--format must be a display format code from 0 to 11");
                    return false;
                }
            } else if (a == QLatin1String("--loops")) {
                if (!number(value, 1, 100, out.loops)) {
                    error = QStringLiteral(
                        "--loops must be from 1 to 100 (a run without end is not possible here)");
                    return false;
                }
            } else if (a == QLatin1String("--delay")) {
                if (!number(value, 0, 5000, out.delayMs)) {
                    error = QStringLiteral("--delay must be from 0 to 5000 ms");
                    return false;
                }
            } else if (a == QLatin1String("--poll-delay")) {
                if (!number(value, 0, 10000, out.pollDelayMs)) {
                    error = QStringLiteral("--poll-delay must be from 0 to 10000 ms");
                    return false;
                }
            } else if (a == QLatin1String("--log")) {
                out.logPath = value;
            } else {
                out.junitPath = value;
            }
            if (value.isEmpty()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            continue;
        }
        if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (!out.scriptPath.isEmpty()) {
            error = QStringLiteral("more than one script file: %1").arg(a);
            return false;
        }
        out.scriptPath = a;
    }
    if (out.scriptPath.isEmpty()) {
        error = QStringLiteral("no script file given");
        return false;
    }
    if (!haveConnection) {
        error = QStringLiteral("--connect CONNECTION is required");
        return false;
    }
    return true;
}
