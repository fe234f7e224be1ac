#pragma once

#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

// `quorvel64 scan CONNECTION [--slaves 1-247] [--timeout MS] [--type T] [--address A] [--ident]`: finds
// the slave ids that answer on a connection, one line per id found as it is found. With `--slave N
// --map` it sweeps one slave's register map instead and prints the ranges that can be read and why the
// others cannot. SIGINT ends either with what was found. argv[0] is "scan".
int runScanCommand(int argc, char* argv[]);

// The command line of `quorvel64 scan`.
struct CScanOptions
{
    static bool parse(const QStringList& args, CScanOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    bool help = false;
    bool version = false;
    QString connection;
    int first = 1;
    int last = 247;
    int timeoutMs = 0; // 0: the connection's own
    int pointType = 3;
    int address = 1;
    bool identify = false;
    bool json = false;
    int pollDelayMs = -1;
    // The register map sweep.
    bool map = false;
    int slave = -1;
    int rangeFirst = 1;
    int rangeLast = 65536;
    int maxRequests = 3000;
};

// "A-B" or "A": two numbers in [low, high], the first not above the second. False with a reason that
// names the option.
bool parseNumberRange(const QString& option, const QString& text, int low, int high, int& first, int& last,
                      QString& error);
