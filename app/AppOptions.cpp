/*
 * Builds the application's command-line grammar and checks one set of arguments against it before
 * the GUI starts. read rewrites the one-dash automation switches into the long form and parses
 * them with the grammar from commandLine. It answers help and version on stdout, and it refuses
 * combinations that the parser accepts but the application cannot use, reporting on stderr with a
 * bad-command-line exit code. Only when it returns true does the caller get the parsed line.
 */
#include "app/AppOptions.h"

#include "app/HeadlessCommands.h"
#include "display/TerminalText.h"

#include <QTextStream>

CCommandLine CAppOptions::commandLine()
{
    // The description ends with HeadlessCommands::names(), so the help lists whatever commands
    // that reports.
    CCommandLine line(
        QString(),
        {QStringLiteral("[FILE | --form FILE] [--demo] [--restore CONFIG]"),
         QStringLiteral("-Automation | -Embedding"),
         QStringLiteral("COMMAND ... (see quorvel64 COMMAND --help)")},
        QStringLiteral(
            "Starts the Modbus master with its main window. FILE opens a document: a file that holds\n"
            "form items opens as a custom form, any other as a scan window.\n"
            "\n"
            "COMMAND is one of: ") +
            HeadlessCommands::names() + QLatin1Char('.'));
    line.addOption(QStringLiteral("form"), QStringLiteral("FILE"),
                   QStringLiteral("open FILE as a custom form"));
    line.addSwitch(
        QStringLiteral("demo"),
        QStringLiteral("start a demonstration Modbus/TCP slave inside the application on 127.0.0.1,\n"
                       "connect to it and open a scan window on its holding registers and a custom\n"
                       "form on its points"));
    line.addOption(
        QStringLiteral("restore"), QStringLiteral("CONFIG"),
        QStringLiteral("start with the working set of an auto-start configuration file (*.tst): its\n"
                       "documents and connections, instead of the auto-start configuration"));
    line.addSwitch(QStringLiteral("Automation"),
                   QStringLiteral("(also -Automation, -Embedding) start hidden as the D-Bus service\n"
                                  "org.quorvel64.Quorvel64 (also named Quorvel64.Application) for other\n"
                                  "programs (a running one serves instead when there is one); without a\n"
                                  "display it draws offscreen"));
    // Declared so that it appears in the help; read turns both one-dash spellings into
    // --Automation before parsing.
    line.addSwitch(QStringLiteral("Embedding"), QStringLiteral("the same as --Automation"));
    return line;
}

bool CAppOptions::read(const QStringList& arguments, int& exitCode, CCommandLine* out)
{
    // The switches of an automation start, as the platform's automation run time passes them: one dash,
    // any case.
    QStringList args;
    for (const QString& a : arguments) {
        // The text after the first character: "-EMBEDDING" gives "EMBEDDING", which matches
        // without regard to case.
        const QString word = a.mid(1);
        // Only one-dash words are rewritten. "--Embedding" has two dashes, so it reaches the
        // parser unchanged as its own switch.
        if (a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--")) &&
            (word.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0 ||
             word.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0))
            args.append(QStringLiteral("--Automation"));
        else
            args.append(a);
    }
    CCommandLine line = commandLine();
    QString error;
    if (!line.parse(args, error)) {
        QTextStream(stderr) << "quorvel64: " << TerminalText::escaped(error) << " (see --help)\n";
        exitCode = ExitCode::BadCommandLine;
        return false;
    }
    // Help and version end the run with success: false tells the caller to stop, and exitCode says
    // how.
    if (line.helpAsked() || line.versionAsked()) {
        QTextStream(stdout) << (line.helpAsked() ? line.helpText() : CCommandLine::versionText());
        exitCode = ExitCode::Success;
        return false;
    }
    const auto refuse = [&exitCode](const char* message) {
        QTextStream(stderr) << "quorvel64: " << message << " (see --help)\n";
        exitCode = ExitCode::BadCommandLine;
        return false;
    };
    // The parser can take the option with an empty value, which would name no file to restore.
    if (line.isSet(QStringLiteral("restore")) && line.value(QStringLiteral("restore")).isEmpty())
        return refuse("--restore needs a configuration file");
    const bool form = line.isSet(QStringLiteral("form"));
    // A positional file and --form count together: "a --form b" gives 1 + 1 = 2 and is refused, as
    // are two positional files.
    if (line.positional().size() + (form ? 1 : 0) > 1)
        return refuse("one file only");
    if (form && line.value(QStringLiteral("form")).isEmpty())
        return refuse("--form needs a file");
    // out may be null when only the check is wanted. Since the line is moved out, it is not used
    // after this.
    if (out)
        *out = std::move(line);
    exitCode = ExitCode::Success;
    return true;
}
