#pragma once

#include "display/TerminalText.h"
#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// What went wrong, on stderr as "quorvel64 COMMAND: message". The message may hold what the user or a
// slave typed (a connection, a file name): control characters are escaped before they reach a terminal.
inline void commandError(const char* command, const QString& message)
{
    std::fprintf(stderr, "quorvel64 %s: %s\n", command, TerminalText::escaped(message).toLocal8Bit().constData());
}

// Reads a command's arguments (argv[0] is the command's name) into `options` with its own parser and
// answers --help and --version. Returns the exit code when the command ends here, nothing when it
// goes on.
template<class Options>
std::optional<int> readCommandLine(const char* command, int argc, char* argv[], Options& options)
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    QString error;
    if (!Options::parse(args, options, error)) {
        commandError(command, error);
        return ExitCode::BadCommandLine;
    }
    if (options.help) {
        std::fputs(Options::usage().toLocal8Bit().constData(), stdout);
        return ExitCode::Success;
    }
    if (options.version) {
        std::fputs(CCommandLine::versionText().toLocal8Bit().constData(), stdout);
        return ExitCode::Success;
    }
    return std::nullopt;
}
