#include "app/AppIcon.h"
#include "app/MainFrame.h"
#include "app/Quorvel64App.h"
#include "app/TerminationSignals.h"
#include "link/CommandLine.h"

#include <QApplication>

// The windows. They live in a module that the program loads only when it starts them, so that the
// headless commands start without the widget, printing and D-Bus libraries. The command line has been
// read already.
extern "C" Q_DECL_EXPORT int quorvel64WindowsMain(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel64"));
    QApplication::setApplicationVersion(CCommandLine::version());
    QApplication::setOrganizationName(QStringLiteral("Vorlant"));
    QApplication::setWindowIcon(AppIcon::icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel64"));
    CQuorvel64App quorvel;
    int exitCode = 0;
    if (!quorvel.start(QApplication::arguments().mid(1), exitCode))
        return exitCode;
    // SIGINT and SIGTERM end the application as its Exit would, without asking about changes: windows,
    // connections and the settings file are closed in order.
    const CTerminationSignals termination([&quorvel](int) {
        quorvel.mainFrame().dropUnsavedChanges();
        QApplication::quit();
    });
    return QApplication::exec();
}
