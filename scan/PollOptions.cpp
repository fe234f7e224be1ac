#include "scan/PollOptions.h"

#include <array>
#include <limits>
#include <utility>

namespace {

const std::array<std::pair<const char*, int>, 12> formatNames = {{
    {"binary", 0},
    {"hex", 1},
    {"unsigned", 2},
    {"float-lsrf", 3},
    {"float-msrf", 4},
    {"double-lsrf", 5},
    {"double-msrf", 6},
    {"integer", 7},
    {"long-lsrf", 8},
    {"long-msrf", 9},
    {"ulong-lsrf", 10},
    {"ulong-msrf", 11},
}};

bool number(const QString& text, qint64 low, qint64 high, qint64& out)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

const char* CPollOptions::usage()
{
    return "Usage: quorvel64 poll CONNECTION --slave N --type 1|2|3|4 --address A --length L [options]\n"
           "\n"
           "Polls one block of a Modbus slave the way a scan window does and prints each answer as the\n"
           "data view shows it: the status text when the poll failed, then one line per point, the\n"
           "address label followed by the value text.\n"
           "\n"
           "CONNECTION:\n"
           "  tcp://HOST[:PORT]       modbus/TCP; HOST is an IPv4 address, a host name or [IPv6]; port 502\n"
           "  telnet://HOST[:PORT]    serial server reached through Telnet\n"
           "  rtu:DEVICE              serial line with RTU framing, e.g. rtu:/dev/ttyUSB0\n"
           "  ascii:DEVICE            serial line with ASCII framing\n"
           "  enron-rtu:DEVICE        Daniel/Enron/Omni 32-bit registers, RTU framing\n"
           "  enron-ascii:DEVICE      Daniel/Enron/Omni 32-bit registers, ASCII framing\n"
           "  followed where they apply by ?baud=N&parity=none|odd|even&bits=7|8&stop=1|2&timeout=MS\n"
           "\n"
           "Options:\n"
           "  --slave N          slave address, 1 to 255 (default 1)\n"
           "  --type T           point type: 1 coil status, 2 input status, 3 holding registers,\n"
           "                     4 input registers\n"
           "  --address A        first point, 1 to 65536 (40001 is holding register address 1)\n"
           "  --length L         number of points, 1 to 2000\n"
           "  --format CODE      display format, by code or name (default 2, unsigned):\n"
           "                     0 binary, 1 hex, 2 unsigned, 7 integer, 9 long-msrf, 8 long-lsrf,\n"
           "                     11 ulong-msrf, 10 ulong-lsrf, 4 float-msrf, 3 float-lsrf,\n"
           "                     6 double-msrf, 5 double-lsrf\n"
           "  --hex-addresses    show addresses in hexadecimal\n"
           "  --rate MS          scan rate in milliseconds (default 1000); with 0 the next poll starts\n"
           "                     as soon as the previous one completes\n"
           "  --count N          stop after N completed polls (default: poll until stopped)\n"
           "  --poll-delay MS    the library's delay before each request, 0 to 10000 ms\n"
           "  --capture FILE     also write each scan to a text capture file (replaced)\n"
           "  --help             show this text\n"
           "\n"
           "Exit status: 0 when the last poll succeeded, 1 when it failed or the connection was lost,\n"
           "2 for a bad command line, 3 when the connection cannot be made.\n";
}

QString CPollOptions::formatName(int code)
{
    for (const auto& [name, value] : formatNames) {
        if (value == code)
            return QLatin1String(name);
    }
    return QString::number(code);
}

int CPollOptions::formatCode(const QString& text)
{
    qint64 code = 0;
    if (number(text, 0, 11, code))
        return int(code);
    for (const auto& [name, value] : formatNames) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return -1;
}

bool CPollOptions::parse(const QStringList& args, CPollOptions& out, QString& error)
{
    CPollOptions o;
    bool haveType = false, haveAddress = false, haveLength = false;
    for (int k = 0; k < args.size(); ++k) {
        QString arg = args[k];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out = CPollOptions();
            out.help = true;
            return true;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!o.connection.isEmpty()) {
                error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
                return false;
            }
            o.connection = arg;
            continue;
        }
        QString value;
        bool hasValue = false;
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        if (arg == QLatin1String("--hex-addresses")) {
            if (hasValue) {
                error = QStringLiteral("--hex-addresses takes no value");
                return false;
            }
            o.hexAddresses = true;
            continue;
        }
        static const QStringList withValue = {
            QStringLiteral("--slave"),  QStringLiteral("--type"),       QStringLiteral("--address"),
            QStringLiteral("--length"), QStringLiteral("--format"),     QStringLiteral("--rate"),
            QStringLiteral("--count"),  QStringLiteral("--poll-delay"), QStringLiteral("--capture"),
        };
        if (!withValue.contains(arg)) {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return false;
        }
        if (!hasValue) {
            if (k + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            value = args[++k];
        }
        qint64 n = 0;
        const auto needNumber = [&](qint64 low, qint64 high, const char* what) {
            if (number(value, low, high, n))
                return true;
            error = QStringLiteral("%1 must be %2, not \"%3\"").arg(arg, QLatin1String(what), value);
            return false;
        };
        if (arg == QLatin1String("--slave")) {
            if (!needNumber(1, 255, "1 to 255"))
                return false;
            o.slave = int(n);
        } else if (arg == QLatin1String("--type")) {
            if (!needNumber(1, 4, "1, 2, 3 or 4"))
                return false;
            o.pointType = int(n);
            haveType = true;
        } else if (arg == QLatin1String("--address")) {
            if (!needNumber(1, 65536, "1 to 65536"))
                return false;
            o.address = int(n);
            haveAddress = true;
        } else if (arg == QLatin1String("--length")) {
            if (!needNumber(1, 2000, "1 to 2000"))
                return false;
            o.length = int(n);
            haveLength = true;
        } else if (arg == QLatin1String("--format")) {
            o.displayFormat = formatCode(value);
            if (o.displayFormat < 0) {
                error = QStringLiteral("unknown display format \"%1\"").arg(value);
                return false;
            }
        } else if (arg == QLatin1String("--rate")) {
            if (!needNumber(0, 3600000, "0 to 3600000 ms"))
                return false;
            o.rateMs = int(n);
        } else if (arg == QLatin1String("--count")) {
            if (!needNumber(1, std::numeric_limits<qint64>::max(), "a positive number"))
                return false;
            o.count = n;
        } else if (arg == QLatin1String("--poll-delay")) {
            if (!needNumber(0, 10000, "0 to 10000 ms"))
                return false;
            o.pollDelayMs = int(n);
        } else if (arg == QLatin1String("--capture")) {
            if (value.isEmpty()) {
                error = QStringLiteral("--capture needs a file name");
                return false;
            }
            o.capturePath = value;
        }
    }
    if (o.connection.isEmpty()) {
        error = QStringLiteral("no connection given (try --help)");
        return false;
    }
    if (!haveType || !haveAddress || !haveLength) {
        error = QStringLiteral("--type, --address and --length are required");
        return false;
    }
    out = o;
    return true;
}
