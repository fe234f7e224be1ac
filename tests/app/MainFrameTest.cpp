/*
 * Drives the main window against a FakeLibrary and a ScriptedPrompter instead of real connections
 * and dialogs. It checks command enabling and check marks, title and status panes, saving and
 * reopening documents, and the data view's repainting, scrolling, status line and definition bar.
 * It also covers Find Value, the TLS group of Connection Details, and releasing an automation
 * document while a write dialog is open. Frame builds the profile redirection, library, connection
 * list, document host, prompter and main window in declaration order, each later member using
 * earlier ones. View adds one scan window of 100 holding registers that has answered once and been
 * laid out at a fixed size.
 */
#include "app/MainFrame.h"

#include "app/AutomationService.h"
#include "app/ChildFrame.h"
#include "app/ConnectionCommands.h"
#include "display/DataView.h"
#include "display/FindValueDialog.h"
#include "display/PointView.h"
#include "link/Connect.h"
#include "link/ConnectDialog.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "write/WriteCommands.h"
#include "write/WritePointDialog.h"

#include "link/FakeLibrary.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Keeps the profile store of the tests out of the user's home.
struct ProfileInTemp
{
    // dir is a member and is constructed before this body runs, so the path handed to QSettings
    // already exists.
    ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

class Frame : public ::testing::Test
{
protected:
    // Members initialise in declaration order, not list order. The declarations keep lib, list,
    // host and prompter ahead of frame, which takes them; reordering them would pass unbuilt
    // objects.
    Frame() : list(lib), host(&list), frame(list, host, prompter) { frame.show(); }

    // Declared before frame, so QSettings points at the temporary directory before the main window
    // is built.
    ProfileInTemp profile;
    // Runs the New command and returns whatever child is active afterwards; callers check it for
    // null.
    CChildFrame* newScanWindow()
    {
        frame.execute(CMainFrame::New);
        return frame.activeChildFrame();
    }

    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
};

TEST_F(Frame, QuickConnectIsGreyedAsSoonAsOneConnectionIsOpen)
{
    // Enabled states change only through updateCommandStates, so each change to the connection
    // list is followed by an explicit update.
    EXPECT_TRUE(frame.action(CMainFrame::QuickConnect)->isEnabled());
    CConnectionSettings s;
    s.name = QStringLiteral("COMM3");
    list.add(s, 5);
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::QuickConnect)->isEnabled());
    list.closeAll();
    frame.updateCommandStates();
    EXPECT_TRUE(frame.action(CMainFrame::QuickConnect)->isEnabled());
}

TEST_F(Frame, DocumentCommandsNeedADocument)
{
    // None of these commands are enabled before a scan window exists; they become enabled once New
    // has made one.
    for (int id : {CMainFrame::FormatBinary, CMainFrame::ShowTraffic, CMainFrame::HexAddresses,
                   CMainFrame::Font, CMainFrame::ViewDefinition, CMainFrame::FileSave})
        EXPECT_FALSE(frame.action(id)->isEnabled()) << id;
    EXPECT_FALSE(frame.action(CMainFrame::SaveConfig)->isEnabled());
    CChildFrame* child = newScanWindow();
    ASSERT_NE(child, nullptr);
    for (int id : {CMainFrame::FormatBinary, CMainFrame::ShowTraffic, CMainFrame::HexAddresses,
                   CMainFrame::Font, CMainFrame::ViewDefinition, CMainFrame::FileSave})
        EXPECT_TRUE(frame.action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.action(CMainFrame::FormatUnsigned)->isChecked());
    EXPECT_TRUE(frame.action(CMainFrame::ShowData)->isChecked());

    frame.execute(CMainFrame::FormatFloatMsrf);
    EXPECT_EQ(child->document().display().displayFormat, 4);
    EXPECT_TRUE(frame.action(CMainFrame::FormatFloatMsrf)->isChecked());
    EXPECT_FALSE(frame.action(CMainFrame::FormatUnsigned)->isChecked());
    EXPECT_EQ(host.displayDefaults().displayFormat, 4) << "the next window starts with the latest choice";
    // ShowTraffic and ShowData act as a pair: checking one unchecks the other.
    frame.execute(CMainFrame::ShowTraffic);
    EXPECT_TRUE(child->document().display().showTraffic);
    EXPECT_TRUE(frame.action(CMainFrame::ShowTraffic)->isChecked());
    EXPECT_FALSE(frame.action(CMainFrame::ShowData)->isChecked());
}

TEST_F(Frame, FormatsOffOnTheLongRegisterProtocols)
{
    CConnectionSettings s;
    s.name = QStringLiteral("Enron");
    s.protocol = 3;
    list.add(s, 8);
    CChildFrame* child = newScanWindow();
    // The new window takes the open connection's name. Its protocol setting then greys the binary
    // and float formats while hex stays enabled.
    ASSERT_EQ(child->document().connectionName(), QStringLiteral("Enron"));
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::FormatBinary)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::FormatFloatMsrf)->isEnabled());
    EXPECT_TRUE(frame.action(CMainFrame::FormatHex)->isEnabled());
}

TEST_F(Frame, DisplayBarCheckFollowsItsVisibility)
{
    EXPECT_TRUE(frame.action(CMainFrame::DisplayBar)->isChecked());
    frame.displayBar()->hide(); // as by its own close box
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::DisplayBar)->isChecked());
    frame.execute(CMainFrame::DisplayBar);
    EXPECT_FALSE(frame.displayBar()->isHidden());
    EXPECT_TRUE(frame.action(CMainFrame::DisplayBar)->isChecked());
}

TEST_F(Frame, TitlesAndStatusPanes)
{
    // With no connection and no windows, the panes show the unconnected title and zero polls.
    EXPECT_EQ(frame.statusPaneText(0), QStringLiteral("Quorvel64 - UNCONNECTED"));
    EXPECT_EQ(frame.statusPaneText(1), QStringLiteral("Polls: 0"));
    CChildFrame* child = newScanWindow();
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Quorvel641 (Not Connected)"));

    CConnectDlg dlg;
    frame.connectionCommands().prepareConnectDialog(dlg);
    dlg.alias.clear();
    // Dialog entries after the line devices are the other link choices. This index yields the
    // COMM3 connection that the title and pane then show.
    dlg.selection = dlg.lineDeviceCount() + 1 + 3;
    ASSERT_TRUE(frame.connectionCommands().connectWith(dlg));
    frame.updateCommandStates();
    EXPECT_EQ(frame.statusPaneText(0), QStringLiteral("Quorvel64 - (COMM3)"));
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Quorvel641 (COMM3)"));

    // Polls are summed across windows (5 + 2 = 7), while responses come only from the four
    // answered in the first window.
    ASSERT_TRUE(DocumentSetup::submitPolls(child->document(), 5));
    for (int i = 0; i < 4; ++i)
        DocumentSetup::answer(child->document(), Completion::Success);
    CChildFrame* second = newScanWindow();
    ASSERT_TRUE(DocumentSetup::submitPolls(second->document(), 2));
    frame.updateCommandStates();
    EXPECT_EQ(frame.statusPaneText(1), QStringLiteral("Polls: 7"));
    EXPECT_EQ(frame.statusPaneText(2), QStringLiteral("Resps: 4"));
    delete second->parentWidget(); // closing a window drops its counts
    frame.updateCommandStates();
    EXPECT_EQ(frame.statusPaneText(1), QStringLiteral("Polls: 5"));
}

TEST_F(Frame, SavedDocumentOpensAgainAndJoinsTheRecentFiles)
{
    CChildFrame* child = newScanWindow();
    child->document().setSlave(42);
    child->document().setStartAddress(300);
    child->document().setDisplayFormat(DisplayFormat::Integer);
    const QString path = profile.dir.filePath(QStringLiteral("meter.qv"));
    // The queued file name answers the save prompt, so no real file dialog opens.
    prompter.files = {path};
    frame.execute(CMainFrame::FileSave);
    ASSERT_TRUE(QFile::exists(path)) << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(child->document().isModified());
    EXPECT_EQ(frame.recentFiles(), QStringList{path});

    prompter.files = {path};
    frame.execute(CMainFrame::Open);
    CChildFrame* opened = frame.activeChildFrame();
    ASSERT_NE(opened, child);
    EXPECT_EQ(opened->document().definition().slave, 42);
    EXPECT_EQ(opened->document().definition().address, 300);
    EXPECT_EQ(opened->document().display().displayFormat, 7);
    EXPECT_TRUE(opened->windowTitle().startsWith(QStringLiteral("meter.qv")));

    QFile bad(profile.dir.filePath(QStringLiteral("bad.qv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A short file that the document reader rejects. openDocument returns null and reports the
    // failure through the prompter.
    bad.write("\x04"
              "1.13"
              "\x01");
    bad.close();
    EXPECT_EQ(frame.openDocument(bad.fileName()), nullptr);
    EXPECT_TRUE(prompter.messages.last().startsWith(QStringLiteral("File Read Error")));
}

class View : public Frame
{
protected:
    // Answers one poll and sends a definition update before resizing, so the view has data and a
    // layout when each test starts.
    View()
    {
        child = newScanWindow();
        doc = &child->document();
        view = child->dataView();
        doc->setPointType(PointType::HoldingRegister);
        doc->setLength(100);
        DocumentSetup::answer(*doc, Completion::Success);
        doc->notifyViews(UpdateHint::Definition);
        child->parentWidget()->resize(700, 500);
        // Processing events applies the resize, so rowsPerColumn and column widths are set.
        QApplication::processEvents();
    }

    CChildFrame* child = nullptr;
    CQuorvel64Doc* doc = nullptr;
    CQuorvel64View* view = nullptr;
};

TEST_F(View, APollThatChangedOnePointRepaintsOneLine)
{
    // The first NewData brings the line cache up to date, so the second has nothing to repaint.
    doc->notifyViews(UpdateHint::NewData);
    const int before = view->linesRepainted();
    doc->notifyViews(UpdateHint::NewData);
    EXPECT_EQ(view->linesRepainted(), before) << "nothing changed, nothing repainted";
    // Changing only index 7 repaints exactly one line, labelled 40008 because labels count from 1.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[7] = 1234; });
    EXPECT_EQ(view->linesRepainted(), before + 1);
    EXPECT_EQ(view->layout().cachedLine(7), QStringLiteral("40008: <01234>"));
}

TEST_F(View, ScrollingRightMovesByOneColumnAndNeverPastTheLastPoint)
{
    // One single step moves by one column, i.e. rowsPerColumn points. Page steps clamp so that
    // point 99 stays in the last visible column.
    const int rows = view->layout().rowsPerColumn;
    ASSERT_GT(rows, 0);
    QScrollBar* bar = view->horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->layout().firstVisiblePoint, rows);
    for (int i = 0; i < 200; ++i)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_LE(view->layout().firstVisiblePoint, 99);
    EXPECT_GT(view->layout().firstVisiblePoint, 99 - rows);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    for (int i = 0; i < 200; ++i)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view->layout().firstVisiblePoint, 0);
}

TEST_F(View, StatusLineShowsTheCodeUntilAGoodPoll)
{
    // The status line keeps the time-out text until a successful answer clears it.
    DocumentSetup::answer(*doc, Completion::Timeout);
    EXPECT_EQ(view->layout().cachedStatus(), QStringLiteral("** MODBUS Message TIME-OUT **"));
    DocumentSetup::answer(*doc, Completion::Success);
    EXPECT_TRUE(view->layout().cachedStatus().isEmpty());
}

TEST_F(View, ResizingByTheUserMarksTheDocumentModified)
{
    // Only a size change after the modified flag is cleared shows that the resize itself set it.
    doc->setModified(false);
    child->parentWidget()->resize(500, 300);
    QApplication::processEvents();
    EXPECT_TRUE(doc->isModified());
}

// A signal ends the application without asking: with changes let go, the main window closes at once.
TEST_F(View, ChangesDroppedForASignalCloseWithoutAsking)
{
    doc->setModified(true);
    // A queued Cancel would stop the close if any question were asked; the empty message list
    // shows none was.
    prompter.answers = {CPrompter::AnswerCancel};
    frame.dropUnsavedChanges();
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// Sends FocusOut straight to the edit, so its leave handling runs without moving real focus.
void leave(QWidget* edit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

TEST_F(View, DefinitionBarTypingAndLeaving)
{
    CPointView* bar = child->definitionBar();
    QLineEdit* slave = bar->slaveEdit();
    // Every keystroke is read at once: "3", "30", then "300" which is out of range and brings back
    // the slave from before the edit.
    slave->selectAll();
    QTest::keyClicks(slave, QStringLiteral("300"));
    EXPECT_EQ(slave->text(), QStringLiteral("300"));
    EXPECT_EQ(doc->definition().slave, 1);
    leave(slave);
    // Leaving redisplays the stored slave in its padded three-character form.
    EXPECT_EQ(slave->text(), QStringLiteral("  1")) << "leaving shows the stored value again";
    slave->selectAll();
    QTest::keyClicks(slave, QStringLiteral("30"));
    EXPECT_EQ(doc->definition().slave, 30);
    leave(slave);
    slave->selectAll();
    // A non-digit keystroke leaves the stored slave at its last good value.
    QTest::keyClicks(slave, QStringLiteral("x"));
    EXPECT_EQ(doc->definition().slave, 30);

    // With hex addresses on, "ff" is read as 255 and redisplayed as four hex digits.
    doc->toggleHexAddresses();
    QLineEdit* address = bar->addressEdit();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("ff"));
    EXPECT_EQ(doc->definition().address, 255);
    leave(address);
    EXPECT_EQ(address->text(), QStringLiteral("00ff"));

    // setCurrentIndex from code does not emit activated, so the signal is emitted by hand to reach
    // the document.
    bar->pointTypeList()->setCurrentIndex(0);
    Q_EMIT bar->pointTypeList()->activated(0);
    EXPECT_EQ(doc->definition().functionCode, 1);

    DocumentSetup::answer(*doc, Completion::Success);
    EXPECT_GT(doc->responseCount(), 0);
    // The reset button clears the response count that the answer above raised.
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_EQ(doc->responseCount(), 0);
}

TEST_F(View, ScanTimerPollsOnlyWhenConnectedAndNothingIsOutstanding)
{
    // Without an open connection a tick sends nothing.
    view->cycle().tick();
    EXPECT_TRUE(lib.sent.empty()) << "no connection";
    CConnectionSettings s;
    s.name = QStringLiteral("PLC");
    list.add(s, 3);
    doc->setConnectionName(QStringLiteral("PLC"));
    // The first tick sends a request and leaves it outstanding, so the second sends none. The
    // request reads all 100 points with function 3.
    view->cycle().tick();
    view->cycle().tick();
    ASSERT_EQ(lib.sent.size(), 1u);
    EXPECT_TRUE(view->cycle().isOutstanding());
    EXPECT_EQ(lib.sent[0].header.function, 3);
    EXPECT_EQ(lib.sent[0].header.quantity, 100);
}

} // namespace

// Points are indexed from 0, so 40091 is index 90 and its partner is index 91.
TEST_F(View, FindValueMarksTheResultAndShowsItsFormat)
{
    // 230.5 as a float, low register first, at 40091: far right of the first columns.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) {
        r.data[90] = 0x8000;
        r.data[91] = 0x4366;
    });
    QAction* find = frame.action(CMainFrame::FindValue);
    EXPECT_EQ(find->text(), QStringLiteral("Find &Value\u2026"));
    frame.updateCommandStates();
    EXPECT_TRUE(find->isEnabled());

    // Find Value opens a non-modal dialog owned by the frame, so findChild can reach it.
    frame.execute(CMainFrame::FindValue);
    auto* dialog = frame.findChild<CFindValueDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>()->setText(QStringLiteral("230.5"));
    dialog->find();
    ASSERT_EQ(dialog->model().matches().size(), 1);
    saveShot(*dialog, "find-value");
    dialog->showResult(0);
    // Showing a result switches the display to the matching format and selects the point.
    EXPECT_EQ(doc->display().displayFormat, DisplayFormat::FloatLsrf);
    EXPECT_EQ(view->selectedPoint(), 90);
    const int rows = view->layout().rowsPerColumn;
    // Points on screen are rows times whole columns, at least one column. For example, 20 rows
    // with a clientWidth of 650 and a columnWidth of 120 give 5 columns, so 100 points are shown.
    const int shown = rows * std::max(1, view->layout().clientWidth / view->layout().columnWidth);
    EXPECT_LE(view->layout().firstVisiblePoint, 90);
    EXPECT_GT(view->layout().firstVisiblePoint + shown, 90);
    QApplication::processEvents();
    saveShot(frame, "find-value-window");

    // A new block clears the mark; the dialog outlives the window and then does nothing.
    doc->setStartAddress(5);
    EXPECT_EQ(view->selectedPoint(), -1);
    child->parentWidget()->close();
    QApplication::processEvents();
    // Once its window has closed, the dialog's find and showResult must return without touching
    // the gone document.
    dialog->find();
    dialog->showResult(0);
    dialog->close();
}

TEST_F(Frame, ConnectionDetailsShowTheTlsFilesOnlyForTls)
{
    CConnectDlg model;
    frame.connectionCommands().prepareConnectDialog(model);
    CConnectDialog dialog(model, {}, prompter);
    dialog.show();
    auto* choice = dialog.findChild<QComboBox*>();
    ASSERT_NE(choice, nullptr);
    // Finds the TLS group by its title through an immediately invoked lambda; it is null if no
    // such group exists.
    auto* tlsGroup = [&dialog]() -> QWidget* {
        for (QGroupBox* g : dialog.findChildren<QGroupBox*>())
            if (g->title() == QStringLiteral("modbus/TCP Security"))
                return g;
        return nullptr;
    }();
    ASSERT_NE(tlsGroup, nullptr);
    EXPECT_FALSE(tlsGroup->isVisible());
    // Picking TLS shows the group and moves the service port to 802; picking raw TCP hides the
    // group again.
    choice->setCurrentIndex(model.indexOf(LinkKind::Tls));
    EXPECT_TRUE(tlsGroup->isVisible());
    QLineEdit* port = nullptr;
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("802"))
            port = e;
    EXPECT_NE(port, nullptr) << "the service port follows to 802";
    saveShot(dialog, "connection-details-tls");
    choice->setCurrentIndex(model.indexOf(LinkKind::RawTcp));
    EXPECT_FALSE(tlsGroup->isVisible());
    saveShot(dialog, "connection-details-raw");
}

namespace {

// An automation client releases its document while the person at the screen has a write dialog open on
// its window: the dialog is cancelled, and the window goes once the dialog has returned.
TEST_F(Frame, ReleaseWithAWriteDialogOpenClosesTheDialogThenTheWindow)
{
    // The service drives documents through the same frame, host, connection commands and timer as
    // the window.
    CAutomationService service(frame, host, frame.connectionCommands(), frame.automationTimer());
    service.CreateDocument();
    CChildFrame* child = frame.activeChildFrame();
    ASSERT_NE(child, nullptr);
    CQuorvel64Doc& doc = child->document();
    ASSERT_TRUE(service.isClientDocument(doc));
    // Ten holding registers give the write dialog a point 0 to open on.
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.functionCode = PointType::HoldingRegister;
        d.quantity = 10;
    });
    // The QPointer becomes null once the window is deleted, which the loop below waits for.
    const QPointer<QWidget> window(child->parentWidget());
    // The write dialog as the application shows it: the window's own.
    prompter.on<CWritePointDlg>([&](CWritePointDlg& model) {
        CWritePointDialog dialog(model, prompter, child);
        return dialog.exec() == QDialog::Accepted;
    });
    bool released = false;
    QString dialogShown;
    // A zero-delay timer runs inside the dialog's own event loop. So it sees the modal dialog and
    // releases the document while the dialog is still open.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        dialogShown = dialog ? dialog->windowTitle() : QString();
        released = service.release(doc);
    });
    // Returns only after the release has cancelled the dialog.
    child->writeCommands().writePoint(0); // the write dialog runs until the release cancels it
    EXPECT_TRUE(released);
    EXPECT_EQ(dialogShown.toStdString(), "Write Register");
    // The window closes after the dialog has returned, so the test waits for it: up to 100 × 20 ms
    // = 2 s.
    for (int i = 0; i < 100 && window; ++i)
        QTest::qWait(20);
    EXPECT_TRUE(window.isNull()) << "the released window is closed";
    // A cancelled dialog must send no write request to the library.
    EXPECT_TRUE(lib.sent.empty()) << "the cancelled dialog wrote nothing";
}

} // namespace
