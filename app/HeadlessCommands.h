#pragma once

#include "link/CommandLine.h"

#include <QString>

#include <span>

// The commands of the executable that run without windows: `quorvel64 NAME ...`. One row each; main()
// dispatches by it, and the help text and completion list it.
struct HeadlessCommand
{
    const char* name;
    // argv[0] is the command's name; returns the process exit code.
    int (*run)(int argc, char* argv[]);
    const char* summary;
    // Its options: the parser, --help, the manual page and the completion come from this one table.
    CCommandLine (*commandLine)();
};

namespace HeadlessCommands {
std::span<const HeadlessCommand> all();
const HeadlessCommand* find(const QString& name);
// The command names joined by ", " in the order of the table: "poll, write, find, ..."
QString names();

// The manual page of a command (section 1), or of the program for an empty name; empty for an unknown
// name.
QString manPage(const QString& command);
// The bash completion script: commands, options, display format names, connection schemes and device
// paths after a serial scheme.
QString bashCompletion();
// Writes DIR/man1/quorvel64.1, DIR/man1/quorvel64-COMMAND.1 for every command, and DIR/bash-completion;
// false with a reason.
bool writeDocs(const QString& dir, QString& error);
} // namespace HeadlessCommands
