/*
 * Checks how CDataLayout turns a window's measurements into rows, scroll range, hit tests, column
 * scrolling and a cache of drawn lines. Each test sets lineHeight, clientHeight, clientWidth and
 * columnWidth by hand, then calls beginDataDrawing, which fills in topOffset and rowsPerColumn.
 * Only after that call are the rows, the scroll maximum and pointAt meaningful. The line cache in
 * updateLine and updateStatus decides whether a line must be drawn again, and eraseCaches resets
 * it.
 */
#include "display/DataLayout.h"

#include <gtest/gtest.h>

namespace {

// A window 10 lines of 15 pixels high (status line included), columns 100 pixels wide.
CDataLayout tenLineWindow()
{
    // 150 ÷ 15 gives 10 lines; the first is the status line, which leaves 9 rows of points per
    // column.
    CDataLayout layout;
    layout.lineHeight = 15;
    layout.clientHeight = 150;
    layout.clientWidth = 400;
    layout.columnWidth = 100;
    // topOffset and rowsPerColumn are derived here, so the fields above must be set first.
    layout.beginDataDrawing();
    return layout;
}

TEST(DataLayout, TenLineWindowShowsNinePointsPerColumn)
{
    const CDataLayout layout = tenLineWindow();
    EXPECT_EQ(layout.topOffset, 15);
    EXPECT_EQ(layout.rowsPerColumn, 9);
    EXPECT_EQ(layout.rows(), 9);
    // 100 points: 12 columns, the last holding 1 point; the scroll range ends at 100 ÷ 9.
    EXPECT_EQ(layout.scrollMaximum(100), 11);
}

TEST(DataLayout, NoRowsMeansNoScrollRange)
{
    // A 20 pixel client area holds the 15 pixel status line and no full row beneath it.
    CDataLayout layout;
    layout.lineHeight = 15;
    layout.clientHeight = 20;
    layout.beginDataDrawing();
    EXPECT_EQ(layout.rows(), 0);
    EXPECT_EQ(layout.scrollMaximum(100), 0);
    // A layout that was never measured must also report no rows and hit no point, rather than
    // dividing by a zero line height.
    CDataLayout unmeasured;
    EXPECT_EQ(unmeasured.rows(), 0);
    EXPECT_EQ(unmeasured.pointAt(10, 10, 100), CDataLayout::NoPoint);
}

TEST(DataLayout, PointAtFollowsColumnsTopToBottomThenLeftToRight)
{
    CDataLayout layout = tenLineWindow();
    struct Case
    {
        int x, y, first, quantity, expected;
    };
    // The expected points follow column = x ÷ 100 and row = (y − 15) ÷ 15, with y ≤ 15 on the
    // status line. For example, (250, 50) gives column 2, row 2, point 2·9 + 2 = 20, or 29 when 9
    // points are scrolled off.
    const std::vector<Case> cases = {
        {5, 15, 0, 100, CDataLayout::NoPoint}, // status line, its bottom edge included
        {5, 0, 0, 100, CDataLayout::NoPoint},
        {5, 16, 0, 100, 0},
        {5, 29, 0, 100, 0},
        {5, 30, 0, 100, 1},
        {99, 149, 0, 100, 8},
        {100, 16, 0, 100, 9},
        {250, 50, 0, 100, 20},
        {250, 50, 9, 100, 29},
        {1150, 16, 0, 100, 99},                   // the last column holds one point
        {1150, 31, 0, 100, CDataLayout::NoPoint}, // below the last point of the last column
        {5, 16, 0, 0, CDataLayout::NoPoint},
    };
    for (const Case& c : cases) {
        layout.firstVisiblePoint = c.first;
        EXPECT_EQ(layout.pointAt(c.x, c.y, c.quantity), c.expected)
            << c.x << "," << c.y << " first " << c.first;
    }
}

TEST(DataLayout, ScrollingMovesByWholeColumnsWithinThePoints)
{
    CDataLayout layout = tenLineWindow();
    // The return value is the first column shown, and firstVisiblePoint is that column times 9.
    // Scrolling left at column 0 stays at 0.
    EXPECT_EQ(layout.scrollByColumns(1, 100), 1);
    EXPECT_EQ(layout.firstVisiblePoint, 9);
    EXPECT_EQ(layout.scrollByColumns(-1, 100), 0);
    EXPECT_EQ(layout.scrollByColumns(-1, 100), 0);
    EXPECT_EQ(layout.firstVisiblePoint, 0);
    // The thumb at column 11 puts point 99 first. Scrolling right from there is clamped to the
    // scroll maximum of 100 ÷ 9 = 11.
    EXPECT_EQ(layout.thumbReleased(11, 100), 11);
    EXPECT_EQ(layout.firstVisiblePoint, 99);
    EXPECT_EQ(layout.scrollByColumns(1, 100), 11);
    EXPECT_EQ(layout.firstVisiblePoint, 99); // never beyond the last point
    // With only 10 points the maximum is 10 ÷ 9 = 1, so column 3 is clamped to 1, which is point
    // 9.
    EXPECT_EQ(layout.thumbReleased(3, 10), 1);
    EXPECT_EQ(layout.firstVisiblePoint, 9);
}

TEST(DataLayout, OnlyChangedLinesRedraw)
{
    CDataLayout layout = tenLineWindow();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(layout.updateLine(i, QStringLiteral("4000%1: <00000>").arg(i)));
    int redrawn = 0;
    for (int i = 0; i < 10; ++i) {
        const QString text = QStringLiteral("4000%1: <0000%2>").arg(i).arg(i == 7 ? 5 : 0);
        if (layout.updateLine(i, text)) {
            ++redrawn;
            EXPECT_EQ(i, 7);
        }
    }
    EXPECT_EQ(redrawn, 1);
    // The status line has its own cache: the same text again is no change, while an empty text
    // after a message is one.
    EXPECT_TRUE(layout.updateStatus(QStringLiteral("** MODBUS Message TIME-OUT **")));
    EXPECT_FALSE(layout.updateStatus(QStringLiteral("** MODBUS Message TIME-OUT **")));
    EXPECT_TRUE(layout.updateStatus(QString()));

    layout.eraseCaches();
    EXPECT_TRUE(layout.cachedLine(7).isEmpty());
    EXPECT_TRUE(layout.updateLine(3, QStringLiteral("40003: <00000>")));
    // A line far beyond the window reports a redraw on both calls, so an equal text there is never
    // treated as unchanged.
    EXPECT_TRUE(layout.updateLine(2500, QStringLiteral("x")));
    EXPECT_TRUE(layout.updateLine(2500, QStringLiteral("x")));
}

} // namespace
