// Custom forms in the main window: created and opened as forms, shown in their form view, saved, and
// the form commands' states.
#include "forms/CustomView.h"

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/WidgetPrompter.h"
#include "forms/PropertyDialog.h"
#include "forms/TxtPropDlg.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TxtItem.h"
#include "link/ConnectionList.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Points QSettings' native user-scope storage at a temporary directory, so settings the frame
// reads and writes, such as recent files, stay out of the real profile while the test runs.
struct ProfileInTemp
{
    ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

// Builds the whole main window over a fake library: the connection list wraps the library, the
// document host takes the list, and the frame takes both plus the scripted prompter. The prompter
// answers file and colour prompts from lists that each test fills.
class FormWindowTest : public ::testing::Test
{
protected:
    // The initializers follow member order, since list must exist before host and frame take it.
    // show() lets child views be exposed, sized and painted.
    FormWindowTest() : list(lib), host(&list), frame(list, host, prompter) { frame.show(); }

    // A document file with the given items, saved by the document's own writer.
    QString saveFile(const QString& name, bool withItems)
    {
        // Writes through CDocumentFile::saveDocument itself, so holdsFormItems later reads the
        // writer's own layout. With withItems false the file holds no form items.
        CQuorvel64Doc doc(host, CQuorvel64Doc::Kind::CustomForm);
        if (withItems) {
            // One text item with known text and bounds, which the rendering test looks for, then a
            // default register item, giving two items in all.
            auto text = std::make_unique<CMMI_TxtItem>();
            text->text = QStringLiteral("Pump 1");
            text->bounds = QRect(QPoint(10, 10), QPoint(80, 30));
            doc.formItems().append(std::move(text));
            doc.formItems().append(std::make_unique<CMMI_RegisterItem>());
        }
        const QString path = files.filePath(name);
        EXPECT_TRUE(CDocumentFile::saveDocument(path, doc));
        return path;
    }

    // The profile member is declared first so the settings path is redirected before CMainFrame,
    // constructed last, reads any settings.
    ProfileInTemp profile;
    QTemporaryDir files;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
};

TEST_F(FormWindowTest, CreateMakesAFormShownInItsView)
{
    // A form window has a form view but no data view or definition bar. Its title carries no
    // connection state, and its screen's poller is already running.
    frame.execute(CMainFrame::CustomFormCreate);
    CChildFrame* child = frame.activeChildFrame();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->document().isCustomForm());
    ASSERT_NE(child->formView(), nullptr);
    EXPECT_EQ(child->dataView(), nullptr);
    EXPECT_EQ(child->definitionBar(), nullptr);
    EXPECT_FALSE(child->windowTitle().contains(QStringLiteral("Not Connected")));
    EXPECT_TRUE(child->formView()->screen().poller().isRunning());
    // The next File > New is a scan window again.
    frame.execute(CMainFrame::New);
    EXPECT_FALSE(frame.activeChildFrame()->document().isCustomForm());
}

TEST_F(FormWindowTest, FormCommandsFollowTheActiveDocument)
{
    // A scan window enables print, traffic and hex format but not Lock or Unlock. A form enables
    // Lock and Print but not Unlock, traffic or hex. Locking the form then swaps Lock and Unlock.
    frame.execute(CMainFrame::New);
    frame.updateCommandStates();
    for (int id : {CMainFrame::Lock, CMainFrame::Unlock, CMainFrame::Print, CMainFrame::PrintPreview,
                   CMainFrame::ShowTraffic, CMainFrame::FormatHex})
        EXPECT_EQ(frame.action(id)->isEnabled(), id != CMainFrame::Lock && id != CMainFrame::Unlock)
            << id; // a scan window prints its data
    frame.execute(CMainFrame::CustomFormCreate);
    CChildFrame* form = frame.activeChildFrame();
    frame.updateCommandStates();
    EXPECT_TRUE(frame.action(CMainFrame::Lock)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::Unlock)->isEnabled());
    EXPECT_TRUE(frame.action(CMainFrame::Print)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::ShowTraffic)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::FormatHex)->isEnabled());
    form->document().setFormLock(true, QString());
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::Lock)->isEnabled());
    EXPECT_TRUE(frame.action(CMainFrame::Unlock)->isEnabled());
    frame.execute(CMainFrame::Unlock); // no password: at once
    EXPECT_FALSE(form->document().formLocked());
}

// holdsFormItems tells form files from plain ones and returns false for a path that does not
// exist. File > Open then opens a file with items as a form and one without as a scan window.
TEST_F(FormWindowTest, FilesWithItemsOpenAsForms)
{
    const QString form = saveFile(QStringLiteral("pump.q64"), true);
    const QString scan = saveFile(QStringLiteral("plain.q64"), false);
    EXPECT_TRUE(CDocumentFile::holdsFormItems(form));
    EXPECT_FALSE(CDocumentFile::holdsFormItems(scan));
    EXPECT_FALSE(CDocumentFile::holdsFormItems(files.filePath(QStringLiteral("missing"))));

    // The prompter's files list answers the next file dialog the command shows.
    prompter.files = {form};
    frame.execute(CMainFrame::Open);
    CChildFrame* opened = frame.activeChildFrame();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->document().isCustomForm());
    EXPECT_EQ(opened->document().formItems().size(), 2);
    // The title is the file name alone, without its directory.
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("pump.q64"));

    prompter.files = {scan};
    frame.execute(CMainFrame::Open);
    EXPECT_FALSE(frame.activeChildFrame()->document().isCustomForm());
    // Custom Form > Open shows any document file as a form.
    prompter.files = {scan};
    frame.execute(CMainFrame::CustomFormOpen);
    EXPECT_TRUE(frame.activeChildFrame()->document().isCustomForm());
    // Opening through Custom Form > Open also puts the file first in the recent files.
    EXPECT_EQ(frame.recentFiles().value(0), scan);
}

TEST_F(FormWindowTest, ViewShowsTheFormAndSavesIt)
{
    prompter.files = {saveFile(QStringLiteral("pump.q64"), true)};
    frame.execute(CMainFrame::Open);
    CChildFrame* child = frame.activeChildFrame();
    ASSERT_NE(child, nullptr);
    CCustomView* view = child->formView();
    // Waits for the view to be shown. It then polls up to 50 times 20 ms, one second, for layout
    // to give it at least 100 by 100 pixels. The second assert prints the view, frame and parent
    // heights if layout fails.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    for (int i = 0; i < 50 && (view->width() < 100 || view->height() < 100); ++i)
        QTest::qWait(20);
    ASSERT_GE(view->width(), 100);
    ASSERT_GE(view->height(), 100) << view->height() << " frame " << child->height() << " "
                                   << child->parentWidget()->height();
    // The image is filled white before rendering, so any pixel the view did not paint reads white
    // rather than grey.
    QImage shot(view->size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    view->render(&shot);
    // The background in the document's colour, the text item's black text near its corner.
    const QColor background(0xC0, 0xC0, 0xC0);
    // A pixel 5 in from the bottom right corner lies outside the text item and must show the grey
    // background.
    EXPECT_EQ(shot.pixelColor(shot.width() - 5, shot.height() - 5), background);
    int dark = 0;
    // Counts dark pixels (lightness under 80) in x 10..59, y 10..29, inside the text item's
    // bounds. More than 10 shows its text was drawn.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 60; ++x)
            dark += shot.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    EXPECT_GT(dark, 10);

    // Saved back: the items stay.
    const QString copy = files.filePath(QStringLiteral("copy.q64"));
    // Save As takes its target path from the prompter.
    prompter.files = {copy};
    frame.execute(CMainFrame::FileSaveAs);
    EXPECT_TRUE(CDocumentFile::holdsFormItems(copy));
}

TEST_F(FormWindowTest, EditMenuAndKeysWorkOnTheSelectedItem)
{
    // Editing goes through the view's keys. A click at 20,20 selects item 0, Shift+Right moves it
    // 10 right, Down moves it 1 down, and Ctrl+Down grows its bottom by 1. The bounds go from
    // (10,10)-(80,30) to (20,11)-(90,31), then to (20,11)-(90,32).
    frame.execute(CMainFrame::CustomFormCreate);
    CChildFrame* child = frame.activeChildFrame();
    CCustomView* view = child->formView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    auto text = std::make_unique<CMMI_TxtItem>();
    text->text = QStringLiteral("Pump 1");
    text->bounds = QRect(QPoint(10, 10), QPoint(80, 30));
    // The item is appended straight to the document, so there is no undo step and no selection
    // yet, as the next two checks show.
    child->document().formItems().append(std::move(text));
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::EditUndo)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::EditDelete)->isEnabled());

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(view->screen().currentIndex(), 0);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(child->document().formItems().at(0)->bounds, QRect(QPoint(20, 11), QPoint(90, 31)));
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(child->document().formItems().at(0)->bounds, QRect(QPoint(20, 11), QPoint(90, 32)));
    frame.updateCommandStates();
    EXPECT_TRUE(frame.action(CMainFrame::EditUndo)->isEnabled());
    EXPECT_TRUE(frame.action(CMainFrame::EditDelete)->isEnabled());

    // Delete removes the selected item. The first undo restores it and the second reverses the
    // resize but keeps the move, and the document stays modified.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(child->document().formItems().size(), 0);
    frame.updateCommandStates();
    frame.execute(CMainFrame::EditUndo);
    ASSERT_EQ(child->document().formItems().size(), 1);
    EXPECT_EQ(child->document().formItems().at(0)->bounds, QRect(QPoint(20, 11), QPoint(90, 32)));
    frame.execute(CMainFrame::EditUndo);
    EXPECT_EQ(child->document().formItems().at(0)->bounds, QRect(QPoint(20, 11), QPoint(90, 31)));
    EXPECT_TRUE(child->document().isModified());

    // A locked form takes no editing.
    child->document().setFormLock(true, QString());
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::EditUndo)->isEnabled());
    // Left would move the item back to 10, so a left edge still at 20 shows the key was ignored.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(child->document().formItems().at(0)->bounds.left(), 20);
}

TEST_F(FormWindowTest, PropertyDialogShowsAndFeedsItsModel)
{
    // The context holds the prompter and an empty list of connection names.
    CPropertyContext context{prompter, {}};
    CMMI_TxtItem item;
    item.text = QStringLiteral("Tank");
    CTxtPropDlg model(context, item);
    // Runs a property dialog model in its real window, with each widget found by its control id.
    CPropertyDialog dialog(model, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Simple Text Properties"));
    auto* edit = qobject_cast<QLineEdit*>(dialog.widget(CPropertyDlg::DisplayStringId));
    auto* transparent = qobject_cast<QCheckBox*>(dialog.widget(CPropertyDlg::TransparentId));
    auto* background = qobject_cast<QPushButton*>(dialog.widget(CPropertyDlg::BackSelectId));
    ASSERT_TRUE(edit && transparent && background);
    EXPECT_EQ(edit->text(), QStringLiteral("Tank"));
    // The edit keeps at most 79 characters, matching the model's limit.
    EXPECT_EQ(edit->maxLength(), 79);
    EXPECT_FALSE(background->isEnabled());
    // The item starts transparent, and unchecking Transparent enables the background button.
    transparent->click();
    EXPECT_TRUE(background->isEnabled());
    prompter.colours = {0x00FF00};
    // The colour chosen through the prompter reaches the item as soon as the button is clicked,
    // before OK.
    background->click();
    EXPECT_EQ(item.backColor, 0x00FF00u);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Pump"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(item.text, QStringLiteral("Pump"));
    EXPECT_EQ(item.transparent, 0);
}

} // namespace

// "Select New Value" of a text enumeration whose entries share a text: the entry chosen is the one at
// the chosen place, and its value is written.
TEST(FormDialogsTest, EnumerationEntriesWithTheSameTextAreChosenByPlace)
{
    // The real widget prompter shows a modal dialog. A zero-delay timer queued before the call
    // therefore runs inside that dialog's event loop: it records the combo box texts, picks index
    // 2 and accepts.
    CWidgetPrompter prompter;
    CMMI_TextEnumItem item;
    item.writeEnabled = 1;
    item.entries = {{0, QStringLiteral("Off")}, {1, QStringLiteral("Fault")}, {2, QStringLiteral("Fault")}};
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* entries = dialog->findChild<QComboBox*>();
        ASSERT_NE(entries, nullptr);
        for (int i = 0; i < entries->count(); ++i)
            shown << entries->itemText(i);
        entries->setCurrentIndex(2); // the second "Fault"
        dialog->accept();
    });
    // Returns once the timer's lambda accepts the dialog. The write must carry value 2 from the
    // entry at index 2, not value 1 from the first entry with the same text, using function 6.
    const std::unique_ptr<CModbusMsg> write = item.CreateWriteRequest(prompter);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Off"), QStringLiteral("Fault"), QStringLiteral("Fault")}));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->functionCode, 6);
    EXPECT_EQ(write->data[0], 2);
}
