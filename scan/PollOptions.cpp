/*
 * Describes and parses the "poll" terminal command. commandLine builds the CCommandLine with every
 * option and its help text. usage returns that help, and parse turns arguments into a
 * CPollOptions. parse fills a local copy and assigns it to `out` only on success or for help and
 * version, so `out` is unchanged when an error is returned. The checks run in a fixed order, and
 * the first one that fails sets `error` and ends parsing.
 */
#include "scan/PollOptions.h"

#include "link/ConnectionSettings.h"
#include "link/DisplayFormats.h"

#include <limits>
#include <type_traits>

CCommandLine CPollOptions::commandLine()
{
    CCommandLine line(
        QStringLiteral("poll"),
        {QStringLiteral("CONNECTION --slave N --type 1|2|3|4 --address A --length L [options]")},
        QStringLiteral(
            "Polls one block of a Modbus slave the way a scan window does and prints each answer as the\n"
            "data view shows it: the status text when the poll failed, then one line per point, the\n"
            "address label followed by the value text."));
    line.describeConnections();
    line.addOption(QStringLiteral("slave"), QStringLiteral("N"),
                   QStringLiteral("slave address, 1 to 255 (default 1)"));
    line.addOption(QStringLiteral("type"), QStringLiteral("T"),
                   QStringLiteral("point type: 1 coil status, 2 input status, 3 holding registers,\n"
                                  "4 input registers"));
    line.addAddressOptions(QStringLiteral("first point"));
    line.addOption(QStringLiteral("length"), QStringLiteral("L"),
                   QStringLiteral("number of points, 1 to 2000"));
    line.addOption(QStringLiteral("format"), QStringLiteral("CODE"),
                   QStringLiteral("display format, by code or name (default 2, unsigned):\n") +
                       DisplayFormat::helpList());
    line.addSwitch(QStringLiteral("hex-addresses"), QStringLiteral("show addresses in hexadecimal"));
    line.addOption(QStringLiteral("rate"), QStringLiteral("MS"),
                   QStringLiteral("scan rate in milliseconds (default 1000); with 0 the next poll starts\n"
                                  "as soon as the previous one completes"));
    line.addOption(QStringLiteral("count"), QStringLiteral("N"),
                   QStringLiteral("stop after N completed polls (default: poll until stopped)"));
    line.addOption(QStringLiteral("poll-delay"), QStringLiteral("MS"),
                   QStringLiteral("pause before each request on the link, 0 to 10000 ms (default 250 on\n"
                                  "serial, modem and Telnet links, none on modbus/TCP and TLS links)"));
    line.addOption(QStringLiteral("reconnect"), QStringLiteral("MS"),
                   QStringLiteral("go on polling across a lost link: make it again, first after MS, then\n"
                                  "after waits that double up to 30 s (default: a lost link ends the poll)"));
    line.addOption(QStringLiteral("capture"), QStringLiteral("FILE"),
                   QStringLiteral("also write each scan to a text capture file (replaced)"));
    line.addOption(QStringLiteral("map"), QStringLiteral("FILE"),
                   QStringLiteral("register map (CSV: address,name,format,factor,offset,unit,decimals);\n"
                                  "each named point's line then reads label, name, scaled value and unit,\n"
                                  "and JSON output gains names and units"));
    line.addSwitch(QStringLiteral("json"),
                   QStringLiteral("JSON Lines: one object per poll, with the time, the request, ok, code,\n"
                                  "status, exception, labels, and after a successful poll values and words"));
    line.addSwitch(QStringLiteral("csv"),
                   QStringLiteral("CSV: a header (time and each point's label), then one row per poll; a\n"
                                  "failed poll's row holds the status text and no values"));
    line.addSwitch(QStringLiteral("timestamps"),
                   QStringLiteral("text output: start each poll's lines with the time of the answer\n"
                                  "(ISO 8601, UTC, milliseconds)"));
    line.setEpilogue(QStringLiteral(
        "Exit status: 0 when the last poll succeeded, 1 when it failed or the connection was lost,\n"
        "2 for a bad command line, 3 when the connection cannot be made."));
    return line;
}

QString CPollOptions::usage()
{
    return commandLine().helpText();
}

bool CPollOptions::parse(const QStringList& args, CPollOptions& out, QString& error)
{
    CCommandLine line = commandLine();
    // Syntax errors reported by CCommandLine come before any value check.
    if (!line.parse(args, error))
        return false;
    CPollOptions o;
    // Help and version are answered before anything is required, so "poll --help" needs no
    // connection.
    if (line.answersHelpOrVersion(o)) {
        out = o;
        return true;
    }
    const QStringList positional = line.positional();
    // Only one positional argument is taken, and the first extra one is named in the error.
    if (positional.size() > 1) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(positional[1]);
        return false;
    }
    // value(0) gives an empty string when no connection was given; that is rejected further down.
    o.connection = positional.value(0);
    // The lambda forwards to readNumber with the option's range and the text of that range for the
    // error message. The target is generic, so each field keeps its own type.
    const auto read = [&](const char* name, qint64 low, qint64 high, const char* what, auto& target) {
        return line.readNumber(QLatin1String(name), low, high, QLatin1String(what), target, error);
    };
    // The reads stop at the first bad value. A count of 0 is refused by the lower bound of 1.
    if (!read("slave", 1, 255, "1 to 255", o.slave) || !read("type", 1, 4, "1, 2, 3 or 4", o.pointType) ||
        !read("length", 1, 2000, "1 to 2000", o.length) ||
        !read("rate", 0, 3600000, "0 to 3600000 ms", o.rateMs) ||
        !read("count", 1, std::numeric_limits<qint64>::max(), "a positive number", o.count) ||
        !read("poll-delay", 0, 10000, "0 to 10000 ms", o.pollDelayMs) ||
        !read("reconnect", 1, CConnectionSettings::kReconnectLimitMs, "1 to 3600000 ms", o.reconnectMs))
        return false;
    if (line.isSet(QStringLiteral("format"))) {
        const QString value = line.value(QStringLiteral("format"));
        // A display format may be given by code or by name; a negative result means it matched
        // neither.
        o.displayFormat = DisplayFormat::fromName(value);
        if (o.displayFormat < 0) {
            error = QStringLiteral("unknown display format \"%1\"").arg(value);
            return false;
        }
    }
    // The address is read through a qint64 that starts at the field's default, then narrowed to
    // the field's own type.
    qint64 address = o.address;
    if (!line.address(address, error))
        return false;
    o.address = static_cast<decltype(o.address)>(address);
    o.protocolAddresses = line.protocolAddresses();
    o.hexAddresses = line.isSet(QStringLiteral("hex-addresses"));
    o.json = line.isSet(QStringLiteral("json"));
    o.csv = line.isSet(QStringLiteral("csv"));
    o.timestamps = line.isSet(QStringLiteral("timestamps"));
    // Adding the three switches as integers catches any two of them given together.
    if (int(o.json) + int(o.csv) + int(o.timestamps) > 1) {
        error = QStringLiteral(
            "--json, --csv and --timestamps exclude each other (JSON and CSV always give the time)");
        return false;
    }
    if (line.isSet(QStringLiteral("capture"))) {
        o.capturePath = line.value(QStringLiteral("capture"));
        // Giving the option with an empty value is an error, not a way to leave it off.
        if (o.capturePath.isEmpty()) {
            error = QStringLiteral("--capture needs a file name");
            return false;
        }
    }
    if (line.isSet(QStringLiteral("map"))) {
        o.mapPath = line.value(QStringLiteral("map"));
        if (o.mapPath.isEmpty()) {
            error = QStringLiteral("--map needs a file name");
            return false;
        }
    }
    // The missing connection is reported only after every option has been checked, so a bad option
    // shows its own error first.
    if (o.connection.isEmpty()) {
        error = QStringLiteral("no connection given (try --help)");
        return false;
    }
    // type, address and length must be given explicitly, even though the reads above accept their
    // absence.
    if (!line.isSet(QStringLiteral("type")) || !line.isSet(QStringLiteral("address")) ||
        !line.isSet(QStringLiteral("length"))) {
        error = QStringLiteral("--type, --address and --length are required");
        return false;
    }
    out = o;
    return true;
}
