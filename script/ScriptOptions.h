#pragma once

#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

// The command line of the headless script runner:
//   quorvel64 script FILE --connect CONNECTION [--format CODE] [--loops N] [--delay MS] [--log FILE]
//                         [--junit FILE] [--poll-delay MS]
class CScriptOptions
{
public:
    // Parses the arguments after the command name; false with a one-line reason in `error`.
    static bool parse(const QStringList& args, CScriptOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    bool help = false;
    bool version = false;
    QString scriptPath;
    QString connection;
    int displayFormat = 2; // unsigned decimal, as for a new document: decimal byte lists
    int loops = 1;         // passes through the script; 0 (without end) is not allowed here
    int delayMs = 0;
    int pollDelayMs = -1; // the library's delay before each request; -1 leaves its default
    QString logPath;
    QString junitPath;
};
