#pragma once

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
};

namespace HeadlessCommands {
std::span<const HeadlessCommand> all();
const HeadlessCommand* find(const QString& name);
// "poll, write, find, script, dump"
QString names();
} // namespace HeadlessCommands
