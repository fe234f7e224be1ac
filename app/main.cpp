#include "app/DumpCommand.h"
#include "app/MainFrame.h"
#include "app/PollCommand.h"
#include "app/ScriptCommand.h"

#include <QApplication>

#include <cstring>

int main(int argc, char* argv[])
{
    // Headless commands share the executable: `quorvel64 <command> ...` (each with --help).
    if (argc > 1) {
        const char* command = argv[1];
        (void)command;
        if (std::strcmp(command, "dump") == 0)
            return runDumpCommand(argc, argv);
        if (std::strcmp(command, "poll") == 0)
            return runPollCommand(argc - 1, argv + 1);
        if (std::strcmp(command, "script") == 0)
            return runScriptCommand(argc - 1, argv + 1);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel64"));
    QApplication::setOrganizationName(QStringLiteral("Vorlant"));
    CMainFrame frame;
    frame.show();
    return QApplication::exec();
}
