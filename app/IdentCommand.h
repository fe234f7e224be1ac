#pragma once

#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

// `quorvel64 ident CONNECTION --slave N`: reads what the slave tells of itself (Read Device
// Identification, function 43/14, every category it has, and Report Slave ID, function 17) and prints
// the objects by name. argv[0] is "ident".
int runIdentCommand(int argc, char* argv[]);

struct CIdentOptions
{
    static bool parse(const QStringList& args, CIdentOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    bool help = false;
    bool version = false;
    QString connection;
    int slave = -1;
    int timeoutMs = 0;
    bool json = false;
};
