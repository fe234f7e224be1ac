// Every field of every dialog has a name that a screen reader can say: the label it stands beside (its
// buddy) or an accessible name of its own.
#include "app/AutoStartDialog.h"

#include "app/AutoStartDlg.h"
#include "app/HelpWindow.h"
#include "app/WidgetPrompter.h"
#include "display/ArrayDialog.h"
#include "display/ArrayDlg.h"
#include "display/ChartModel.h"
#include "display/ChartRangeDialog.h"
#include "display/ChartRangeDlg.h"
#include "display/DataView.h"
#include "display/FindValueDialog.h"
#include "display/SaveFreqDialog.h"
#include "display/SaveFreqDlg.h"
#include "forms/BarPropDlg.h"
#include "forms/BitRegPropDlg.h"
#include "forms/BmpPropDlg.h"
#include "forms/CoilPropDlg.h"
#include "forms/DialPropDlg.h"
#include "forms/EnumPropDlg.h"
#include "forms/HotTxtPropDlg.h"
#include "forms/InsertKindDlg.h"
#include "forms/PropertyDialog.h"
#include "forms/RectPropDlg.h"
#include "forms/RegPropDlg.h"
#include "forms/TrndPropDlg.h"
#include "forms/TxtPropDlg.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterBitItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/ConnectDialog.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDialog.h"
#include "link/DisconnectDlg.h"
#include "link/ProtoDialog.h"
#include "link/ProtoDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/LoopControl.h"
#include "script/LoopControlDialog.h"
#include "script/ScriptDialog.h"
#include "script/ScriptSession.h"
#include "write/MaskWriteDialog.h"
#include "write/MaskWriteDlg.h"
#include "write/MultiDialog.h"
#include "write/MultiDlg.h"
#include "write/UserCmdDialog.h"
#include "write/UserCmdDlg.h"
#include "write/ValueListDialog.h"
#include "write/ValueListDlg.h"
#include "write/WriteCommands.h"
#include "write/WritePointDialog.h"
#include "write/WritePointDlg.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

bool inside(const QWidget* w, const QWidget* top, const std::function<bool(const QWidget*)>& kind)
{
    // Walks up from w's parent and stops before top, so neither w nor the window itself is tested.
    // For example, the line edit inside a QSpinBox gives true for isSpin, but the spin box itself
    // gives false.
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if (kind(p))
            return true;
    }
    return false;
}

// The fields of a window that a person fills in, chooses from or reads, without a name.
QStringList unnamedFields(QWidget& window)
{
    // Widgets named by a label that has them as its buddy. The set means a field with two such
    // labels is counted once.
    QSet<const QWidget*> labelled;
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        // A label whose text is empty or only spaces names nothing, so its buddy is not counted as
        // labelled.
        if (label->buddy() && !label->text().trimmed().isEmpty())
            labelled.insert(label->buddy());
    }
    // These three tests are passed to inside() to find compound fields and scroll areas among a
    // widget's ancestors.
    const auto isCombo = [](const QWidget* p) { return qobject_cast<const QComboBox*>(p) != nullptr; };
    const auto isSpin = [](const QWidget* p) { return qobject_cast<const QAbstractSpinBox*>(p) != nullptr; };
    const auto isScrollArea = [](const QWidget* p) {
        return qobject_cast<const QAbstractScrollArea*>(p) != nullptr;
    };
    QStringList unnamed;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // The combo box or spin box around these parts is checked as one field instead, so its
        // inner line edit and buttons are not reported twice.
        if (inside(w, &window, isCombo) || inside(w, &window, isSpin))
            continue; // the parts of a compound field
        const auto* button = qobject_cast<QAbstractButton*>(w);
        // Labels and buttons with text are not fields here, because their text is their name. A
        // button with no text still needs a name. A scroll bar counts only when no scroll area
        // above it owns it.
        const bool field = qobject_cast<QLineEdit*>(w) || isCombo(w) || isSpin(w) ||
                           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QTextEdit*>(w) || (button && button->text().isEmpty()) ||
                           (qobject_cast<QScrollBar*>(w) && !inside(w, &window, isScrollArea));
        if (!field)
            continue;
        // Either an accessible name or a buddy label is enough to pass this first test.
        bool named = !w->accessibleName().isEmpty() || labelled.contains(w);
        // What a screen reader gets (a list box on Linux is named by its current entry instead).
        if (named && !isCombo(w)) {
            // The name is checked again through the accessibility interface, because that is what
            // a screen reader reads.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            // A missing interface, or a name of only spaces, makes the field unnamed even if it
            // passed the first test.
            named = iface && !iface->text(QAccessible::Name).trimmed().isEmpty();
        }
        if (!named) {
            // Named in the failure by what it shows and the group it stands in.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            // The field's current value, such as a line edit's text, helps tell two unnamed fields
            // of the same class apart in the message.
            const QString shows = iface ? iface->text(QAccessible::Value) : QString();
            // Only a group box that is the direct parent is found. Otherwise the quotes stay
            // empty, e.g. "QLineEdit '12' in ''".
            const auto* group = qobject_cast<const QGroupBox*>(w->parentWidget());
            unnamed << QStringLiteral("%1 '%2' in '%3'")
                           .arg(QLatin1String(w->metaObject()->className()), shows,
                                group ? group->title() : QString());
        }
    }
    // An empty list means every field in the window is named.
    return unnamed;
}

// Sends native-format, user-scope QSettings to a temporary directory for as long as the fixture
// lives.
struct ProfileInTemp
{
    // dir is built before this body runs, so its path is valid here.
    ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

class DialogNames : public ::testing::Test
{
protected:
    // The members are built in the order they are declared: lib, list, host, doc. So list gets a
    // built lib, host gets a built list, and doc gets a built host. Reordering these fields would
    // break that.
    DialogNames() : list(lib), host(&list) { doc.onNewDocument(QStringLiteral("scan")); }

    void expectNamed(const char* what, QWidget& window)
    {
        // Joining the list puts every unnamed field of one dialog into a single failure, tagged by
        // what.
        EXPECT_EQ(unnamedFields(window).join(QLatin1String(", ")).toStdString(), "") << what;
    }

    // Declared first, so the settings path is set before any other member or dialog is built.
    ProfileInTemp profile;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    CQuorvel64Doc doc{host};
    ScriptedPrompter prompter;
    // The property dialogs are given the prompter and one connection name, "PLC".
    CPropertyContext context{prompter, {QStringLiteral("PLC")}};
};

// Each dialog is built from its data object and checked without being shown.
TEST_F(DialogNames, ConnectionAndDisplayDialogs)
{
    CAutoStartDlg autoStart;
    CAutoStartDialog autoStartDialog(autoStart, prompter);
    expectNamed("auto-start", autoStartDialog);

    CConnectDlg connect;
    CConnectDialog connectDialog(
        connect, [](CConnectDlg&) {}, prompter);
    expectNamed("connect", connectDialog);

    CProtoDlg proto;
    CProtoDialog protoDialog(proto, prompter);
    expectNamed("protocol", protoDialog);

    CDisconnectDlg disconnect;
    // Two names give the list of connections something to hold.
    disconnect.names = {QStringLiteral("PLC"), QStringLiteral("Meter")};
    CDisconnectDialog disconnectDialog(disconnect);
    expectNamed("select connection", disconnectDialog);

    CArrayDlg array;
    // The data object is opened on the document and connection list before the dialog is built
    // from it.
    array.open(doc, list);
    CArrayDialog arrayDialog(array, prompter);
    expectNamed("view definition", arrayDialog);

    CSaveFreqDlg saveFreq;
    CSaveFreqDialog saveFreqDialog(saveFreq);
    expectNamed("capture frequency", saveFreqDialog);

    CQuorvel64View view(doc);
    CFindValueDialog findValue(doc, view, prompter);
    expectNamed("find value", findValue);

    CChartModel chart;
    // The block copies the document's definition, set to two holding registers. Point 0 is then
    // added, so the chart has the series 0 that the range dialog opens.
    CModbusMsg block = doc.definition();
    block.functionCode = PointType::HoldingRegister;
    block.quantity = 2;
    chart.addPoints(block, {0}, DisplayFormat::UnsignedDecimal, Protocol::Rtu, false);
    CChartRangeDlg range;
    range.open(chart, 0);
    CChartRangeDialog rangeDialog(range, chart, 0, prompter);
    expectNamed("chart range", rangeDialog);

    CHelpWindow help;
    expectNamed("help", help);
}

TEST_F(DialogNames, WriteAndScriptDialogs)
{
    CModbusMsg block = doc.definition();
    block.functionCode = PointType::HoldingRegister;
    block.quantity = 8;
    // Each display format gets its own write-point dialog, checked under that dialog's caption.
    for (int format : {DisplayFormat::UnsignedDecimal, DisplayFormat::Hex, DisplayFormat::Binary,
                       DisplayFormat::FloatMsrf}) {
        CWritePointDlg point;
        // If open fails, the test stops here instead of building a dialog on a data object that
        // was not opened.
        ASSERT_TRUE(point.open(*CWritePoint::fromScan(block, 0, format, Protocol::Rtu)));
        CWritePointDialog pointDialog(point, prompter);
        expectNamed(qPrintable(point.caption()), pointDialog);
    }
    // The coil case is the same block with its point type set to coil status.
    CModbusMsg coils = block;
    coils.functionCode = PointType::CoilStatus;
    CWritePointDlg coil;
    ASSERT_TRUE(coil.open(*CWritePoint::fromScan(coils, 0, DisplayFormat::UnsignedDecimal, Protocol::Rtu)));
    CWritePointDialog coilDialog(coil, prompter);
    expectNamed("write coil", coilDialog);

    CMultiDlg multi;
    // One CWriteCommands object serves both value-list dialogs and the user-command dialog below.
    multi.open(CMultiDlg::registersTitle(), block);
    CMultiDialog multiDialog(multi, prompter);
    expectNamed("preset regs range", multiDialog);

    CWriteCommands commands(doc, prompter);
    CValueListDlg registers;
    registers.openRegisters(block, Protocol::Rtu, DisplayFormat::UnsignedDecimal, 1, 1, 10);
    CValueListDialog registersDialog(registers, commands, prompter);
    expectNamed("preset regs list", registersDialog);
    CValueListDlg coilList;
    coilList.openCoils(coils, 1, 1, 10);
    CValueListDialog coilListDialog(coilList, commands, prompter);
    expectNamed("force coils list", coilListDialog);

    CMaskWriteDlg mask;
    mask.open(block);
    CMaskWriteDialog maskDialog(mask, prompter);
    expectNamed("mask write", maskDialog);

    CUserCmdDlg user;
    user.open(QStringLiteral("PLC"), Protocol::Rtu, false, DisplayFormat::UnsignedDecimal, 1);
    CUserCmdDialog userDialog(user, commands, prompter);
    expectNamed("user command", userDialog);

    CLoopControl loop;
    CLoopControlDialog loopDialog(loop, prompter);
    expectNamed("loop control", loopDialog);

    // The script buffer is opened read-only before the session takes ownership of it.
    auto script = std::make_unique<QBuffer>();
    script->setData("Read,1,3,1,2,0,\n");
    script->open(QIODevice::ReadOnly);
    CScriptSession session(doc, std::move(script), QStringLiteral("PLC"), CScriptLoopSettings(), prompter);
    CScriptDialog scriptDialog(session, prompter);
    expectNamed("test script", scriptDialog);
}

TEST_F(DialogNames, FormDialogs)
{
    // Each form item's property data is wrapped in the shared CPropertyDialog and checked under
    // its caption.
    const auto check = [this](CPropertyDlg& dlg) {
        CPropertyDialog dialog(dlg, prompter);
        expectNamed(qPrintable(dlg.caption()), dialog);
    };
    CMMI_TxtItem text;
    CTxtPropDlg textDlg(context, text);
    check(textDlg);
    CMMI_DiscreteItem coil;
    CCoilPropDlg coilDlg(context, coil);
    check(coilDlg);
    CMMI_RegisterBitItem bit;
    CBitRegPropDlg bitDlg(context, bit);
    check(bitDlg);
    CMMI_RegisterItem reg;
    CRegPropDlg regDlg(context, reg);
    check(regDlg);
    CMMI_RectItem rect;
    CRectPropDlg rectDlg(context, rect);
    check(rectDlg);
    CMMI_BmpItem bmp;
    CBmpPropDlg bmpDlg(context, bmp);
    check(bmpDlg);
    CMMI_BarItem bar;
    CBarPropDlg barDlg(context, bar);
    check(barDlg);
    CMMI_TrendItem trend;
    CTrndPropDlg trendDlg(context, trend);
    check(trendDlg);
    CMMI_DialItem dial;
    CDialPropDlg dialDlg(context, dial);
    check(dialDlg);
    CMMI_TextEnumItem textEnum;
    CEnumPropDlg enumDlg(context, textEnum);
    check(enumDlg);
    CMMI_HotTxtItem hot;
    CHotTxtPropDlg hotDlg(context, hot);
    check(hotDlg);

    // The form editor's own small dialogs, looked at while they are open.
    QWidget parent;
    // These dialogs run modally through a prompter, so they can only be inspected while they are
    // running.
    CWidgetPrompter widgets(&parent);
    // The starting value makes the test fail if the timer finds no modal dialog to inspect.
    QStringList unnamed = {QStringLiteral("not shown")};
    // A zero-delay timer fires only once an event loop runs. Here that is the modal loop inside
    // runDialog, when the dialog is already open.
    QTimer::singleShot(0, &parent, [&unnamed] {
        // If no modal widget is active, the starting value is left in place and the test fails.
        if (QWidget* open = QApplication::activeModalWidget()) {
            unnamed = unnamedFields(*open);
            // Closing the dialog ends runDialog, so the test carries on.
            open->close();
        }
    });
    CInsertKindDlg kinds({QStringLiteral("Text"), QStringLiteral("Bar")});
    widgets.runDialog(kinds);
    // The result gathered by the timer is checked only after the dialog has closed.
    EXPECT_EQ(unnamed.join(QLatin1String(", ")).toStdString(), "") << "insert item";
}

} // namespace
