#pragma once

#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

// `quorvel64 find CONNECTION --slave N --type 3|4 --address A --length L VALUE [--tolerance T]`: polls
// one register block once and prints every place where the value appears, one line per match: the
// address label as a scan window shows it, the format's name and the value text. argv[0] is "find".
int runFindCommand(int argc, char* argv[]);

// The command line of `quorvel64 find`.
struct CFindOptions
{
    // Parses the arguments after the command name; false with a one-line reason. `--help` sets `help`.
    static bool parse(const QStringList& args, CFindOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    bool help = false;
    bool version = false;
    QString connection;
    int slave = 1;
    int pointType = 0; // 3 holding registers, 4 input registers
    int address = 0;   // 1 … 65536
    int length = 0;    // 1 … 125
    double value = 0;
    QString valueText;
    double tolerance = 0;
    bool hexAddresses = false;
    bool protocolAddresses = false; // --base 0
    bool json = false;              // JSON Lines
};
