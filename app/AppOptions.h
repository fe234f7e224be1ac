#pragma once

#include "link/CommandLine.h"

#include <QStringList>

// The application's own command line (the windows, the automation start), read before anything of the
// GUI starts.
class CAppOptions
{
public:
    static CCommandLine commandLine();
    // Reads the arguments (without the program name) and answers --help and --version. False when the
    // application ends at once, with `exitCode`; else true with the parsed line in `out`.
    static bool read(const QStringList& arguments, int& exitCode, CCommandLine* out = nullptr);
};
