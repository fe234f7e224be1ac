#pragma once

#include "link/CommandLine.h"
#include "write/WriteRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The command line of `quorvel64 write`: one coil or register write, a mask write or a raw command.
class CWriteOptions
{
public:
    enum class Action
    {
        None,
        Coils,
        Registers,
        Mask,
        Raw,
    };

    // Parses the arguments after the command name; false with a one-line reason. `--help` sets `help`.
    static bool parse(const QStringList& args, CWriteOptions& out, QString& error);
    static CCommandLine commandLine();
    static QString usage();

    // The request of a coil, register or mask write on a link of that protocol (Protocol::None for
    // modbus/TCP): every value is checked against its format before anything is sent.
    bool buildRequest(int protocol, CWriteRequest& out, QString& error) const;

    bool help = false;
    bool version = false;
    QString connection;
    Action action = Action::None;
    int slave = 1;
    int address = 0; // 1 … 65536
    int displayFormat = 2;
    QStringList values;
    quint16 andMask = 0xFFFF;
    quint16 orMask = 0;
    QByteArray raw; // slave, function and data of a raw command
    bool forceMultiple = false;
    bool json = false; // one JSON object on stdout
    int pollDelayMs = -1;
};
