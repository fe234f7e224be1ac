/*
 * Checks the command line in two ways. In-process, it feeds split argument lists to each command's
 * option parser and to a hand-built CCommandLine, then compares the exact error text. Out of
 * process, it runs the built program through quorvel and checks exit codes and printed output.
 * In-process cases split each line on single spaces, so a case string cannot hold doubled spaces
 * or quoted arguments. Every subprocess case must be answered on the console, because the helper
 * hides any display from the child.
 */
#include "link/CommandLine.h"

#include "app/FindCommand.h"
#include "app/HeadlessCommands.h"
#include "app/IdentCommand.h"
#include "app/ScanCommand.h"
#include "link/LinkKinds.h"
#include "scan/PollOptions.h"
#include "script/ScriptOptions.h"
#include "write/WriteOptions.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Result of one run of the program. exitCode stays -1 when the run timed out or ended abnormally,
// and out and err stay empty after a timeout.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built binary with args and waits up to 20000 ms. On timeout it kills the process and
// waits for it to end so no child lingers, then returns the default Outcome without reading any
// output.
Outcome quorvel(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"));
    p.setArguments(args);
    // No display: what is asked here must be answered without the GUI.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // QT_QPA_PLATFORM goes too, so an inherited platform setting such as offscreen cannot let the
    // windows start unnoticed.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start();
    Outcome r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash or kill maps to -1 rather than to exitCode(), so comparisons with 0 or 2 cannot pass
    // on an abnormal end.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read only after the process has finished, so everything it printed is
    // captured.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Every command that takes a connection lists every scheme the connection parser accepts.
TEST(CommandLine, EveryHelpNamesEveryConnectionScheme)
{
    // Pairs each command name, used only in failure messages, with its usage text.
    const struct
    {
        const char* command;
        QString help;
    } commands[] = {
        {"poll", CPollOptions::usage()}, {"write", CWriteOptions::usage()},
        {"find", CFindOptions::usage()}, {"script", CScriptOptions::usage()},
        {"scan", CScanOptions::usage()}, {"ident", CIdentOptions::usage()},
    };
    // Guards against a vacuous pass: with no schemes the inner loop would check nothing.
    ASSERT_FALSE(LinkKinds::schemes().empty());
    for (const auto& c : commands) {
        for (const LinkScheme& s : LinkKinds::schemes())
            EXPECT_TRUE(c.help.contains(QLatin1String(s.prefix)))
                << c.command << " --help misses " << s.prefix;
        EXPECT_TRUE(c.help.contains(QStringLiteral("--version"))) << c.command;
    }
}

// The scan's two forms, the slave scan and the map sweep, and what each refuses.
TEST(CommandLine, ScanOptions)
{
    // A blank error marks a line that must parse. Otherwise the parse must fail with exactly that
    // message. The rows show the ranges: --slaves allows 0 to 255, --range allows 1 to 65536, and
    // the map form (--map, --slave, --range, --max-requests) excludes the scan form (--slaves,
    // --ident, --address) both ways.
    const struct
    {
        const char* line;
        const char* error; // empty: parsed
    } cases[] = {
        {"tcp://h", ""},
        {"tcp://h --slaves 0-20 --timeout 100 --type 4 --address 65536 --ident --json", ""},
        {"tcp://h --slaves 7", ""},
        {"tcp://h --slave 3 --map --range 1-400 --max-requests 10", ""},
        {"tcp://h --slaves 20-10", "--slaves must be A-B with 0 <= A <= B <= 255, not \"20-10\""},
        {"tcp://h --slaves 1-256", "--slaves must be A-B with 0 <= A <= B <= 255, not \"1-256\""},
        {"tcp://h --slaves x", "--slaves must be A-B with 0 <= A <= B <= 255, not \"x\""},
        {"tcp://h --timeout 0", "--timeout must be 1 to 600000 ms, not \"0\""},
        {"tcp://h --type 5", "--type must be 1 to 4, not \"5\""},
        {"tcp://h --map", "--map needs --slave"},
        {"tcp://h --slave 3", "--slave, --range and --max-requests go with --map (a scan takes --slaves)"},
        {"tcp://h --slave 3 --map --ident", "--slaves, --ident and --address go with a scan, not with --map"},
        {"tcp://h --slave 3 --map --range 0-10",
         "--range must be A-B with 1 <= A <= B <= 65536, not \"0-10\""},
        {"tcp://h other", "unexpected argument \"other\""},
        {"--json", "needs CONNECTION (see --help)"},
    };
    for (const auto& c : cases) {
        CScanOptions o;
        QString error;
        const bool ok = CScanOptions::parse(QString::fromLatin1(c.line).split(QLatin1Char(' ')), o, error);
        // Success must coincide exactly with a blank expected error. The next check also requires
        // error to stay empty on success.
        EXPECT_EQ(ok, *c.error == 0) << c.line << ": " << error.toStdString();
        EXPECT_EQ(error.toStdString(), c.error) << c.line;
    }
    // Options left out take defaults: with only --slaves 5-9, first and last become 5 and 9,
    // pointType 3, address 1, and map stays off.
    CScanOptions o;
    QString error;
    ASSERT_TRUE(CScanOptions::parse(
        {QStringLiteral("tcp://h"), QStringLiteral("--slaves"), QStringLiteral("5-9")}, o, error));
    EXPECT_EQ(o.first, 5);
    EXPECT_EQ(o.last, 9);
    EXPECT_EQ(o.pointType, 3);
    EXPECT_EQ(o.address, 1);
    EXPECT_FALSE(o.map);
}

// Errors from the shared parser itself, on a fresh CCommandLine per case with one valued option
// and one switch. Range errors appear only in number(), after parse() has accepted the line, so
// "--slave=x" parses and then fails as a number.
TEST(CommandLine, ErrorsOfOneShape)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"tcp://h --slave", "--slave needs a value"},
        {"tcp://h --flag=1", "--flag takes no value"},
        {"tcp://h --nothing 1", "unknown option \"--nothing\""},
        {"tcp://h -x", "unknown option \"-x\""},
        {"tcp://h --slave 300", "--slave must be 1 to 255, not \"300\""},
        {"tcp://h --slave=x", "--slave must be 1 to 255, not \"x\""},
    };
    for (const auto& c : cases) {
        CCommandLine line(QStringLiteral("test"), {QStringLiteral("CONNECTION")}, QStringLiteral("A test."));
        line.addOption(QStringLiteral("slave"), QStringLiteral("N"), QStringLiteral("slave"));
        line.addSwitch(QStringLiteral("flag"), QStringLiteral("a switch"));
        QString error;
        const QStringList args = QString::fromLatin1(c.line).split(QLatin1Char(' '));
        bool ok = line.parse(args, error);
        if (ok) {
            qint64 n = 0;
            // The range text is copied into the message, so 300 against 1..255 gives "--slave must
            // be 1 to 255, not "300"".
            ok = line.number(QStringLiteral("slave"), 1, 255, QStringLiteral("1 to 255"), n, error);
        }
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(error.toStdString(), c.error) << c.line;
    }
}

// Negative numbers are values, not options, wherever they stand.
TEST(CommandLine, NegativeNumbersAreValues)
{
    CCommandLine line(QStringLiteral("test"), {QStringLiteral("V...")}, QString());
    line.addOption(QStringLiteral("offset"), QStringLiteral("N"), QStringLiteral("an offset"));
    QString error;
    // A dash followed by a digit or a dot is taken as a value. So -2 and -.5 become positionals in
    // order, and -40000 is the value of --offset.
    ASSERT_TRUE(line.parse({QStringLiteral("-2"), QStringLiteral("--offset"), QStringLiteral("-40000"),
                            QStringLiteral("-.5"), QStringLiteral("7")},
                           error))
        << error.toStdString();
    EXPECT_EQ(line.positional(),
              (QStringList{QStringLiteral("-2"), QStringLiteral("-.5"), QStringLiteral("7")}));
    EXPECT_EQ(line.value(QStringLiteral("offset")), QStringLiteral("-40000"));
}

// --bogus comes first, yet parse() still succeeds: a help or version request anywhere outranks an
// unknown option. -h counts as help.
TEST(CommandLine, HelpAndVersionWinOverErrors)
{
    for (const char* arg : {"--help", "-h", "--version"}) {
        CCommandLine line(QStringLiteral("test"), {}, QString());
        QString error;
        ASSERT_TRUE(line.parse({QStringLiteral("--bogus"), QString::fromLatin1(arg)}, error)) << arg;
        EXPECT_EQ(line.helpAsked(), QByteArray(arg) != "--version") << arg;
        EXPECT_EQ(line.versionAsked(), QByteArray(arg) == "--version") << arg;
    }
}

// The program and every command print one version and end; a mistyped command ends at once with the
// exit code of a bad command line instead of starting the windows.
TEST(CommandLine, VersionEverywhereAndUnknownCommands)
{
    // The program's --version output must equal versionText() and begin with the program name.
    // Each headless command below must print exactly the same text.
    const Outcome program = quorvel({QStringLiteral("--version")});
    EXPECT_EQ(program.exitCode, 0) << program.err.toStdString();
    EXPECT_EQ(program.out, CCommandLine::versionText());
    EXPECT_TRUE(program.out.startsWith(QStringLiteral("quorvel64 ")));
    for (const HeadlessCommand& c : HeadlessCommands::all()) {
        const Outcome r = quorvel({QLatin1String(c.name), QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err.toStdString();
        EXPECT_EQ(r.out, program.out) << c.name;
        // Each command's --help exits 0 and starts with its own usage line.
        const Outcome help = quorvel({QLatin1String(c.name), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << c.name;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: quorvel64 ") + QLatin1String(c.name)))
            << help.out.toStdString();
    }

    QElapsedTimer clock;
    clock.start();
    // A near-miss of a command name is refused as unknown, with exit code 2 and nothing on
    // standard output, rather than starting the windows.
    const Outcome typo = quorvel({QStringLiteral("pol"), QStringLiteral("tcp://127.0.0.1:1")});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(typo.err.contains(QStringLiteral("unknown command \"pol\""))) << typo.err.toStdString();
    EXPECT_TRUE(typo.out.isEmpty());

    // The top-level help names every headless command.
    const Outcome help = quorvel({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const HeadlessCommand& c : HeadlessCommands::all())
        EXPECT_TRUE(help.out.contains(QLatin1String(c.name))) << c.name;

    // An unknown option at top level gives the same exit code, 2, as an unknown command.
    const Outcome badOption = quorvel({QStringLiteral("--frobnicate")});
    EXPECT_EQ(badOption.exitCode, 2);
}

} // namespace
