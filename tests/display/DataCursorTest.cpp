// The keyboard's current point and selection over the flowed columns, the clipboard's text of a
// selection, and the colours the data is drawn in on light and dark desktops.
#include "display/DataCursor.h"

#include "display/DataText.h"
#include "display/ViewColours.h"
#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "scan/DisplayOptions.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace {

using Key = CDataCursor::Key;

// 25 points in columns of 9, three columns in the window, the first at the left.
const CDataCursor::Flow kFlow{25, 9, 3, 0};

TEST(DataCursor, KeysMoveAcrossTheFlowedColumns)
{
    struct Case
    {
        const char* what;
        Key key;
        int from;
        CDataCursor::Flow flow;
        int expected;
    };
    const std::vector<Case> cases = {
        {"down the column", Key::Down, 3, kFlow, 4},
        {"down past the column's foot into the next", Key::Down, 8, kFlow, 9},
        {"up past the column's head into the one before", Key::Up, 9, kFlow, 8},
        {"up at the first point stays", Key::Up, 0, kFlow, 0},
        {"down at the last point stays", Key::Down, 24, kFlow, 24},
        {"right: same row, next column", Key::Right, 2, kFlow, 11},
        {"left: same row, column before", Key::Left, 11, kFlow, 2},
        {"left in the first column stays", Key::Left, 5, kFlow, 5},
        // The last column holds 18..24: row 7 and 8 of column 1 have no neighbour there.
        {"right into a shorter last column goes to its last point", Key::Right, 16, kFlow, 24},
        {"right in the last column stays", Key::Right, 20, kFlow, 20},
        {"right scrolled by a column that is not whole", Key::Right, 16, {25, 9, 3, 4}, 24},
        {"right where the row has no later column", Key::Right, 23, {25, 9, 3, 4}, 23},
        {"page down: the window's columns", Key::PageDown, 1, kFlow, 24},
        {"page down in a longer block", Key::PageDown, 1, {100, 9, 3, 0}, 28},
        {"page up", Key::PageUp, 40, {100, 9, 3, 0}, 13},
        {"page up stops at the first point", Key::PageUp, 5, kFlow, 0},
        {"home", Key::Home, 17, kFlow, 0},
        {"end", Key::End, 3, kFlow, 24},
        {"one point per column", Key::Right, 0, {5, 1, 2, 0}, 1},
        {"no rows measured yet: one row a column", Key::Down, 0, {5, 0, 0, 0}, 1},
        {"a point beyond a shortened block starts from its end", Key::Up, 40, kFlow, 23},
        {"empty block", Key::Down, 0, {0, 9, 3, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDataCursor::target(c.key, c.from, c.flow), c.expected) << c.what;
}

TEST(DataCursor, ShiftExtendsControlMovesAloneSpaceSelects)
{
    struct Step
    {
        Key key;
        bool shift, control;
        int current;
        std::vector<int> selection;
    };
    const std::vector<Step> steps = {
        {Key::Down, false, false, 1, {1}},
        {Key::Down, true, false, 2, {1, 2}},
        {Key::Right, true, false, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {Key::Left, true, false, 2, {1, 2}}, // back towards the anchor
        {Key::Up, true, false, 1, {1}},
        {Key::Up, true, false, 0, {0, 1}}, // past the anchor
        {Key::Down, false, true, 1, {0, 1}},
        {Key::Down, false, true, 2, {0, 1}}, // Control moves the current point alone
        {Key::End, false, false, 24, {24}},
        {Key::Home, true, false, 0, {}}, // checked below: the whole block
    };
    CDataCursor cursor;
    for (size_t n = 0; n + 1 < steps.size(); ++n) {
        const Step& s = steps[n];
        EXPECT_TRUE(cursor.move(s.key, s.shift, s.control, kFlow)) << "step " << n;
        EXPECT_EQ(cursor.current(), s.current) << "step " << n;
        EXPECT_EQ(cursor.selection().points(), s.selection) << "step " << n;
    }
    EXPECT_TRUE(cursor.move(Key::Home, true, false, kFlow));
    EXPECT_EQ(cursor.selection().points().size(), 25u);
    EXPECT_FALSE(cursor.move(Key::Home, true, false, kFlow)) << "nothing changed";

    // Control+Space takes the current point out of the selection and back; Space selects it alone.
    cursor.space(true);
    EXPECT_FALSE(cursor.selection().contains(0));
    cursor.space(true);
    EXPECT_TRUE(cursor.selection().contains(0));
    cursor.move(Key::Down, false, true, kFlow);
    cursor.space(false);
    EXPECT_EQ(cursor.selection().points(), std::vector<int>{1});

    // A Control-click adds a point and makes it current; Shift with a key runs from that anchor.
    cursor.click(5, false, true);
    EXPECT_EQ(cursor.current(), 5);
    EXPECT_EQ(cursor.selection().points(), (std::vector<int>{1, 5}));
    cursor.move(Key::Down, true, false, kFlow);
    EXPECT_EQ(cursor.selection().points(), (std::vector<int>{5, 6}));

    // A shorter block keeps the current point and the selection inside it.
    cursor.selectAll(25);
    cursor.limit(4);
    EXPECT_EQ(cursor.current(), 3);
    EXPECT_EQ(cursor.selection().points(), (std::vector<int>{0, 1, 2, 3}));
    cursor.clearSelection();
    EXPECT_EQ(cursor.copyPoints(), std::vector<int>{3}) << "Copy takes the current point alone";
}

CModbusMsg registers()
{
    CModbusMsg r;
    r.functionCode = PointType::HoldingRegister;
    r.address = 100;
    r.quantity = 6;
    r.data[0] = 12;
    r.data[1] = 0xFFF4; // -12
    r.data[2] = 0x4049; // 3.14159 as a float, high register first
    r.data[3] = 0x0FDB;
    r.data[4] = 0x000C;
    r.data[5] = 0x8000;
    return r;
}

TEST(DataText, ClipboardLinesInTheWindowsFormat)
{
    struct Case
    {
        const char* what;
        int format;
        bool hexAddresses;
        std::vector<int> points;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"unsigned", DisplayFormat::UnsignedDecimal, false, {0, 1}, "40100\t00012\n40101\t65524\n"},
        {"signed", DisplayFormat::Integer, false, {0, 1}, "40100\t12\n40101\t-12\n"},
        {"hex with hex addresses", DisplayFormat::Hex, true, {1, 4}, "0065H\tFFF4H\n0068H\t000CH\n"},
        {"binary", DisplayFormat::Binary, false, {4}, "40104\t0000000000001100\n"},
        // The second register of a pair shows no value and gives no line.
        {"float", DisplayFormat::FloatMsrf, false, {2, 3}, "40102\t3.1416\n"},
        {"outside the block", DisplayFormat::UnsignedDecimal, false, {-1, 6, 5}, "40105\t32768\n"},
        {"nothing", DisplayFormat::UnsignedDecimal, false, {}, ""},
    };
    const CModbusMsg r = registers();
    for (const Case& c : cases)
        EXPECT_EQ(DataText::clipboard(r, c.points, c.format, Protocol::Rtu, c.hexAddresses), c.expected)
            << c.what;

    CModbusMsg coils = r;
    coils.functionCode = PointType::CoilStatus;
    coils.address = 1;
    EXPECT_EQ(DataText::clipboard(coils, {0, 5}, DisplayFormat::UnsignedDecimal, Protocol::Rtu, false),
              QStringLiteral("00001\t1\n00006\t1\n"));
    EXPECT_EQ(DataText::label(r, 0, false), QStringLiteral("40100"));
    EXPECT_EQ(DataText::value(r, 3, DisplayFormat::FloatMsrf, Protocol::Rtu), QString());
}

QPalette desktop(const QColor& base, const QColor& text)
{
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::WindowText, text);
    return p;
}

TEST(ViewColours, StockColoursFollowTheDesktopChosenOnesWin)
{
    const QPalette light = desktop(Qt::white, Qt::black);
    const QPalette dark = desktop(QColor(0x23, 0x26, 0x29), QColor(0xEF, 0xF0, 0xF1));
    const CDisplayOptions stock;
    CDisplayOptions chosen;
    chosen.backgroundColour = 0x00400000; // dark blue (0x00BBGGRR)
    chosen.foregroundColour = 0x0000FFFF; // yellow
    CDisplayOptions chosenStatus;
    chosenStatus.statusColour = 0x00FF00FF; // magenta

    struct Case
    {
        const char* what;
        const CDisplayOptions& display;
        const QPalette& palette;
        QColor background, foreground;
    };
    const std::vector<Case> cases = {
        {"stock on light", stock, light, Qt::white, Qt::black},
        {"stock on dark", stock, dark, QColor(0x23, 0x26, 0x29), QColor(0xEF, 0xF0, 0xF1)},
        {"chosen on light", chosen, light, QColor(0, 0, 0x40), QColor(0xFF, 0xFF, 0)},
        {"chosen on dark", chosen, dark, QColor(0, 0, 0x40), QColor(0xFF, 0xFF, 0)},
        {"status chosen alone", chosenStatus, dark, QColor(0x23, 0x26, 0x29), QColor(0xEF, 0xF0, 0xF1)},
    };
    for (const Case& c : cases) {
        const CViewColours colours = CViewColours::resolve(c.display, c.palette);
        EXPECT_EQ(colours.background, c.background) << c.what;
        EXPECT_EQ(colours.foreground, c.foreground) << c.what;
        if (&c.display == &chosenStatus) {
            EXPECT_EQ(colours.status, QColor(0xFF, 0, 0xFF)) << c.what;
            continue;
        }
        // The stock status colour is a red that reads on the background.
        EXPECT_GE(CViewColours::contrast(colours.status, colours.background), CViewColours::MinimumContrast)
            << c.what;
        EXPECT_GT(colours.status.red(), 2 * colours.status.green()) << c.what;
        EXPECT_EQ(colours.status.green(), colours.status.blue()) << c.what;
    }

    // The stock light grey of old documents with a red status line would not read (2.2 : 1).
    EXPECT_LT(CViewColours::contrast(QColor(255, 0, 0), QColor(192, 192, 192)), 3.0);
    EXPECT_DOUBLE_EQ(CViewColours::contrast(Qt::black, Qt::white), 21.0);
    // On a middle grey only the darkest and the lightest reds read.
    const QColor grey(118, 118, 118);
    EXPECT_GE(CViewColours::contrast(CViewColours::readableRed(grey), grey), CViewColours::MinimumContrast);

    // An invalid entry's tinted base keeps the text readable on both.
    for (const QPalette& p : {light, dark}) {
        const QColor base = CViewColours::invalidEntryBase(p);
        EXPECT_NE(base, p.color(QPalette::Base));
        EXPECT_GT(base.red(), base.green());
        EXPECT_GE(CViewColours::contrast(base, p.color(QPalette::Text)), CViewColours::MinimumContrast);
    }
}

} // namespace
