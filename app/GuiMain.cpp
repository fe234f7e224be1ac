#include "app/AppIcon.h"
#include "app/AppPaths.h"
#include "app/MainFrame.h"
#include "app/Quorvel64App.h"
#include "app/TerminationSignals.h"
#include "link/CommandLine.h"

#include <QApplication>
#include <QDialog>
#include <QTextStream>

namespace {

// -Automation or -Embedding, with one dash or two, in any case.
bool isHiddenStart(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString word = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        if (a.startsWith(QLatin1Char('-')) &&
            (word.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0 ||
             word.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

} // namespace

// The windows. They live in a module that the program loads only when it starts them, so that the
// headless commands start without the widget, printing and D-Bus libraries. The command line has been
// read already.
extern "C" Q_DECL_EXPORT int quorvel64WindowsMain(int argc, char* argv[])
{
    // A hidden start for automation shows no window and so needs no display (D-Bus activation may start
    // it where there is none): without one it draws offscreen rather than ending at once.
    if (isHiddenStart(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CAppPaths::setApplicationNames();
    QApplication::setApplicationVersion(CCommandLine::version());
    QApplication::setWindowIcon(AppIcon::icon());
    QGuiApplication::setDesktopFileName(CAppPaths::applicationId());
    // Files of earlier versions move to the XDG places before anything reads them.
    for (const QString& note : CAppPaths::moveOldFiles())
        QTextStream(stderr) << "quorvel64: " << note << "\n";
    CQuorvel64App quorvel;
    int exitCode = 0;
    if (!quorvel.start(QApplication::arguments().mid(1), exitCode))
        return exitCode;
    // SIGINT and SIGTERM end the application as its Exit would, without asking about changes: windows,
    // connections and the settings file are closed in order. A modal dialog runs an event loop of its
    // own, which quit() does not end: it is cancelled first, or the application would wait for an answer.
    const CTerminationSignals termination([&quorvel](int) {
        quorvel.mainFrame().dropUnsavedChanges();
        for (int guard = 0; guard < 64; ++guard) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                break;
            dialog->reject();
        }
        QApplication::quit();
    });
    return QApplication::exec();
}
