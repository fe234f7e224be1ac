// A scan window's data view from the keyboard, the clipboard and a screen reader's side, and the
// colours it takes from the desktop.
#include "display/DataView.h"

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "display/DataViewAccessible.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/Fonts.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "write/MultiDlg.h"
#include "write/ValueListDialog.h"
#include "write/WriteCommands.h"
#include "write/WritePointDlg.h"

#include "link/FakeLibrary.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

struct ProfileInTemp
{
    // QSettings reads the user scope from the temporary directory for the fixture's lifetime.
    // profile is the fixture's first member, so the redirect is in place before the main frame is
    // built.
    ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

// A scan window of 30 holding registers from 40001 on a connection that takes writes, its data view
// holding the focus.
class DataView : public ::testing::Test
{
protected:
    // The initialiser list follows member order: lib before list, list before host, and all three
    // plus prompter before frame.
    DataView() : list(lib), host(&list), frame(list, host, prompter)
    {
        frame.show();
        // The fake library hands out the connection handle. The host adopts the connection by name
        // so that the new scan window uses it.
        CConnectionSettings settings;
        settings.name = QStringLiteral("line");
        settings.protocol = Protocol::Rtu;
        list.add(settings, lib.nextHandle++);
        host.adoptConnection(settings.name);
        // New opens a child frame, whose document and data view the test then drives.
        frame.execute(CMainFrame::New);
        child = frame.activeChildFrame();
        doc = &child->document();
        view = child->dataView();
        DocumentSetup::define(*doc, [](CModbusMsg& d) {
            d.functionCode = PointType::HoldingRegister;
            d.address = 1;
            d.quantity = 30;
        });
        // Registers hold 100 + i, except registers 2 and 3. Those hold a float pair, which shows
        // unsigned as 16457 and 04059 (0x4049 and 0x0FDB).
        DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) {
            for (int i = 0; i < 30; ++i)
                r.data[i] = quint16(100 + i);
            r.data[2] = 0x4049; // 3.14159 as a float, high register first
            r.data[3] = 0x0FDB;
        });
        // The child's parent window is made large enough for several rows and columns. The frame
        // is activated and the view focused so that key clicks reach the view. processEvents lets
        // the layout run.
        child->parentWidget()->resize(700, 500);
        QApplication::setActiveWindow(&frame);
        view->setFocus();
        QApplication::processEvents();
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(k), modifiers);
    }

    int rows() const { return view->layout().rowsPerColumn; }
    // A window narrower than one column still counts as one column, so the page arithmetic never
    // uses zero.
    int columns() const { return std::max(1, view->layout().clientWidth / view->layout().columnWidth); }

    ProfileInTemp profile;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
    CChildFrame* child = nullptr;
    CQuorvel64Doc* doc = nullptr;
    CQuorvel64View* view = nullptr;
};

// Both ends are included: range(1, 2) is {1, 2}.
std::vector<int> range(int from, int to)
{
    std::vector<int> points;
    for (int i = from; i <= to; ++i)
        points.push_back(i);
    return points;
}

TEST_F(DataView, KeysMoveTheCurrentPointAndTheSelection)
{
    const int n = 100;
    doc->setLength(n);
    QApplication::processEvents();
    // A 100 point block must reach a third column so that Right, Page Down and scrolling land in
    // other columns.
    ASSERT_GE(rows(), 4) << "the window shows several rows";
    ASSERT_GT(n, rows() * 2) << "and the block flows into a third column";
    const int r = rows();
    struct Step
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<int()> current;
        std::function<std::vector<int>()> selection;
    };
    // Expectations are lambdas because they depend on r and columns(), which come from the layout
    // measured at run time. Each step starts from where the step before left the cursor.
    const std::vector<Step> steps = {
        {"down", Qt::Key_Down, Qt::NoModifier, [] { return 1; }, [] { return std::vector<int>{1}; }},
        {"shift+down", Qt::Key_Down, Qt::ShiftModifier, [] { return 2; }, [] { return range(1, 2); }},
        {"right: next column", Qt::Key_Right, Qt::NoModifier, [r] { return 2 + r; },
         [r] { return std::vector<int>{2 + r}; }},
        {"shift+left: back a column", Qt::Key_Left, Qt::ShiftModifier, [] { return 2; },
         [r] { return range(2, 2 + r); }},
        {"ctrl+down moves alone", Qt::Key_Down, Qt::ControlModifier, [] { return 3; },
         [r] { return range(2, 2 + r); }},
        {"ctrl+space takes it out", Qt::Key_Space, Qt::ControlModifier, [] { return 3; },
         [r] {
             // The selection ran from the anchor at 2 to 2 + r. Ctrl+Space on the current point 3
             // removes the range's second element.
             std::vector<int> p = range(2, 2 + r);
             p.erase(p.begin() + 1);
             return p;
         }},
        {"end", Qt::Key_End, Qt::NoModifier, [] { return n - 1; }, [] { return std::vector<int>{n - 1}; }},
        {"home", Qt::Key_Home, Qt::NoModifier, [] { return 0; }, [] { return std::vector<int>{0}; }},
        {"page down: the window's columns", Qt::Key_PageDown, Qt::NoModifier,
         [this, r] { return std::min(n - 1, r * columns()); },
         [this, r] { return std::vector<int>{std::min(n - 1, r * columns())}; }},
        {"page up", Qt::Key_PageUp, Qt::NoModifier, [] { return 0; }, [] { return std::vector<int>{0}; }},
        {"ctrl+a", Qt::Key_A, Qt::ControlModifier, [] { return 0; }, [] { return range(0, n - 1); }},
        {"space selects the current point alone", Qt::Key_Space, Qt::NoModifier, [] { return 0; },
         [] { return std::vector<int>{0}; }},
    };
    // Before any key the current point is the first one and nothing is selected.
    EXPECT_EQ(view->currentPoint(), 0);
    EXPECT_TRUE(view->selection().isEmpty());
    for (const Step& s : steps) {
        key(s.key, s.modifiers);
        EXPECT_EQ(view->currentPoint(), s.current()) << s.what;
        EXPECT_EQ(view->selection().points(), s.selection()) << s.what;
    }

    // The current point is kept in the window: End scrolls to the last column, Home back.
    child->parentWidget()->resize(260, 300);
    // The smaller window is laid out again before End, so that the last column lies outside the
    // window and has to be scrolled to.
    QApplication::processEvents();
    key(Qt::Key_End);
    // visiblePoints is half-open: end equal to n means the last point is on screen.
    const auto [first, end] = view->visiblePoints();
    EXPECT_LE(first, n - 1);
    EXPECT_EQ(end, n);
    EXPECT_GT(view->layout().firstVisiblePoint, 0);
    key(Qt::Key_Home);
    EXPECT_EQ(view->layout().firstVisiblePoint, 0);

    // F6 still goes to the definition bar and back.
    frame.execute(CMainFrame::NextPane);
    // NextPane moves the focus off the data view, and a second NextPane brings it back.
    EXPECT_FALSE(view->hasFocus());
    frame.execute(CMainFrame::NextPane);
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(DataView, EnterAndF2OpenTheWriteDialogOfTheCurrentPoint)
{
    QStringList shown;
    // The handler records the address and value the dialog was opened with. Returning false makes
    // the dialog count as cancelled, so nothing is written.
    prompter.on<CWritePointDlg>([&shown](CWritePointDlg& dlg) {
        shown << dlg.address + QLatin1Char('=') + dlg.value;
        return false;
    });

    struct Case
    {
        int key;
        int format;
        int movesDown;
        QString expected;
    };
    // Moves accumulate from point 0. Four down reaches point 4 (address 5, value 104), one more
    // reaches point 5 (value 105), and three up reaches point 2, whose register pair reads 3.14159
    // as a float.
    const std::vector<Case> cases = {
        {Qt::Key_Return, DisplayFormat::UnsignedDecimal, 4, "5=104"},
        {Qt::Key_Enter, DisplayFormat::UnsignedDecimal, 1, "6=105"},
        {Qt::Key_F2, DisplayFormat::FloatMsrf, -3, "3=3.14159"},
    };
    for (const Case& c : cases) {
        doc->setDisplayFormat(c.format);
        for (int n = 0; n < std::abs(c.movesDown); ++n)
            key(c.movesDown > 0 ? Qt::Key_Down : Qt::Key_Up);
        key(c.key);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.back(), c.expected);
    }
    // The same road as a double-click on the line.
    doc->setDisplayFormat(DisplayFormat::UnsignedDecimal);
    // The double-click lands in the middle of point 7's line, opening address 8 with value 107.
    // That is the fourth dialog after the three keys.
    const QRect line = view->pointRect(7);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
    EXPECT_EQ(shown.back(), QStringLiteral("8=107"));
    EXPECT_EQ(view->currentPoint(), 7);
    EXPECT_EQ(shown.size(), 4);

    // Showing traffic, the keys open nothing.
    doc->setShowTraffic(true);
    // With traffic shown, Return opens no dialog, so the count stays at 4.
    key(Qt::Key_Return);
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(DataView, CopyPutsTheSelectionOnTheClipboardInTheWindowsFormat)
{
    struct Case
    {
        const char* what;
        int format;
        bool hexAddresses;
        QString expected;
    };
    // Points 1 to 3 selected.
    const std::vector<Case> cases = {
        {"unsigned", DisplayFormat::UnsignedDecimal, false, "40002\t00101\n40003\t16457\n40004\t04059\n"},
        {"hex, hex addresses", DisplayFormat::Hex, true, "0002H\t0065H\n0003H\t4049H\n0004H\t0FDBH\n"},
        {"float: one line a value", DisplayFormat::FloatMsrf, false, "40003\t3.1416\n"},
    };
    key(Qt::Key_Down);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        doc->setDisplayFormat(c.format);
        // toggleHexAddresses flips the setting, so it is called only when the current state
        // differs from the one the case wants.
        if ((doc->display().hexAddresses != 0) != c.hexAddresses)
            doc->toggleHexAddresses();
        // Action states are refreshed on demand, so isEnabled reflects the current view only after
        // this call.
        frame.updateCommandStates();
        ASSERT_TRUE(frame.action(CMainFrame::EditCopy)->isEnabled()) << c.what;
        // The clipboard is cleared first, so that a Copy that did nothing cannot pass on the
        // previous case's text.
        clipboard->clear();
        frame.execute(CMainFrame::EditCopy);
        EXPECT_EQ(clipboard->text(), c.expected) << c.what;
    }
    // Ctrl+C in the data view is Copy.
    doc->setDisplayFormat(DisplayFormat::UnsignedDecimal);
    clipboard->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("40002\t00101\n40003\t16457\n40004\t04059\n"));

    // Copy All: every point; nothing selected: the current point.
    frame.execute(CMainFrame::EditCopyAll);
    // The text ends in a newline. SkipEmptyParts drops the empty piece after it, leaving exactly
    // 30 lines, the last being 100 + 29.
    const QStringList lines = clipboard->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines.last(), QStringLiteral("40030\t00129"));
    // Ctrl moves the current point without touching the selection, and Ctrl+Space takes it out.
    // Removing points 3, 2 and 1 in turn leaves the current point at 1 and nothing selected.
    key(Qt::Key_Space, Qt::ControlModifier); // point 3 out
    key(Qt::Key_Up, Qt::ControlModifier);
    key(Qt::Key_Space, Qt::ControlModifier); // point 2 out
    key(Qt::Key_Up, Qt::ControlModifier);
    key(Qt::Key_Space, Qt::ControlModifier); // point 1 out
    ASSERT_TRUE(view->selection().isEmpty());
    // With nothing selected, Copy falls back to the current point 1, at address 40002.
    frame.execute(CMainFrame::EditCopy);
    EXPECT_EQ(clipboard->text(), QStringLiteral("40002\t00101\n"));

    // Cut and Paste mean nothing here; Copy means nothing while traffic is shown.
    EXPECT_FALSE(frame.action(CMainFrame::EditCut)->isEnabled());
    EXPECT_FALSE(frame.action(CMainFrame::EditPaste)->isEnabled());
    // Traffic is switched on and the states refreshed, so Copy is greyed out.
    doc->setShowTraffic(true);
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(CMainFrame::EditCopy)->isEnabled());
}

TEST_F(DataView, CopiedValuesPasteIntoPresetRegs)
{
    // End goes to point 29, and two Shift+Up presses select points 27 to 29, whose values are 127
    // to 129.
    key(Qt::Key_End);
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);
    frame.execute(CMainFrame::EditCopy); // 00127, 00128, 00129

    std::vector<quint16> pasted;
    // Four values are asked for and the range dialog is accepted, which leads on to the value
    // list.
    prompter.on<CMultiDlg>([](CMultiDlg& range) {
        range.count = 4;
        return true;
    });
    // Pasting into row 1 fills rows 1 to 3 from the three copied lines, while row 0 keeps 100. The
    // handler reads the rows back, then rejects the dialog and returns false, so nothing is
    // written.
    prompter.on<CValueListDlg>([this, &pasted](CValueListDlg& model) {
        CValueListDialog dialog(model, child->writeCommands(), prompter);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.rowEdit(1)->setFocus();
        QTest::keyClick(dialog.rowEdit(1), Qt::Key_V, Qt::ControlModifier);
        for (int row = 0; row < 4; ++row)
            pasted.push_back(quint16(dialog.rowEdit(row)->text().toUInt()));
        dialog.reject();
        return false;
    });
    frame.updateCommandStates();
    frame.execute(CMainFrame::PresetRegs);
    EXPECT_EQ(pasted, (std::vector<quint16>{100, 127, 128, 129}));
    // No message was shown, so the paste and both dialogs went through without an error.
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(DataView, ScreenReadersReadTheVisibleRows)
{
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_FALSE(table->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* rowsOf = table->tableInterface();
    ASSERT_NE(rowsOf, nullptr);
    // The table has one row per visible point, with a label and a value column, and so two
    // children per row.
    const auto [first, end] = view->visiblePoints();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rowsOf->rowCount(), end - first);
    EXPECT_EQ(rowsOf->columnCount(), 2);
    EXPECT_EQ(table->childCount(), 2 * (end - first));

    struct Row
    {
        int row;
        QString label, value;
    };
    const std::vector<Row> expected = {{0, "40001", "00100"}, {1, "40002", "00101"}, {5, "40006", "00105"}};
    for (const Row& r : expected) {
        QAccessibleInterface* label = rowsOf->cellAt(r.row, CDataViewAccessible::LabelColumn);
        QAccessibleInterface* value = rowsOf->cellAt(r.row, CDataViewAccessible::ValueColumn);
        ASSERT_TRUE(label && value);
        EXPECT_EQ(label->text(QAccessible::Name), r.label);
        EXPECT_EQ(value->text(QAccessible::Name), r.value);
        EXPECT_EQ(value->text(QAccessible::Description), r.label);
        EXPECT_EQ(value->role(), QAccessible::Cell);
        EXPECT_EQ(value->tableCellInterface()->rowIndex(), r.row);
        // Children are interleaved as label, value per row, so a row's value cell is child 2·row +
        // 1.
        EXPECT_EQ(table->indexOfChild(value), 2 * r.row + 1);
        EXPECT_EQ(value->parent(), table);
        // The cell's screen rectangle, mapped back into the view, falls inside it, so a reader's
        // highlight lands on the line.
        EXPECT_TRUE(view->rect().contains(view->mapFromGlobal(value->rect().center())));
    }

    // The status line is the table's description.
    EXPECT_EQ(table->text(QAccessible::Description), QString());
    // A timeout reply sets the status line, which the table reports as its description.
    DocumentSetup::answer(*doc, Completion::Timeout);
    EXPECT_EQ(table->text(QAccessible::Description), QStringLiteral("** MODBUS Message TIME-OUT **"));

    // The current point is the focused cell; selected rows read as selected.
    key(Qt::Key_Down);
    key(Qt::Key_Down, Qt::ShiftModifier);
    // Down, then Shift+Down, leaves point 2 current, shown as 40003, with points 1 and 2 selected.
    QAccessibleInterface* focused = table->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Description), QStringLiteral("40003"));
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().selected);
    EXPECT_EQ(rowsOf->selectedRows(), (QList<int>{1, 2}));

    // Scrolled: the rows are the points in the window, and a cell keeps standing for its point.
    QAccessibleInterface* cellOfPoint0 = rowsOf->cellAt(0, CDataViewAccessible::ValueColumn);
    // The window is shrunk and End scrolls to the last column, so the first row now stands for
    // point first2 rather than point 0.
    child->parentWidget()->resize(260, 300);
    QApplication::processEvents();
    key(Qt::Key_End);
    const auto [first2, end2] = view->visiblePoints();
    ASSERT_GT(first2, 0);
    EXPECT_EQ(rowsOf->rowCount(), end2 - first2);
    // The label is 40000 plus the one-based point number, padded to two digits, so first2 = 5
    // gives 40006.
    EXPECT_EQ(rowsOf->cellAt(0, CDataViewAccessible::LabelColumn)->text(QAccessible::Name),
              QStringLiteral("400%1").arg(first2 + 1, 2, 10, QLatin1Char('0')));
    // The cell taken for point 0 before scrolling is no longer valid once point 0 is out of the
    // window.
    EXPECT_FALSE(cellOfPoint0->isValid());
}

TEST_F(DataView, ANewValueOfTheCurrentPointIsNews)
{
    QStringList heard;
    QObject::connect(view, &CQuorvel64View::currentValueChanged, view,
                     [&heard](int index, const QString& value) {
                         heard << QStringLiteral("%1=%2").arg(index).arg(value);
                     });
    key(Qt::Key_Down);
    // A poll that changes another point, or gives the current one its value again, is no news.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[5] = 7; });
    // Point 1 already holds 101, so this reply changes nothing the current point shows.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 101; });
    EXPECT_TRUE(heard.isEmpty());
    // The first change to 4242 is heard once, padded to five digits in unsigned format. The
    // identical reply after it is not heard.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 4242; });
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 4242; });
    EXPECT_EQ(heard, QStringList{QStringLiteral("1=04242")});
    // Moving on is no change of value; the point moved to is heard from its next change.
    key(Qt::Key_Down);
    // After moving to point 2, point 1 keeps 4242 and nothing is heard. Point 2's change to 1 is
    // heard as 00001.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 4242; });
    EXPECT_EQ(heard.size(), 1);
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) {
        r.data[1] = 4242;
        r.data[2] = 1;
    });
    EXPECT_EQ(heard.last(), QStringLiteral("2=00001"));
}

// Events a screen reader would be sent, recorded (where the platform has accessibility switched on).
std::vector<std::pair<QAccessible::Event, QString>>* g_events = nullptr;

// The update handler is a plain function pointer and cannot capture, so events go through the
// global pointer. When no test has set it, the handler does nothing.
void recordEvent(QAccessibleEvent* event)
{
    if (!g_events)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    g_events->emplace_back(event->type(), iface ? iface->text(QAccessible::Name) : QString());
}

TEST_F(DataView, ScreenReadersHearTheCurrentPointAndItsNewValue)
{
    std::vector<std::pair<QAccessible::Event, QString>> events;
    g_events = &events;
    // The previous handler is kept so that it can be put back both when the test is skipped and at
    // its end.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
    QAccessible::queryAccessibleInterface(view);
    if (!QAccessible::isActive()) {
        QAccessible::installUpdateHandler(previous);
        g_events = nullptr;
        GTEST_SKIP() << "accessibility is not active on this platform";
    }
    key(Qt::Key_Down);
    ASSERT_FALSE(events.empty());
    // The last event after Down is Focus on the cell named 00101, the value of point 1.
    EXPECT_EQ(events.back(), std::make_pair(QAccessible::Focus, QStringLiteral("00101")));

    // A poll that changes the current point's value is announced; one that changes another is not.
    events.clear();
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[5] = 7; });
    EXPECT_TRUE(events.empty());
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 4242; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.back(), std::make_pair(QAccessible::NameChanged, QStringLiteral("04242")));
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[1] = 4242; });
    EXPECT_EQ(events.size(), 1u) << "the same value again is no news";

    QAccessible::installUpdateHandler(previous);
    g_events = nullptr;
}

TEST_F(DataView, StockColoursFollowTheDesktopChosenOnesWin)
{
    // The application palette is global, so the original is kept and set again at the end of the
    // test.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Text, QColor(0xEF, 0xF0, 0xF1));
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3B));
    dark.setColor(QPalette::WindowText, QColor(0xEF, 0xF0, 0xF1));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3B));
    dark.setColor(QPalette::ButtonText, QColor(0xEF, 0xF0, 0xF1));
    // The pixel two in from the bottom-right corner lies away from the drawn text, so it shows the
    // background. Pending events are processed first, so that a palette change has been painted.
    const auto corner = [this] {
        QApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        return image.pixelColor(image.width() - 2, image.height() - 2);
    };
    key(Qt::Key_Down);
    saveShot(frame, "data-view-light");
    EXPECT_EQ(corner(), original.color(QPalette::Base));

    // With stock colours the background follows the desktop palette's Base colour.
    QApplication::setPalette(dark);
    EXPECT_EQ(corner(), QColor(0x23, 0x26, 0x29));
    DocumentSetup::answer(*doc, Completion::Timeout);
    QApplication::processEvents();
    saveShot(frame, "data-view-dark");

    // The document's own colours win on any desktop.
    doc->setBackgroundColour(0x00400000);
    // In the 0x00BBGGRR form, 0x00400000 is blue 0x40, red and green 0. The chosen colour stays
    // after the light palette returns.
    EXPECT_EQ(corner(), QColor(0, 0, 0x40));
    QApplication::setPalette(original);
    EXPECT_EQ(corner(), QColor(0, 0, 0x40));
}

} // namespace

namespace {

TEST_F(DataView, ImportedNamesScalesAndUnitsShowInTheLinesAndRawValuesOnDemand)
{
    QTemporaryDir dir;
    // The map names point 1 with a factor of 0.1, unit V and one decimal, and reads point 2 as a
    // float in metres. prompter.files answers the file dialog with this path.
    const QString path = dir.filePath(QStringLiteral("map.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("address,name,format,factor,offset,unit,decimals\n"
            "40002,Line voltage L1,,0.1,,V,1\n"
            "40003,Level,float-msrf,,,m,\n");
    f.close();
    prompter.files.push_back(path);
    frame.execute(CMainFrame::ImportRegisterMap);
    QApplication::processEvents();
    // On failure the prompter's messages are printed, which tell why the import failed.
    ASSERT_EQ(doc->pointMap().size(), 2u) << prompter.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(doc->isModified());
    // Point 0 is unmapped and keeps the plain form. 101 × 0.1 shows as 10.1 V, and the float pair
    // shows as 3.1416 m. Point 3, the pair's second register, shows its label only.
    EXPECT_EQ(view->layout().cachedLine(0), QStringLiteral("40001: <00100>"));
    EXPECT_EQ(view->layout().cachedLine(1), QStringLiteral("40002 Line voltage L1  10.1 V"));
    EXPECT_EQ(view->layout().cachedLine(2), QStringLiteral("40003 Level            3.1416 m"));
    EXPECT_EQ(view->layout().cachedLine(3), QStringLiteral("40004:"));
    // Columns are as wide as the named lines.
    EXPECT_GT(
        view->layout().columnWidth,
        QFontMetrics(Fonts::toQFont(doc->display().font)).horizontalAdvance(view->layout().cachedLine(1)));
    saveShot(*child, "data-view-names");

    // RawValues is a toggle: the first call shows the register value without name formatting, and
    // the second brings the scaled value back.
    frame.execute(CMainFrame::RawValues);
    QApplication::processEvents();
    EXPECT_EQ(view->layout().cachedLine(1), QStringLiteral("40002 Line voltage L1  00101"));
    frame.execute(CMainFrame::RawValues);
    QApplication::processEvents();
    EXPECT_EQ(view->layout().cachedLine(1), QStringLiteral("40002 Line voltage L1  10.1 V"));
}

} // namespace
