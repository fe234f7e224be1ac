#include "app/AppOptions.h"
#include "app/HeadlessCommands.h"
#include "display/TerminalText.h"
#include "link/CommandLine.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A first argument that is no option, no command and no file is a mistyped command ("pol"), not a
// document to open: a word without a dot or a slash that names nothing on disk.
bool isUnknownCommand(const char* arg)
{
    if (arg[0] == '-' || arg[0] == '\0' || std::strchr(arg, '/') || std::strchr(arg, '.'))
        return false;
    return !QFileInfo::exists(QString::fromLocal8Bit(arg));
}

// The arguments without the options that QApplication takes for itself (-platform offscreen, -style
// Fusion, ...), which it removes before the application reads the rest.
QStringList ownArguments(int argc, char* argv[])
{
    static const char* const withValue[] = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
        "-display",         "-geometry",           "-style",         "-stylesheet"};
    static const char* const alone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    QStringList args;
    for (int k = 1; k < argc; ++k) {
        const auto is = [&](const char* name) {
            return std::strcmp(argv[k], name) == 0 ||
                   (argv[k][0] == '-' && std::strcmp(argv[k] + 1, name) == 0);
        };
        if (std::any_of(std::begin(withValue), std::end(withValue), is)) {
            ++k;
            continue;
        }
        if (std::any_of(std::begin(alone), std::end(alone), is))
            continue;
        args << QString::fromLocal8Bit(argv[k]);
    }
    return args;
}

// Loads the windows' module from beside the program (the build tree) or from its installed place, and
// runs them.
int runWindows(int argc, char* argv[])
{
    char self[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", self, PATH_MAX);
    const QString dir = n > 0 ? QFileInfo(QString::fromLocal8Bit(self, int(n))).absolutePath() : QString();
    const QStringList candidates = {dir + QStringLiteral("/quorvel64-gui.so"),
                                    dir + QStringLiteral("/" QV_GUI_MODULE_DIR "/quorvel64-gui.so")};
    QString why;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = QString::fromLocal8Bit(dlerror());
            break;
        }
        using Entry = int (*)(int, char**);
        const auto entry = reinterpret_cast<Entry>(dlsym(module, "quorvel64WindowsMain"));
        if (!entry) {
            why = QStringLiteral("%1 has no entry point").arg(path);
            break;
        }
        return entry(argc, argv);
    }
    if (why.isEmpty())
        why = QStringLiteral("%1 not found").arg(candidates.join(QStringLiteral(" or ")));
    std::fprintf(stderr, "quorvel64: cannot start the windows: %s\n",
                 TerminalText::escaped(why).toLocal8Bit().constData());
    return ExitCode::Failure;
}

} // namespace

int main(int argc, char* argv[])
{
    // Headless commands share the executable: `quorvel64 <command> ...` (each with --help). They start
    // no GUI: each makes the QCoreApplication it needs, and the program itself links no widgets.
    if (argc > 1) {
        // The build makes the manual pages and the shell completion from the command tables.
        if (argc == 3 && std::strcmp(argv[1], "--generate-docs") == 0) {
            QString error;
            if (HeadlessCommands::writeDocs(QString::fromLocal8Bit(argv[2]), error))
                return ExitCode::Success;
            std::fprintf(stderr, "quorvel64: %s\n", TerminalText::escaped(error).toLocal8Bit().constData());
            return ExitCode::Failure;
        }
        if (const HeadlessCommand* command = HeadlessCommands::find(QString::fromLocal8Bit(argv[1])))
            return command->run(argc - 1, argv + 1);
        if (isUnknownCommand(argv[1])) {
            std::fprintf(stderr, "quorvel64: unknown command \"%s\" (commands: %s; see quorvel64 --help)\n",
                         TerminalText::escaped(QString::fromLocal8Bit(argv[1])).toLocal8Bit().constData(),
                         HeadlessCommands::names().toLocal8Bit().constData());
            return ExitCode::BadCommandLine;
        }
    }

    // The application's own options are read before the GUI starts: --help, --version and a bad
    // command line need no display.
    {
        int exitCode = 0;
        if (!CAppOptions::read(ownArguments(argc, argv), exitCode))
            return exitCode;
    }

    return runWindows(argc, argv);
}
