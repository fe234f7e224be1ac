// The application's prompter shows every dialog model in the window that its folder registered: the
// window class, and whose it is (a scan, form or chart window's own dialogs belong to that window, a
// dialog opened from a dialog to that dialog, the rest to the main window).
#include "app/WidgetPrompter.h"

#include "app/AutoStartDlg.h"
#include "display/ArrayDlg.h"
#include "display/ChartModel.h"
#include "display/ChartRangeDlg.h"
#include "display/PrintDlg.h"
#include "display/SaveFreqDlg.h"
#include "forms/InsertKindDlg.h"
#include "forms/PasswordDlg.h"
#include "forms/TxtPropDlg.h"
#include "items/EnumChoiceDlg.h"
#include "items/FormValueDlg.h"
#include "items/MMI_TxtItem.h"
#include "link/BusScanDlg.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/ProtoDlg.h"
#include "link/SerialPortsDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/LoopControl.h"
#include "script/ScriptSession.h"
#include "write/MaskWriteDlg.h"
#include "write/MultiDlg.h"
#include "write/UserCmdDlg.h"
#include "write/ValueListDlg.h"
#include "write/WriteCommands.h"
#include "write/WritePointDlg.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Members are initialised in declaration order, which the wiring relies on: list takes lib, host
// takes &list, doc takes host, and prompter takes &mainWindow, each declared before its user.
class WidgetPrompter : public ::testing::Test
{
protected:
    WidgetPrompter() : list(lib), host(&list)
    {
        doc.onNewDocument(QStringLiteral("scan"));
        // The active window is always `window` here, so a dialog that belongs to the active window
        // must get it as parent and every other dialog mainWindow.
        prompter.setActiveWindow([this] { return &window; });
    }

    // Runs the model through the prompter, notes the window that opened and what it stands in, and
    // closes it with Escape (or `answer` first); returns what the prompter returned.
    struct Shown
    {
        QString className;
        QString title;
        QWidget* parent = nullptr;
        bool returned = false;
    };
    // The zero-delay timer runs once runDialog's modal loop is spinning; it records the active
    // modal dialog's class, title and parent, lets `answer` act, and rejects the dialog if still
    // open, which ends runDialog. If no QDialog is modal then, `shown` keeps its empty defaults.
    Shown show(CDialogModel& model, const std::function<void(QDialog&)>& answer = {})
    {
        Shown shown;
        QTimer::singleShot(0, &mainWindow, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown.className = QLatin1String(dialog->metaObject()->className());
            shown.title = dialog->windowTitle();
            shown.parent = dialog->parentWidget();
            if (answer)
                answer(*dialog);
            // A dialog that `answer` accepted is already hidden, so reject acts only on one still
            // open, as Escape would.
            if (dialog->isVisible())
                dialog->reject();
        });
        shown.returned = prompter.runDialog(model);
        return shown;
    }

    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    CQuorvel64Doc doc{host};
    QWidget mainWindow;
    QWidget window; // the active scan window
    CWidgetPrompter prompter{&mainWindow};
};

TEST_F(WidgetPrompter, EveryModelOpensItsOwnWindow)
{
    CWriteCommands commands(doc, prompter);
    CChartModel chart;
    CModbusMsg block = doc.definition();
    block.functionCode = PointType::HoldingRegister;
    block.quantity = 2;
    // The chart needs one pen because the CChartRangeDlg case opens on pen 0.
    chart.addPoints(block, {0}, DisplayFormat::UnsignedDecimal, Protocol::Rtu, false);
    QPrinter printer;
    ScriptedPrompter choosers;
    // The property dialog case needs a prompter of its own and a text item to edit.
    CPropertyContext context{choosers, {}};
    CMMI_TxtItem text;

    struct Case
    {
        const char* window; // the class of the window
        bool own;           // the active window's own dialog
        std::function<std::unique_ptr<CDialogModel>()> model;
    };
    // Turns a model value into a factory that copies it into a fresh unique_ptr on each call;
    // decltype(model) is the concrete dialog type, so the copy keeps its type.
    const auto make = [](auto model) -> std::function<std::unique_ptr<CDialogModel>()> {
        return [model] { return std::make_unique<decltype(model)>(model); };
    };
    // Several models share a Qt class such as QInputDialog or QDialog, so the class alone does not
    // tell cases apart; the trace below adds the model's own type name.
    const Case cases[] = {
        {"CConnectDialog", false, [] { return std::make_unique<CConnectDlg>(); }},
        {"CProtoDialog", false, make(CProtoDlg())},
        {"CDisconnectDialog", false, make(CDisconnectDlg())},
        {"CSerialPortsDialog", false, make(CSerialPortsDlg())},
        {"CBusScanDialog", false,
         [this] { return std::make_unique<CBusScanDlg>(list, prompter, [] { return 1; }); }},
        {"CSaveFreqDialog", false, make(CSaveFreqDlg())},
        {"CArrayDialog", false, make(CArrayDlg())},
        {"CChartRangeDialog", true,
         [&chart] {
             auto range = std::make_unique<CChartRangeDlg>();
             range->open(chart, 0);
             return range;
         }},
        {"QPrintDialog", false,
         [&printer] { return std::make_unique<CPrintDlg>(printer, QStringLiteral("Print")); }},
        {"CWritePointDialog", true, make(CWritePointDlg())},
        {"CMultiDialog", true, make(CMultiDlg())},
        {"CValueListDialog", true, make(CValueListDlg())},
        {"CMaskWriteDialog", true, make(CMaskWriteDlg())},
        {"CUserCmdDialog", true,
         [&commands] {
             auto dlg = std::make_unique<CUserCmdDlg>();
             dlg->sender = &commands;
             return dlg;
         }},
        {"CLoopControlDialog", false, make(CLoopControl())},
        {"CScriptDialog", false,
         [this] {
             auto script = std::make_unique<QBuffer>();
             script->setData("Read,1,3,1,2,0,\n");
             script->open(QIODevice::ReadOnly);
             return std::make_unique<CScriptSession>(doc, std::move(script), QStringLiteral("PLC"),
                                                     CScriptLoopSettings(), prompter);
         }},
        {"QInputDialog", true, [] { return std::make_unique<CFormValueDlg>(1.0, 0.0, 10.0); }},
        {"QDialog", true,
         [] { return std::make_unique<CEnumChoiceDlg>(QStringList{QStringLiteral("Off")}); }},
        {"QInputDialog", true,
         [] { return std::make_unique<CPasswordDlg>(QStringLiteral("Enter Password")); }},
        {"QDialog", true,
         [] { return std::make_unique<CInsertKindDlg>(QStringList{QStringLiteral("Text")}); }},
        {"CPropertyDialog", true, [&context, &text] { return std::make_unique<CTxtPropDlg>(context, text); }},
        {"CAutoStartDialog", false, make(CAutoStartDlg())},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CDialogModel> model = c.model();
        // typeid on the dereferenced pointer gives the model's dynamic type, not CDialogModel.
        SCOPED_TRACE(std::string(c.window) + " for " + typeid(*model).name());
        // The prompter must have a registration for the model before showing it.
        ASSERT_TRUE(prompter.dialogs().knows(*model));
        const Shown shown = show(*model);
        EXPECT_EQ(shown.className.toStdString(), c.window);
        // Own dialogs stand over the active scan window, all others over the main window.
        EXPECT_EQ(shown.parent, c.own ? &window : &mainWindow);
        EXPECT_FALSE(shown.returned) << "Escape is no confirmation";
    }
}

// OK comes back as true with the model filled, and a dialog opened from an open dialog stands over it.
TEST_F(WidgetPrompter, ConfirmationAndNestedDialogs)
{
    CEnumChoiceDlg choice({QStringLiteral("Off"), QStringLiteral("On")});
    const Shown shown = show(choice, [](QDialog& dialog) {
        // Picks the second entry, "On", and accepts, so runDialog returns true and the model's
        // index is 1.
        dialog.findChild<QComboBox*>()->setCurrentIndex(1);
        dialog.accept();
    });
    EXPECT_TRUE(shown.returned);
    EXPECT_EQ(choice.index, 1);

    CDisconnectDlg inner;
    QString innerParent;
    CAutoStartDlg outer;
    // While the outer dialog is open, `answer` runs the inner model; a second zero-delay timer
    // fires inside the inner dialog's modal loop, notes the class of its parent and rejects it.
    // runDialog(inner) then returns, and show rejects the outer dialog.
    show(outer, [&](QDialog& dialog) {
        QTimer::singleShot(0, &dialog, [&] {
            if (QWidget* open = QApplication::activeModalWidget()) {
                innerParent = open->parentWidget()
                                  ? QLatin1String(open->parentWidget()->metaObject()->className())
                                  : QString();
                qobject_cast<QDialog*>(open)->reject();
            }
        });
        prompter.runDialog(inner);
    });
    // The inner dialog's parent is the outer dialog itself, not either window.
    EXPECT_EQ(innerParent.toStdString(), "CAutoStartDialog");
}

// A form's value entry stays until the model's check passes: a value out of range shows the model's
// message and the entry again, with what was typed.
TEST_F(WidgetPrompter, TheValueEntryLoopsUntilTheCheckPasses)
{
    CFormValueDlg value(5.0, 0.0, 10.0);
    const QStringList typed = {QStringLiteral("20"), QStringLiteral("7")};
    QStringList seen; // what each window showed
    // A repeating 10 ms timer rather than a single shot, because the entry, the message box and
    // the entry again each need their own answer.
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&] {
        QWidget* open = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(open)) {
            seen << QStringLiteral("box: ") + box->text();
            box->accept();
        } else if (auto* input = qobject_cast<QInputDialog*>(open)) {
            seen << QStringLiteral("entry: ") + input->textValue();
            // Index by seen.size() after the append: the first entry makes it 1, 1/2 = 0, typing
            // "20"; the box makes it 2; the second entry makes it 3, 3/2 = 1, typing "7".
            input->setTextValue(typed.value(int(seen.size()) / 2));
            input->accept();
        }
    });
    answers.start(10);
    // 20 is above the maximum of 10, so the check fails and the entry comes back; 7 passes and the
    // loop ends with true.
    EXPECT_TRUE(prompter.runDialog(value));
    answers.stop();
    EXPECT_EQ(value.value(), 7.0);
    ASSERT_EQ(seen.size(), 3) << seen.join(QLatin1String(" | ")).toStdString();
    // The first entry shows the model's initial text, the second the rejected "20" typed before.
    EXPECT_EQ(seen[0], QStringLiteral("entry: ") + value.initialText());
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("box: Please enter a value between")))
        << seen[1].toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("entry: 20"));
}

} // namespace
