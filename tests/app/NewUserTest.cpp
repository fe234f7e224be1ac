// What a new user trips over in the windows: files that are not documents, save prompts for windows
// nobody changed, file errors that do not say which file, dialogs that lose the field at fault or what
// was typed, and values that are dropped without a word.
#include "app/MainFrame.h"

#include "app/ChildFrame.h"
#include "app/ConfigCommands.h"
#include "app/ConfigFile.h"
#include "app/ConnectionCommands.h"
#include "display/DataView.h"
#include "display/FindValueDialog.h"
#include "display/PointView.h"
#include "link/ConnectDialog.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/ProtoDialog.h"
#include "link/ProtoDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "write/WritePointDialog.h"
#include "write/WritePointDlg.h"

#include "link/FakeLibrary.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Returns a marker instead of the content when the file cannot be opened. A missing file then
// never compares equal to expected bytes, not even to the empty ones of the empty.qv case.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

// ASSERT_TRUE in a void helper returns from this helper only, so the calling test goes on after a
// failed open. The result of write itself is not checked.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers the warning a dialog shows on a refused OK, as a user would, once it is up.
class NewUser : public ::testing::Test
{
protected:
    // Members are built in declaration order: list is built from lib, host from list, and frame
    // from list, host and prompter. Reordering the fields would hand the frame unbuilt objects.
    // The constructor body then points user-scope native settings into the temporary folder, so
    // what the frame stores there stays out of the real user store.
    NewUser() : list(lib), host(&list), frame(list, host, prompter)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        frame.show();
    }

    // Every file a test touches lives in the temporary folder, which is removed with the fixture.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Lets the windows finish their first layout, as the event loop would before the user acts.
    static void settle()
    {
        // Each round handles the events posted so far, so events posted by those handlers still
        // get a later round.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Makes a document that differs from a new one, since slave 17 is not the default slave 1. The
    // prompter answers Save As with the named path, and the window is closed again, so a test can
    // then open the file fresh and get back its path.
    QString savedDocument(const char* name)
    {
        frame.execute(CMainFrame::New);
        CChildFrame* child = frame.activeChildFrame();
        child->document().setSlave(17);
        prompter.files = {path(name)};
        frame.execute(CMainFrame::FileSaveAs);
        frame.closeChildFrame(*child);
        return path(name);
    }

    // Declared first so it is destroyed last, after the frame that may still hold paths inside it.
    QTemporaryDir dir;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    // files supplies the answers to file dialogs and messages collects every text shown, in order.
    ScriptedPrompter prompter;
    CMainFrame frame;
};

// Each case writes its bytes, opens them through the Open command with the prompter answering the
// file dialog, and then expects four things: no child window, exactly one message that starts with
// "File Read Error" and names the path, the file left byte for byte as written, and the path kept
// out of the recent-files list.
TEST_F(NewUser, AFileThatIsNoDocumentIsNotOpenedAndStaysAsItWas)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20) + QByteArray(600, '\x7f')},
        {"notes.txt", QByteArray("Meter 3 on the east panel\nslave 17\n")},
        {"newer.qv", QByteArray("\x04"
                                "1.14",
                                5) +
                         QByteArray(200, '\0')},
        {"empty.qv", QByteArray()},
    };
    for (const auto& f : files) {
        const QString file = path(f.name);
        writeFile(file, f.bytes);
        // Cleared for each file so the count of one below belongs to this case alone.
        prompter.messages.clear();
        prompter.files = {file};
        frame.execute(CMainFrame::Open);
        EXPECT_TRUE(frame.childFrames().isEmpty()) << f.name << ": no window is bound to the file";
        ASSERT_EQ(prompter.messages.size(), 1) << f.name;
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("File Read Error\n"))) << f.name;
        EXPECT_TRUE(prompter.messages[0].contains(file)) << prompter.messages[0].toStdString();
        EXPECT_EQ(readAll(file), f.bytes) << f.name;
        EXPECT_FALSE(frame.recentFiles().contains(file)) << f.name;
    }
    // After the loop, the first message is the one left from the last case, empty.qv, so only that
    // reason is checked here; either wording passes.
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("not a Quorvel64 document")) ||
                prompter.messages[0].contains(QStringLiteral("empty")))
        << prompter.messages[0].toStdString();
}

// The configuration lists the picture before the saved document. Restore must still return true,
// open only the meter (slave 17 shows it is the right file) and report the picture once, by path.
TEST_F(NewUser, ARestoredConfigurationSkipsAFileThatIsNoDocumentAndGoesOn)
{
    const QString picture = path("picture.png");
    writeFile(picture, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'));
    const QString meter = savedDocument("meter.qv");
    CConfigFile config;
    config.documents = {{0, picture}, {0, meter}};
    const QString configPath = path("plant.cfg");
    ASSERT_TRUE(config.saveFile(configPath));
    // Cleared after savedDocument so that only messages from the restore are counted.
    prompter.messages.clear();

    EXPECT_TRUE(frame.configCommands().restore(configPath));
    ASSERT_EQ(frame.childFrames().size(), 1);
    EXPECT_EQ(frame.childFrames()[0]->document().definition().slave, 17);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(picture));
    EXPECT_EQ(readAll(picture).left(4), QByteArray("\x89PNG", 4));
}

TEST_F(NewUser, OnlyARealChangeAsksToBeSaved)
{
    frame.execute(CMainFrame::New);
    CChildFrame* fresh = frame.activeChildFrame();
    // Lets the first layout run before the check; a layout counted as a change would make closing
    // ask to save.
    settle();
    EXPECT_FALSE(fresh->document().isModified()) << "a window's first layout is no change";
    EXPECT_TRUE(frame.closeChildFrame(*fresh));

    const QString meter = savedDocument("meter.qv");
    prompter.messages.clear();
    CChildFrame* opened = frame.openDocument(meter);
    ASSERT_NE(opened, nullptr);
    settle();
    EXPECT_FALSE(opened->document().isModified()) << "opening and placing the window is no change";
    EXPECT_TRUE(frame.closeChildFrame(*opened));
    // Nothing reached the prompter through the open, the settle and the close.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();

    // What the user does still counts: a new slave, and a window made larger after it opened.
    opened = frame.openDocument(meter);
    settle();
    opened->document().setSlave(18);
    EXPECT_TRUE(opened->document().isModified());
    // The flag is cleared first so that the resize alone must set it again.
    opened->document().setModified(false);
    // The child frame's parent widget is its MDI sub-window, so resizing that window is what a
    // user dragging its edge does.
    auto* window = qobject_cast<QMdiSubWindow*>(opened->parentWidget());
    window->resize(window->width() + 40, window->height() + 60);
    settle();
    EXPECT_TRUE(opened->document().isModified());
}

// Three failing paths are checked: Save As into a folder that does not exist, opening a missing
// file, and restoring a configuration from a missing path. The save and read headings differ in
// case, and the test pins both texts exactly.
TEST_F(NewUser, EveryFileErrorNamesTheFile)
{
    frame.execute(CMainFrame::New);
    const QString nowhere = path("no-such-folder/meter.qv");
    prompter.files = {nowhere};
    frame.execute(CMainFrame::FileSaveAs);
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().startsWith(QStringLiteral("FILE OPEN ERROR\n")));
    EXPECT_TRUE(prompter.messages.last().contains(nowhere)) << prompter.messages.last().toStdString();

    const QString missing = path("missing.qv");
    EXPECT_EQ(frame.openDocument(missing), nullptr);
    EXPECT_TRUE(prompter.messages.last().startsWith(QStringLiteral("File Read Error\n")));
    EXPECT_TRUE(prompter.messages.last().contains(missing)) << prompter.messages.last().toStdString();

    EXPECT_FALSE(frame.configCommands().restore(missing));
    EXPECT_TRUE(prompter.messages.last().contains(missing)) << prompter.messages.last().toStdString();
}

TEST_F(NewUser, ConnectionDetailsPutsTheFocusOnTheFieldAtFault)
{
    const struct
    {
        bool serial; // COM1 with the RTS delays shown, else modbus/TCP
        const char* field;
        const char* text;
    } cases[] = {
        {false, "servicePort", "70000"},
        {false, "servicePort", "port"},
        {true, "rtsOnDelay", "256"},
        {true, "rtsOffDelay", "-1"},
    };
    // For each case, the bad text goes into one field and focus moves to the alias field. OK must
    // then add one message, leave the dialog rejected, bring focus back to the faulty field and
    // select all of its text.
    for (const auto& c : cases) {
        CConnectDlg model;
        model.buildChoices(lib);
        model.selection = c.serial ? model.lineDeviceCount() + 2 : 0;
        model.rtsControl = 65535; // "Manual"
        CConnectDialog dialog(model, nullptr, prompter);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_NE(edit, nullptr) << c.field;
        edit->setText(QString::fromLatin1(c.text));
        // Focus is moved away first, so the later focus check proves the refusal moved it back.
        dialog.findChild<QLineEdit*>(QStringLiteral("alias"))->setFocus();
        // The count is taken just before accept, because the prompter keeps the messages of
        // earlier cases.
        const qsizetype shown = prompter.messages.size();
        dialog.accept();
        EXPECT_EQ(prompter.messages.size(), shown + 1) << c.field << " is refused with a message";
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.field << " stays open";
        EXPECT_EQ(dialog.focusWidget(), edit) << c.field << " " << c.text;
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(c.text));
    }
}

TEST_F(NewUser, ConnectAfterAFailedConnectShowsWhatWasTyped)
{
    CConnectionCommands& commands = frame.connectionCommands();
    // The resolver fails every address, so connectWith fails whatever is typed.
    commands.setResolver(
        [](const QString&, quint32&) { return CConnectionCommands::Failure::InvalidAddress; });
    // Taken before the attempt, to show that a failed connect leaves the stored host address as it
    // was.
    const CConnectionSettings before = commands.lastSettings();

    CConnectDlg typed;
    commands.prepareConnectDialog(typed);
    typed.selection = 0;
    typed.address = QStringLiteral("meter-east.plant");
    typed.servicePort = 1502;
    typed.alias = QStringLiteral("East meter");
    EXPECT_FALSE(commands.connectWith(typed));
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("Invalid IP Address"));
    EXPECT_EQ(commands.lastSettings().hostAddress, before.hostAddress) << "QuickConnect keeps what worked";

    // A fresh model prepared after the failure must get back the typed selection, address, port
    // and alias, and offer the same choices as the first model.
    CConnectDlg again;
    commands.prepareConnectDialog(again);
    EXPECT_EQ(again.selection, 0);
    EXPECT_EQ(again.address, QStringLiteral("meter-east.plant"));
    EXPECT_EQ(again.servicePort, 1502);
    EXPECT_EQ(again.alias, QStringLiteral("East meter"));
    EXPECT_EQ(again.choices(), typed.choices());
}

TEST_F(NewUser, APollDelayThatIsNoNumberIsRefused)
{
    // Three refused texts; the model keeps 250 each time because a refused OK writes nothing into
    // it.
    for (const char* text : {"abc", "-5", ""}) {
        CProtoDlg model;
        model.pollDelayMs = 250;
        CProtoDialog dialog(model, prompter);
        dialog.show();
        auto* delay = dialog.findChild<QLineEdit*>(QStringLiteral("pollDelay"));
        ASSERT_NE(delay, nullptr);
        delay->setText(QString::fromLatin1(text));
        const qsizetype shown = prompter.messages.size();
        dialog.accept();
        EXPECT_EQ(prompter.messages.size(), shown + 1) << text << " is refused with a message";
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << text;
        EXPECT_EQ(dialog.focusWidget(), delay) << text;
        EXPECT_EQ(model.pollDelayMs, 250) << text;
    }
    // This dialog is never shown, and accept still validates it. " 40 " is taken with its
    // surrounding spaces.
    CProtoDlg model;
    CProtoDialog dialog(model, prompter);
    dialog.findChild<QLineEdit*>(QStringLiteral("pollDelay"))->setText(QStringLiteral(" 40 "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.pollDelayMs, 40);
}

TEST_F(NewUser, AnOutOfRangeEntryInTheDefinitionBarKeepsTheOldValueVisibly)
{
    frame.execute(CMainFrame::New);
    CChildFrame* child = frame.activeChildFrame();
    CQuorvel64Doc& doc = child->document();
    CPointView* bar = child->definitionBar();
    QLineEdit* slave = bar->slaveEdit();
    ASSERT_EQ(doc.definition().slave, 1);

    // Typing "300" passes through "3" and "30" on the way. The document must still hold 1, the
    // value from before the edit, because the invalid final text restores it rather than keeping
    // the last valid keystroke.
    slave->selectAll();
    QTest::keyClicks(slave, QStringLiteral("300"));
    EXPECT_EQ(slave->text(), QStringLiteral("300"));
    EXPECT_EQ(doc.definition().slave, 1) << "not slave 30 from the keystroke before";
    EXPECT_TRUE(slave->property("invalidInput").toBool());
    EXPECT_EQ(slave->toolTip(), QStringLiteral("Enter an integer between 1 and 255."));

    // Mending the entry takes it; leaving shows the standard form and clears the mark.
    QTest::keyClick(slave, Qt::Key_Backspace);
    EXPECT_EQ(doc.definition().slave, 30);
    EXPECT_FALSE(slave->property("invalidInput").toBool());
    // A trailing "x" makes the text invalid again; focus-out then replaces it with the value in
    // effect, written with a leading space.
    QTest::keyClicks(slave, QStringLiteral("x"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(slave, &out);
    EXPECT_EQ(slave->text(), QStringLiteral(" 30"));

    // The new document's length is 100; "20000" is marked and puts back that length.
    QLineEdit* length = bar->lengthEdit();
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("20000"));
    EXPECT_EQ(doc.definition().quantity, 100) << "back to the length from before the edit";
    EXPECT_TRUE(length->property("invalidInput").toBool());
}

// The allowed length follows the point type: 125 is the top for holding registers, while 2000 is
// accepted for coils.
TEST_F(NewUser, TheDefinitionBarMarksLengthsThePointTypeCannotRead)
{
    frame.execute(CMainFrame::New);
    CChildFrame* child = frame.activeChildFrame();
    CQuorvel64Doc& doc = child->document();
    CPointView* bar = child->definitionBar();
    QLineEdit* length = bar->lengthEdit();
    doc.setPointType(PointType::HoldingRegister);
    doc.setLength(100);

    // 126 holding registers cannot be read in one request: marked, and 100 stays in effect.
    length->setFocus();
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("126"));
    EXPECT_EQ(doc.definition().quantity, 100);
    EXPECT_TRUE(length->property("invalidInput").toBool());
    EXPECT_EQ(length->toolTip(), QStringLiteral("Enter an integer between 1 and 125."));
    // Backspace leaves "12", and then "5" makes "125", the top of the range, which clears the mark
    // and takes effect.
    QTest::keyClick(length, Qt::Key_Backspace);
    QTest::keyClicks(length, QStringLiteral("5"));
    EXPECT_EQ(doc.definition().quantity, 125);
    EXPECT_FALSE(length->property("invalidInput").toBool());

    // 2000 coils are fine; the same length under holding registers is marked without an edit.
    QFocusEvent out(QEvent::FocusOut);
    // Focus-out ends the edit; the point type list then takes focus, so the mark that follows
    // comes from the type change alone, without any typing in the length field.
    QApplication::sendEvent(length, &out);
    doc.setPointType(PointType::CoilStatus);
    doc.setLength(2000);
    EXPECT_FALSE(length->property("invalidInput").toBool());
    bar->pointTypeList()->setFocus();
    doc.setPointType(PointType::HoldingRegister);
    EXPECT_TRUE(length->property("invalidInput").toBool());
    EXPECT_EQ(length->toolTip(), QStringLiteral("Enter an integer between 1 and 125."));
    doc.setLength(125);
    // With 125 in range again, focus-out leaves the field unmarked.
    QApplication::sendEvent(length, &out);
    EXPECT_FALSE(length->property("invalidInput").toBool());
}

TEST_F(NewUser, FindValueSearchesOnReturnFromTheValueField)
{
    frame.execute(CMainFrame::New);
    CChildFrame* child = frame.activeChildFrame();
    CQuorvel64Doc& doc = child->document();
    doc.setPointType(PointType::HoldingRegister);
    // The answered block holds 1234 at index 3, so a search for 1234 has a match.
    DocumentSetup::answer(doc, Completion::Success, [](CModbusMsg& r) { r.data[3] = 1234; });
    frame.execute(CMainFrame::FindValue);
    // The dialog is found as a child of the frame.
    auto* dialog = frame.findChild<CFindValueDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    settle();
    auto* value = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(dialog->focusWidget(), value) << "the value is what is typed first";

    QTest::keyClicks(value, QStringLiteral("1234"));
    QTest::keyClick(value, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog->isVisible()) << "Return searches; it does not close the dialog";
    EXPECT_FALSE(dialog->model().matches().isEmpty());
    saveShot(*dialog, "find-value-after-return");
    // Keypad Enter must not close the dialog either.
    QTest::keyClick(value, Qt::Key_Enter);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

TEST_F(NewUser, TheWriteDialogNamesThePointAsTheWindowDoes)
{
    // Holding register 21 is shown as "40021", and typing 100 turns it into "40100", so the label
    // follows the address field on each edit.
    CWritePoint point;
    point.pointType = PointType::HoldingRegister;
    point.address = 21;
    CWritePointDlg model;
    ASSERT_TRUE(model.open(point));
    CWritePointDialog dialog(model, prompter);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("windowLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("40021"));
    QLineEdit* address = nullptr;
    // The address field is found by its text "21"; if several fields show it, the last one wins.
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
        if (e->text() == QStringLiteral("21"))
            address = e;
    }
    ASSERT_NE(address, nullptr);
    address->setText(QStringLiteral("100"));
    EXPECT_EQ(label->text(), QStringLiteral("40100")) << "follows the address typed";
    saveShot(dialog, "write-dialog-labels");
}

TEST_F(NewUser, TheAboutIconStandsApartFromItsTexts)
{
    const std::unique_ptr<QDialog> box = frame.createAboutBox();
    box->show();
    settle();
    saveShot(*box, "about-box");
    auto* icon = box->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    // Each widget's origin is mapped into box coordinates, so nested widgets and the icon compare
    // in one frame; any visible widget overlapping the icon fails.
    const QRect iconArea(icon->mapTo(box.get(), QPoint(0, 0)), icon->size());
    for (QWidget* w : box->findChildren<QWidget*>()) {
        if (w == icon || !w->isVisible())
            continue;
        const QRect area(w->mapTo(box.get(), QPoint(0, 0)), w->size());
        EXPECT_FALSE(area.intersects(iconArea))
            << w->metaObject()->className() << " "
            << (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString() : std::string());
    }
}

TEST_F(NewUser, TheDefinitionBarShowsEveryControlAtTheDefaultSize)
{
    frame.execute(CMainFrame::New);
    CChildFrame* child = frame.activeChildFrame();
    settle();
    CPointView* bar = child->definitionBar();
    // Wide or narrow, nothing of the bar lies outside it: too narrow a bar moves the counters and
    // "Reset Ctrs" into a second row.
    for (const int width : {0, 460, 900}) {
        if (width > 0)
            child->parentWidget()->resize(width, child->parentWidget()->height());
        settle();
        // Tags each failure with the bar's actual width.
        SCOPED_TRACE(bar->width());
        const QRect inside = bar->rect();
        EXPECT_TRUE(inside.contains(bar->countersRect()));
        // Direct children only, because their geometry is in the bar's own coordinates, as rect()
        // is.
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || !w->isVisibleTo(bar))
                continue;
            EXPECT_TRUE(inside.contains(w->geometry())) << w->metaObject()->className();
        }
        // Two rows appear exactly when the bar is narrower than WideColumns average characters.
        EXPECT_EQ(bar->hasTwoRows(),
                  bar->width() < CPointView::WideColumns * bar->fontMetrics().averageCharWidth());
        EXPECT_FALSE(bar->countersRect().intersects(bar->resetButton()->geometry()));
        EXPECT_FALSE(bar->countersRect().intersects(bar->pointTypeList()->geometry()));
        if (width == 460)
            saveShot(*child->parentWidget(), "definition-bar-two-rows");
    }
}

// A new start address typed into the bar: the window shows no values of the old block under the new
// labels; the exception that answers the new block is shown with its code.
TEST_F(NewUser, ANewAddressShowsNoOldValues)
{
    frame.execute(CMainFrame::New);
    CChildFrame* child = frame.activeChildFrame();
    CQuorvel64Doc& doc = child->document();
    doc.setPointType(PointType::HoldingRegister);
    // The old block answers with 1000 to 1019 in its first twenty values.
    DocumentSetup::answer(doc, Completion::Success, [](CModbusMsg& r) {
        for (int i = 0; i < 20; ++i)
            r.data[i] = quint16(1000 + i);
    });
    settle();
    saveShot(*child->parentWidget(), "old-block-answered");
    CPointView* bar = child->definitionBar();
    EXPECT_EQ(bar->pointTypeList()->currentIndex(), 2) << "the bar shows a point type set elsewhere";
    QLineEdit* address = bar->addressEdit();
    address->setFocus();
    address->selectAll();
    // Return commits 190; every value from the old block must then read 0.
    QTest::keyClicks(address, QStringLiteral("190"));
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_EQ(doc.definition().address, 190);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(doc.definition().data[i], 0) << i;
    DocumentSetup::answer(doc, 2); // exception 02: illegal data address
    settle();
    EXPECT_EQ(doc.definition().data[0], 0);
    saveShot(*child->parentWidget(), "new-address-exception");

    // A change from outside the bar (a menu, an automation client) shows in it; what is typed stays.
    doc.setSlave(7);
    // Trimmed because the bar shows a padded form, as " 30" above.
    EXPECT_EQ(bar->slaveEdit()->text().trimmed(), QStringLiteral("7"));
    EXPECT_EQ(address->text().trimmed(), QStringLiteral("190"));
}

} // namespace
