/*
 * Exercises saving and restoring a configuration from end to end. A main window opens TCP
 * connections to two peers::PymodbusSlave instances and gives each its own polling window. It then
 * saves the set, tears everything down and restores it, and restores again after one document file
 * is removed. A second test writes a settings file that names a configuration and starts
 * CQuorvel64App. The app must restore that configuration at start-up, report a missing file in a
 * message box once the main window shows, keep the setting on disk, and accept --restore on the
 * command line. Connections and polls finish asynchronously, so the helpers pump the Qt event loop
 * until a condition holds.
 */
#include "app/ConfigCommands.h"

#include "app/ChildFrame.h"
#include "app/ConfigFile.h"
#include "app/ConnectionCommands.h"
#include "app/MainFrame.h"
#include "app/Quorvel64App.h"
#include "app/SettingsFile.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/EventRouter.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "peers/PymodbusSlave.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Spins the Qt event loop, up to 20 ms per pass, until done returns true or ms milliseconds pass.
// The result is a fresh check of done, so a condition that became true during the last pass still
// counts.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Every window polls its own slave: its connection is open and answers come.
bool allPolling(const CMainFrame& frame, int windows)
{
    // A window count other than windows fails at once. Each window then needs at least two answers
    // and a completion code of 0, so a single response followed by an error does not count as
    // polling.
    const QList<CChildFrame*> frames = frame.childFrames();
    if (frames.size() != windows)
        return false;
    for (CChildFrame* f : frames) {
        if (f->document().responseCount() < 2 || f->document().definition().completionCode != 0)
            return false;
    }
    return true;
}

// Builds one entry per window (title, connection, polls, answers, code), joined by "; ", to
// explain a waitFor that timed out.
QString describe(const CMainFrame& frame)
{
    QStringList parts;
    const QList<CChildFrame*> frames = frame.childFrames();
    for (CChildFrame* f : frames) {
        const CQuorvel64Doc& d = f->document();
        parts << QStringLiteral("%1 on %2: %3 polls, %4 answers, code %5")
                     .arg(d.title(), d.connectionName())
                     .arg(d.pollCount())
                     .arg(d.responseCount())
                     .arg(d.definition().completionCode);
    }
    return parts.join(QStringLiteral("; "));
}

// Settings for a TCP link under the given name to the slave's own host and port. Both timeouts are
// set to 1000 ms: the one in the settings and the one in the link record.
CConnectionSettings tcpSettings(const QString& name, const peers::PymodbusSlave& slave)
{
    CConnectionSettings s;
    s.name = name;
    s.hostAddress = QString::fromStdString(slave.host());
    s.isTcp = 1;
    s.servicePort = slave.port();
    s.protocol = s.link.protocol = MB_PROTOCOL_RTU;
    s.timeoutMs = 1000;
    s.link.timeoutMs = 1000;
    return s;
}

class ConfigPeer : public ::testing::Test
{
protected:
    ConfigPeer()
    {
        // Points the native user-scope QSettings store at the temporary folder, so the tests
        // neither read nor change the real profile.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        // Library events go through CEventRouter::post and so reach the windows via the Qt event
        // loop; the destructor removes the poster again.
        MbSetPoster(&CEventRouter::post);
    }
    ~ConfigPeer() override { MbSetPoster(nullptr); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    // Two separate slaves let the restored windows be told apart by the connection each polls;
    // south's port is checked after the restore.
    peers::PymodbusSlave first{peers::PymodbusSlave::Tcp};
    peers::PymodbusSlave second{peers::PymodbusSlave::Tcp};
};

TEST_F(ConfigPeer, SaveConfigCloseAllAndRestoreNowBringsBackTwoWindowsAndTheirConnections)
{
    // A poll delay of 0 makes answers come as fast as the slaves reply, which keeps the 30 s waits
    // short.
    CMbmasterLibrary library;
    library.setPollDelay(0);
    CConnectionList list(library);
    CDocumentHost host(&list);
    ScriptedPrompter prompter;
    {
        // The frame lives in an inner block, so it is destroyed before list.closeAll while the
        // library, list, host and prompter outlive it.
        CMainFrame frame(list, host, prompter);
        frame.show();
        CConnectionCommands& commands = frame.connectionCommands();
        // Opens connections the way a restored configuration does; they finish asynchronously,
        // hence the wait below.
        ASSERT_TRUE(commands.restoreConnection(tcpSettings(QStringLiteral("north"), first)));
        ASSERT_TRUE(commands.restoreConnection(tcpSettings(QStringLiteral("south"), second)));
        ASSERT_TRUE(waitFor(
            [&] { return list.isOpen(QStringLiteral("north")) && list.isOpen(QStringLiteral("south")); },
            5000));
        for (const char* name : {"north", "south"}) {
            CChildFrame* child = frame.newDocument();
            child->document().setDefinition(QString::fromLatin1(name), 1, PointType::HoldingRegister, 1, 5,
                                            50);
        }
        ASSERT_TRUE(waitFor([&] { return allPolling(frame, 2); }, 30000));

        // Files for SaveConfig: the configuration first, then one document per window. north.qv is
        // deleted further down so that its window fails on restore.
        prompter.files = {path("plant.tst"), path("north.qv"), path("south.qv")};
        frame.execute(CMainFrame::SaveConfig);
        ASSERT_TRUE(QFile::exists(path("plant.tst")))
            << prompter.messages.join(QLatin1Char('|')).toStdString();

        // Close everything by hand, then restore.
        const QList<CChildFrame*> frames = frame.childFrames();
        for (CChildFrame* f : frames)
            frame.closeChildFrame(*f);
        // Closing the windows leaves their connections open, so the connections are closed by
        // name; the asserts check that both lists are empty before restoring.
        commands.closeByName(QStringLiteral("north"));
        commands.closeByName(QStringLiteral("south"));
        ASSERT_EQ(list.count(), 0);
        ASSERT_TRUE(frame.childFrames().isEmpty());

        prompter.files = {path("plant.tst")};
        // RestoreNow is given only the configuration path; the documents are found through the
        // file itself, and no message may appear.
        frame.execute(CMainFrame::RestoreNow);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(waitFor([&] { return allPolling(frame, 2); }, 30000)) << describe(frame).toStdString();
        const QList<CChildFrame*> restored = frame.childFrames();
        // Windows come back in the order of the saved configuration.
        EXPECT_EQ(restored[0]->document().connectionName(), QStringLiteral("north"));
        EXPECT_EQ(restored[1]->document().connectionName(), QStringLiteral("south"));
        // The restored south connection must carry the second slave's port, not the first's.
        EXPECT_EQ(list.find(QStringLiteral("south"))->settings().servicePort, second.port());

        // A configuration naming a deleted document: reported, the rest restored.
        QFile::remove(path("north.qv"));
        for (CChildFrame* f : frame.childFrames())
            f->document().setModified(false); // placed by the window system, which counts as a change
        prompter.files = {path("plant.tst")};
        // Restoring over the open set gives exactly one message, for the missing north.qv. Only
        // one window polls, but both connections are listed, since only a document was lost.
        frame.execute(CMainFrame::RestoreNow);
        ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Read Error")));
        ASSERT_TRUE(waitFor([&] { return allPolling(frame, 1); }, 30000)) << describe(frame).toStdString();
        EXPECT_EQ(list.count(), 2);
    }
    // Runs after the frame is gone, so the list shuts down its links while the library still
    // exists.
    list.closeAll();
}

// Answers every message box, recording its text and whether the main window was showing.
class MessageBoxCloser
{
public:
    // The 20 ms timer acts only while an event loop runs, such as a message box's own modal loop,
    // so a closer must exist before the code that shows the box.
    MessageBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* w : windows)
                mainWindowShown = mainWindowShown || (qobject_cast<CMainFrame*>(w) && w->isVisible());
            // Accepting ends the box's modal loop, so start() can go on.
            box->accept();
        });
        m_timer.start(20);
    }
    QStringList texts;
    bool mainWindowShown = false;

private:
    QTimer m_timer;
};

TEST_F(ConfigPeer, AutoStartRestoresAtStartUpAndReportsAMissingFile)
{
    // The settings file in a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    CConfigFile config;
    config.connections = {tcpSettings(QStringLiteral("north"), first)};
    // A configuration holding one connection, to the first slave.
    ASSERT_TRUE(config.saveFile(path("start.tst")));
    CSettingsFile settings;
    settings.autoStartEnabled = 1;
    settings.autoStartPath = path("start.tst");
    // Auto-start is on and points at start.tst; CQuorvel64App reads this default settings file
    // when it starts.
    ASSERT_TRUE(settings.saveFile(CSettingsFile::defaultPath()));

    {
        CQuorvel64App app;
        int exitCode = -1;
        ASSERT_TRUE(app.start({}, exitCode));
        EXPECT_TRUE(app.mainFrame().isVisible());
        EXPECT_TRUE(app.mainFrame().childFrames().isEmpty()) << "no new window beside the restored set";
        ASSERT_TRUE(waitFor([&] { return app.connections().isOpen(QStringLiteral("north")); }, 5000));
        EXPECT_TRUE(app.mainFrame().configCommands().autoStartEnabled());
    }

    // The path of a file that is gone: "File Open Error" once the main window is shown.
    settings.autoStartPath = path("gone.tst");
    ASSERT_TRUE(settings.saveFile(CSettingsFile::defaultPath()));
    {
        CQuorvel64App app;
        // Created before start, so its timer fires inside the box's loop during start-up.
        MessageBoxCloser closer;
        int exitCode = -1;
        ASSERT_TRUE(app.start({}, exitCode));
        // Exactly one box, whose text begins with "File Open Error", a newline and the missing
        // path.
        ASSERT_EQ(closer.texts.size(), 1);
        EXPECT_TRUE(closer.texts[0].startsWith(QStringLiteral("File Open Error\n") + path("gone.tst")))
            << closer.texts[0].toStdString();
        EXPECT_TRUE(closer.mainWindowShown);
        // With the restore failed, start-up falls back to one new window.
        EXPECT_EQ(app.mainFrame().childFrames().size(), 1) << "the usual new window";
    }
    // The setting survives the run: written back at shutdown.
    CSettingsFile reread;
    // Read after the app above has been destroyed, so it sees what shutdown wrote.
    ASSERT_EQ(reread.loadFile(CSettingsFile::defaultPath()), CSettingsFile::Outcome::Loaded);
    EXPECT_EQ(reread.autoStartEnabled, 1);
    EXPECT_EQ(reread.autoStartPath, path("gone.tst"));

    // --restore names the configuration on the command line instead.
    {
        CQuorvel64App app;
        int exitCode = -1;
        // No MessageBoxCloser is set up here: the test relies on the command-line file taking the
        // place of gone.tst, so no box can block start.
        ASSERT_TRUE(app.start({QStringLiteral("--restore"), path("start.tst")}, exitCode));
        EXPECT_TRUE(app.mainFrame().childFrames().isEmpty());
        ASSERT_TRUE(waitFor([&] { return app.connections().isOpen(QStringLiteral("north")); }, 5000));
    }
    // Restores the normal config location for later tests.
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
