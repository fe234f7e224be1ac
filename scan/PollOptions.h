#pragma once

#include <QString>
#include <QStringList>

// The command line of `quorvel64 poll`: what to poll, how to show it and how often.
class CPollOptions
{
public:
    // Parses the arguments after the command name. Returns false with a one-line reason in `error`.
    // `--help` sets `help` and ends parsing successfully.
    static bool parse(const QStringList& args, CPollOptions& out, QString& error);
    // Display format by code ("0" … "11") or name ("float-msrf", …); -1 when unknown.
    static int formatCode(const QString& text);
    // The name of a display format code as --format takes it; the number for an unknown code.
    static QString formatName(int code);
    static const char* usage();

    bool help = false;
    QString connection;
    int slave = 1;
    int pointType = 0; // required: 1 coils, 2 inputs, 3 holding registers, 4 input registers
    int address = 0;   // required: 1 … 65536
    int length = 0;    // required: 1 … 2000
    int displayFormat = 2;
    bool hexAddresses = false;
    int rateMs = 1000;    // 0: the next poll starts when the previous one completes
    qint64 count = 0;     // 0: poll until stopped
    int pollDelayMs = -1; // -1: leave the library's poll delay alone
    QString capturePath;
};
