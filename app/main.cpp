#include "app/AppIcon.h"
#include "app/DumpCommand.h"
#include "app/FindCommand.h"
#include "app/PollCommand.h"
#include "app/Quorvel64App.h"
#include "app/ScriptCommand.h"
#include "app/TerminationSignals.h"
#include "app/WriteCommand.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Headless commands share the executable: `quorvel64 <command> ...` (each with --help).
    if (argc > 1) {
        const char* command = argv[1];
        if (std::strcmp(command, "dump") == 0)
            return runDumpCommand(argc, argv);
        if (std::strcmp(command, "poll") == 0)
            return runPollCommand(argc - 1, argv + 1);
        if (std::strcmp(command, "script") == 0)
            return runScriptCommand(argc - 1, argv + 1);
        if (std::strcmp(command, "write") == 0)
            return runWriteCommand(argc - 1, argv + 1);
        if (std::strcmp(command, "find") == 0)
            return runFindCommand(argc - 1, argv + 1);
    }

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(CQuorvel64App::helpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel64"));
    QApplication::setOrganizationName(QStringLiteral("Vorlant"));
    QApplication::setWindowIcon(AppIcon::icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel64"));
    CQuorvel64App quorvel;
    int exitCode = 0;
    if (!quorvel.start(QApplication::arguments().mid(1), exitCode))
        return exitCode;
    // SIGINT and SIGTERM end the application as its Exit would, without asking about changes: windows,
    // connections and the settings file are closed in order.
    const CTerminationSignals termination([](int) { QApplication::quit(); });
    return QApplication::exec();
}
