/*
 * Defines the script command's options, help text and exit-status notes once in commandLine, which
 * both usage and parse build from, so the help lists exactly the options parse reads. parse resets
 * the result and lets CCommandLine check the syntax and answer help or version. It then checks
 * each numeric option against its range, rejects empty values for the path options, and requires
 * one script file and a connection.
 */
#include "script/ScriptOptions.h"

#include "link/DisplayFormats.h"

CCommandLine CScriptOptions::commandLine()
{
    CCommandLine line(
        QStringLiteral("script"), {QStringLiteral("FILE --connect CONNECTION [options]")},
        QStringLiteral(
            "Runs a test script against the slaves of one connection and prints one line per step."));
    line.describeConnections();
    line.addOption(QStringLiteral("connect"), QStringLiteral("CONNECTION"),
                   QStringLiteral("the connection the script's steps go to (see CONNECTION)"));
    line.addOption(QStringLiteral("format"), QStringLiteral("CODE"),
                   QStringLiteral("display format of the document, 0 to 11 (default 2): byte lists are\n"
                                  "decimal for 2 and 7, hexadecimal otherwise"));
    line.addOption(QStringLiteral("loops"), QStringLiteral("N"),
                   QStringLiteral("passes through the script, 1 to 100 (default 1); a pass ends at an\n"
                                  "END line or at the end of the file"));
    line.addOption(QStringLiteral("delay"), QStringLiteral("MS"),
                   QStringLiteral("pause between steps, 0 to 5000 ms (default 0)"));
    line.addOption(QStringLiteral("log"), QStringLiteral("FILE"),
                   QStringLiteral("write a record of every failed step to FILE"));
    line.addOption(QStringLiteral("junit"), QStringLiteral("FILE"),
                   QStringLiteral("write a JUnit XML report to FILE"));
    line.addOption(QStringLiteral("poll-delay"), QStringLiteral("MS"),
                   QStringLiteral("pause before each request on the link, 0 to 10000 ms (default 250 on\n"
                                  "serial, modem and Telnet links, none on modbus/TCP and TLS links)"));
    line.setEpilogue(QStringLiteral(
        "Exit status: 0 when every step passed, 1 when a step failed, 2 for a bad command line or an\n"
        "unreadable file, 3 when the connection cannot be opened, 128 + the signal's number (130, 143)\n"
        "when SIGINT or SIGTERM stopped the run after its current step; the summary and the JUnit\n"
        "report then hold the steps that ran."));
    return line;
}

QString CScriptOptions::usage()
{
    return commandLine().helpText();
}

bool CScriptOptions::parse(const QStringList& args, CScriptOptions& out, QString& error)
{
    // The reset keeps values from an earlier call out of the fields this parse never reaches.
    out = CScriptOptions();
    CCommandLine line = commandLine();
    if (!line.parse(args, error))
        return false;
    // Help or version ends parsing with success before any range check, so --help with a bad
    // --loops still shows the help.
    if (line.answersHelpOrVersion(out))
        return true;
    // These errors name the whole rule rather than the range alone.
    const auto read = [&](const char* name, int low, int high, const QString& message, int& target) {
        if (line.readNumber(QLatin1String(name), low, high, QString(), target, error))
            return true;
        error = message;
        return false;
    };
    // The checks short-circuit in this order, so only the first bad option is reported; the format
    // range follows DisplayFormat::Count, 0 to 11 when there are 12 formats.
    if (!read("format", 0, DisplayFormat::Count - 1,
              QStringLiteral("--format must be a display format code from 0 to %1")
                  .arg(DisplayFormat::Count - 1),
              out.displayFormat) ||
        !read("loops", 1, 100,
              QStringLiteral("--loops must be from 1 to 100 (a run without end is not possible here)"),
              out.loops) ||
        !read("delay", 0, 5000, QStringLiteral("--delay must be from 0 to 5000 ms"), out.delayMs) ||
        !read("poll-delay", 0, 10000, QStringLiteral("--poll-delay must be from 0 to 10000 ms"),
              out.pollDelayMs))
        return false;
    // value() returns the same empty string for an absent option and for --log "", so isSet is
    // needed to tell them apart and reject the second.
    for (const char* name : {"connect", "log", "junit"}) {
        const QString key = QLatin1String(name);
        if (line.isSet(key) && line.value(key).isEmpty()) {
            error = QStringLiteral("--%1 needs a value").arg(key);
            return false;
        }
    }
    out.connection = line.value(QStringLiteral("connect"));
    out.logPath = line.value(QStringLiteral("log"));
    out.junitPath = line.value(QStringLiteral("junit"));
    const QStringList positional = line.positional();
    // With "a.txt b.txt" the error names b.txt, the first surplus file.
    if (positional.size() > 1) {
        error = QStringLiteral("more than one script file: %1").arg(positional[1]);
        return false;
    }
    // value(0) yields an empty string for an empty list, so a missing file reaches the check below
    // instead of indexing past the end.
    out.scriptPath = positional.value(0);
    if (out.scriptPath.isEmpty()) {
        error = QStringLiteral("no script file given");
        return false;
    }
    // The file is checked first, so with both missing only "no script file given" is reported.
    if (out.connection.isEmpty()) {
        error = QStringLiteral("--connect CONNECTION is required");
        return false;
    }
    return true;
}
