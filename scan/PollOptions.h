#pragma once

#include "link/CommandLine.h"

#include <QString>
#include <QStringList>

// The command line of `quorvel64 poll`: what to poll, how to show it and how often.
class CPollOptions
{
public:
    // Parses the arguments after the command name. Returns false with a one-line reason in `error`.
    // `--help` and `--version` set `help` and `version` and end parsing successfully.
    static bool parse(const QStringList& args, CPollOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    bool help = false;
    bool version = false;
    QString connection;
    int slave = 1;
    int pointType = 0; // required: 1 coils, 2 inputs, 3 holding registers, 4 input registers
    int address = 0;   // required: 1 … 65536
    int length = 0;    // required: 1 … 2000
    int displayFormat = 2;
    bool hexAddresses = false;
    bool protocolAddresses = false; // --base 0: labels as the protocol counts addresses, from 0
    bool json = false;              // JSON Lines
    bool csv = false;               // CSV
    bool timestamps = false;        // text with the time of each poll
    int rateMs = 1000;              // 0: the next poll starts when the previous one completes
    qint64 count = 0;               // 0: poll until stopped
    int pollDelayMs = -1;           // -1: leave the library's poll delay alone
    int reconnectMs = 0;            // 0: a lost link ends the poll; else made again, first after this wait
    QString capturePath;
    QString mapPath; // register map (CSV) giving points names, scales and units
};
