/*
 * Drives configuration save, restore and auto-start through a real CMainFrame wired to a
 * FakeLibrary and a ScriptedPrompter. File dialogs, questions and messages are answered from
 * queues filled beforehand and inspected afterwards. Saving writes a CConfigFile with each
 * window's document path and each connection. Restoring tries to close every window and
 * connection, then reopens what the file lists, reporting unreadable parts through the prompter
 * and going on. Member order in the fixture makes settings land in a temporary folder before the
 * frame exists.
 */
#include "app/ConfigCommands.h"

#include "app/AutoStartDialog.h"
#include "app/AutoStartDlg.h"
#include "app/ChildFrame.h"
#include "app/ConfigFile.h"
#include "app/ConnectionCommands.h"
#include "app/MainFrame.h"
#include "link/Archive.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The main frame on a scripted library, its profile store and files in a temporary folder.
class ConfigCommandsTest : public ::testing::Test
{
protected:
    // Members are built in declaration order: profile, dir, lib, list, host, prompter, then frame.
    // Port 12 in the last-settings record matters because the file stores no serial port number,
    // so restored serial connections are expected to use 12.
    ConfigCommandsTest() : list(lib), host(&list), frame(list, host, prompter)
    {
        frame.show();
        frame.connectionCommands().lastSettings().portNumber = 12;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Handles count up from 50, so the first three connections added get 50, 51 and 52. The
    // restore test expects exactly these closed.
    CConnect* addSerial(const char* name, int port)
    {
        CConnectionSettings s;
        s.name = QString::fromLatin1(name);
        s.portNumber = port;
        s.protocol = MB_PROTOCOL_RTU;
        return list.add(s, nextHandle++);
    }

    // The new window has no file path yet, so its first save asks the prompter for a name.
    CChildFrame* newWindow(const char* connection, quint8 slave)
    {
        CChildFrame* child = frame.newDocument();
        child->document().setConnectionName(QString::fromLatin1(connection));
        child->document().setSlave(slave);
        return child;
    }

    // Slave numbers in the frame's window order, used to tell which file each restored window came
    // from.
    QList<quint8> slaves() const
    {
        QList<quint8> result;
        const QList<CChildFrame*> frames = frame.childFrames();
        for (CChildFrame* f : frames)
            result << f->document().definition().slave;
        return result;
    }

    QStringList connectionNames() const
    {
        QStringList names;
        for (const auto& c : list.connections())
            names << c->name();
        return names;
    }

    // Declared first so its constructor runs before the main frame reads settings. Its own
    // QTemporaryDir member is constructed before the body, so dir.path() is valid when native
    // user-scope settings are redirected there.
    struct ProfileInTemp
    {
        ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
        QTemporaryDir dir;
    } profile;
    QTemporaryDir dir;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
    MbHandle nextHandle = 50;
};

TEST_F(ConfigCommandsTest, SaveConfigThenRestoreNowBringsBackTheWindowsAndTheirConnections)
{
    // With no documents there is nothing to save, while RestoreNow is always available.
    EXPECT_FALSE(frame.action(CMainFrame::SaveConfig)->isEnabled()) << "no document";
    EXPECT_TRUE(frame.action(CMainFrame::RestoreNow)->isEnabled());
    addSerial("PLC-A", 3);
    addSerial("PLC-B", 4);
    CChildFrame* first = newWindow("PLC-A", 5);
    // FileSave consumes this one queued name, giving the first window a path.
    prompter.files = {path("first.qv")};
    frame.execute(CMainFrame::FileSave);
    newWindow("PLC-B", 7);
    // Refreshes command states after the window change, before SaveConfig is checked.
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(CMainFrame::SaveConfig)->isEnabled());

    // The configuration's name, then a name for the window that has no file yet.
    prompter.files = {path("plant.tst"), path("second.qv")};
    frame.execute(CMainFrame::SaveConfig);
    // Both names consumed: one for the configuration and one for the single window without a file.
    ASSERT_TRUE(prompter.files.empty());
    ASSERT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    CConfigFile saved;
    ASSERT_EQ(saved.loadFile(path("plant.tst")), CConfigFile::Outcome::Loaded);
    // Documents are recorded in window order, each with kind 0.
    EXPECT_EQ(saved.documents, (QList<CConfigFile::Document>{{0, path("first.qv")}, {0, path("second.qv")}}));
    ASSERT_EQ(saved.connections.size(), 2);
    EXPECT_EQ(saved.connections[0].name, QStringLiteral("PLC-A"));
    EXPECT_EQ(saved.connections[1].name, QStringLiteral("PLC-B"));
    EXPECT_TRUE(QFile::exists(path("second.qv")));

    // A change after saving: Restore asks about it (No), and closes every connection, a third included.
    first->document().setSlave(9);
    addSerial("Spare", 5);
    const std::size_t connectsBefore = lib.connects.size();
    // Answering No leaves first.qv on disk with slave 5, and that value comes back below, not the
    // unsaved 9.
    prompter.answers = {CPrompter::AnswerNo};
    prompter.files = {path("plant.tst")};
    frame.execute(CMainFrame::RestoreNow);

    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Save changes to first.qv?")});
    // The Spare connection (handle 52) is closed too, although the file does not name it, so it is
    // gone afterwards.
    EXPECT_EQ(lib.closed, (std::vector<MbHandle>{50, 51, 52}));
    EXPECT_EQ(slaves(), (QList<quint8>{5, 7})) << "each window from its own file";
    EXPECT_EQ(connectionNames(), (QStringList{QStringLiteral("PLC-A"), QStringLiteral("PLC-B")}));
    // Exactly one new connect per saved connection.
    ASSERT_EQ(lib.connects.size(), connectsBefore + 2);
    for (std::size_t i = connectsBefore; i < lib.connects.size(); ++i) {
        EXPECT_EQ(lib.connects[i].kind, "serial");
        EXPECT_EQ(lib.connects[i].port, 12) << "the port of the last-settings record, not the saved one";
    }
    const QList<CChildFrame*> frames = frame.childFrames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->document().connectionName(), QStringLiteral("PLC-A"));
    EXPECT_EQ(frames[1]->document().connectionName(), QStringLiteral("PLC-B"));
    EXPECT_TRUE(frames[0]->document().isConnectionOpen());
}

TEST_F(ConfigCommandsTest, ADeletedDocumentFileIsReportedAndTheRestRestored)
{
    // A window with no connection name, saved to kept.qv so the configuration can list a file that
    // exists.
    CChildFrame* window = newWindow("", 3);
    window->setPath(path("kept.qv"));
    ASSERT_TRUE(window->save(false));
    CConfigFile config;
    config.documents = {{0, path("gone.qv")}, {0, path("kept.qv")}};
    CConnectionSettings s;
    s.name = QStringLiteral("Meter");
    config.connections = {s};
    ASSERT_TRUE(config.saveFile(path("c.tst")));

    ASSERT_TRUE(frame.configCommands().restore(path("c.tst")));
    // The missing gone.qv yields one File Read Error, while kept.qv and the Meter connection are
    // still restored.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Read Error")))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(slaves(), (QList<quint8>{3}));
    EXPECT_EQ(connectionNames(), QStringList{QStringLiteral("Meter")});

    // A configuration without connections restores documents only; one whose connection fails reports
    // it and goes on.
    config.documents = {{0, path("kept.qv")}, {0, path("kept.qv")}};
    config.connections = {s, s};
    // The fake library returns -1 for the first connect and 77 for the second. The expected result
    // is one Connection Failed message and a single Meter in the list.
    lib.connectResults = {-1, 77};
    ASSERT_TRUE(config.saveFile(path("d.tst")));
    prompter.messages.clear();
    for (CChildFrame* f : frame.childFrames())
        f->document().setModified(false); // placed by the window system, which counts as a change
    // Restoring closes the windows from the first restore, which is why their modified flags were
    // cleared first.
    ASSERT_TRUE(frame.configCommands().restore(path("d.tst")));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Connection Failed!")});
    // The same file listed twice opens two windows.
    EXPECT_EQ(slaves(), (QList<quint8>{3, 3}));
    EXPECT_EQ(connectionNames(), QStringList{QStringLiteral("Meter")});
}

TEST_F(ConfigCommandsTest, FilesThatCannotBeReadOrWrittenLeaveTheWorkingSetAlone)
{
    addSerial("PLC", 2);
    CChildFrame* window = newWindow("PLC", 4);

    // Not there: "File Open Error", nothing closed.
    EXPECT_FALSE(frame.configCommands().restore(path("missing.tst")));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Open Error\n") + path("missing.tst")));
    // Damaged: reported, nothing closed.
    CConfigFile config;
    config.documents = {{0, path("a.qv")}};
    CArchive ar;
    config.store(ar);
    QFile damaged(path("damaged.tst"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Drops the last three bytes so the reader runs out partway through the file.
    damaged.write(ar.data().left(ar.data().size() - 3));
    damaged.close();
    prompter.messages.clear();
    EXPECT_FALSE(frame.configCommands().restore(damaged.fileName()));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Read Error")));
    // The damaged file is rejected before anything is closed: the window and the connection are
    // both still there.
    EXPECT_EQ(frame.childFrames(), QList<CChildFrame*>{window});
    EXPECT_EQ(list.count(), 1);

    // A configuration that cannot be created: nothing is saved.
    prompter.messages.clear();
    // The folder does not exist. never.qv would be handed out only if saving got past creating the
    // configuration file.
    prompter.files = {path("no/such/folder/c.tst"), path("never.qv")};
    EXPECT_FALSE(frame.configCommands().saveConfig());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Creation Error\n") +
                                                path("no/such/folder/c.tst")));
    EXPECT_EQ(prompter.files.size(), 1u) << "no document was asked for a name";
    EXPECT_TRUE(window->path().isEmpty());
    prompter.files.clear();
    // With no queued file name the dialog counts as cancelled, and saveConfig reports false.
    EXPECT_FALSE(frame.configCommands().saveConfig()) << "cancelled";

    // An unknown version: everything open is closed, nothing restored, nothing said.
    CArchive other;
    // A version string the reader does not accept, followed by zero document and connection
    // counts.
    other.writeString(QStringLiteral("9.99"));
    other.writeU16(0);
    other.writeU16(0);
    QFile unknown(path("unknown.tst"));
    ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
    unknown.write(other.data());
    unknown.close();
    // Cleared so closing this window does not stop to ask about saving.
    window->document().setModified(false);
    prompter.messages.clear();
    // Unlike the damaged file, an unknown version passes the read: everything open is closed, and
    // restore reports success.
    EXPECT_TRUE(frame.configCommands().restore(unknown.fileName()));
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_TRUE(frame.childFrames().isEmpty());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ConfigCommandsTest, AWindowWhoseClosingIsCancelledStaysOpen)
{
    CChildFrame* window = newWindow("", 6);
    window->document().setSlave(8); // modified
    CConfigFile config;
    ASSERT_TRUE(config.saveFile(path("empty.tst")));
    // Cancelling the save question keeps the modified window open, and restore still returns true.
    prompter.answers = {CPrompter::AnswerCancel};
    EXPECT_TRUE(frame.configCommands().restore(path("empty.tst")));
    EXPECT_EQ(frame.childFrames(), QList<CChildFrame*>{window});
}

TEST_F(ConfigCommandsTest, EnableAndDisableKeepThePath)
{
    CConfigCommands& config = frame.configCommands();
    QString shown;
    QString typed = QStringLiteral("/plant/site.tst");
    // The handler records the path the dialog opened with, replaces it with typed, and accepts
    // only while typed is non-empty. An empty typed therefore plays the user pressing Cancel.
    prompter.on<CAutoStartDlg>([&](CAutoStartDlg& dlg) {
        shown = dlg.path;
        dlg.path = typed;
        return !typed.isEmpty();
    });
    EXPECT_TRUE(frame.action(CMainFrame::AutoStartEnable)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::AutoStartDisable)->isEnabled());
    // Enabling stores the typed path and swaps which of the two actions is enabled.
    frame.execute(CMainFrame::AutoStartEnable);
    EXPECT_TRUE(config.autoStartEnabled());
    EXPECT_EQ(config.autoStartPath(), typed);
    EXPECT_FALSE(frame.action(CMainFrame::AutoStartEnable)->isEnabled());
    EXPECT_TRUE(frame.action(CMainFrame::AutoStartDisable)->isEnabled());

    frame.execute(CMainFrame::AutoStartDisable);
    EXPECT_FALSE(config.autoStartEnabled());
    EXPECT_EQ(config.autoStartPath(), typed) << "the path stays";
    typed.clear(); // Cancel
    frame.execute(CMainFrame::AutoStartEnable);
    // The re-opened dialog shows the path kept from before, and the cancel leaves auto-start off.
    EXPECT_EQ(shown, QStringLiteral("/plant/site.tst"));
    EXPECT_FALSE(config.autoStartEnabled());
}

TEST(AutoStartDialogTest, BrowseFillsThePathAndOkTakesItAsTyped)
{
    ScriptedPrompter prompter;
    CAutoStartDlg dlg;
    dlg.path = QStringLiteral("old.tst");
    CAutoStartDialog dialog(dlg, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AutoStart Enable"));
    EXPECT_EQ(dialog.pathEdit()->text(), QStringLiteral("old.tst"));
    // The prompter has no file queued, so Browse is cancelled and the text is left as it was.
    dialog.browseButton()->click(); // cancelled
    EXPECT_EQ(dialog.pathEdit()->text(), QStringLiteral("old.tst"));
    prompter.files = {QStringLiteral("/configs/new.tst")};
    dialog.browseButton()->click();
    EXPECT_EQ(dialog.pathEdit()->text(), QStringLiteral("/configs/new.tst"));
    dialog.pathEdit()->setText(QStringLiteral("  not checked at all "));
    dialog.accept();
    // OK copies the text untrimmed, leading and trailing spaces included, and raises no message.
    EXPECT_EQ(dlg.path, QStringLiteral("  not checked at all "));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// Auto-start without a configuration file restores nothing: the dialog refuses an empty path, and a
// start-up with auto-start enabled but no path says so.
TEST_F(ConfigCommandsTest, AutoStartWithoutAPathIsNotSilent)
{
    CAutoStartDlg dlg;
    CAutoStartDialog dialog(dlg, prompter);
    dialog.show();
    // Text of spaces only counts as empty: accept() shows emptyPathMessage() and keeps the dialog
    // open.
    dialog.pathEdit()->setText(QStringLiteral("  "));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0], CAutoStartDlg::emptyPathMessage());
    dialog.reject();

    CConfigCommands& config = frame.configCommands();
    // startupConfiguration() returns the path only when auto-start is enabled with one. Disabled
    // gives empty silently, enabled with no path gives empty plus one message.
    config.setAutoStart(false, QString());
    EXPECT_TRUE(config.startupConfiguration().isEmpty());
    EXPECT_EQ(prompter.messages.size(), 1) << "disabled: nothing to say";
    config.setAutoStart(true, QStringLiteral("/plant/site.tst"));
    EXPECT_EQ(config.startupConfiguration(), QStringLiteral("/plant/site.tst"));
    EXPECT_EQ(prompter.messages.size(), 1);
    config.setAutoStart(true, QString());
    EXPECT_TRUE(config.startupConfiguration().isEmpty());
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[1].startsWith(
        QStringLiteral("Auto-start is enabled but names no configuration file")))
        << prompter.messages[1].toStdString();
}

} // namespace
