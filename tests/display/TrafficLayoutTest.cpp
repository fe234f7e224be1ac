/*
 * Tests how CTrafficLayout lays the bytes of a CTrafficRing out as display lines that wrap at the
 * window width, each line split into segments by direction. A ring entry holds the direction in
 * its high byte and the byte value in its low byte. extend lays out the bytes added since the last
 * call, lays the old last line out again and reports from which line and character the screen must
 * redraw. shift moves positions down when the ring overwrites its oldest bytes, and drop clears
 * the lines.
 */
#include "display/TrafficLayout.h"

#include "scan/TrafficRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten pixels per character: "[0a]" is 40 pixels wide.
int tenPerCharacter(const QString& text)
{
    return 10 * int(text.size());
}

void appendBytes(CTrafficRing& ring, int count, int direction, int firstValue = 0)
{
    std::vector<quint16> entries;
    for (int k = 0; k < count; ++k)
        entries.push_back(quint16(direction << 8 | ((firstValue + k) & 0xFF)));
    ring.append(entries.data(), int(entries.size()), 0);
}

struct SegView
{
    int direction;
    int first;
    int count;
    std::string text;
    bool operator==(const SegView&) const = default;
};

std::vector<SegView> segmentsOf(const CDispLine& line)
{
    std::vector<SegView> out;
    for (const CDispSeg& s : line.segments)
        out.push_back({s.direction, s.firstPosition, s.byteCount, s.text.toStdString()});
    return out;
}

class TrafficLayoutTest : public ::testing::Test
{
protected:
    CTrafficLayout::Extension extend(int linesThatFit = 10, int width = 200, int protocol = 1, int format = 1)
    {
        // After the ring come protocol, format, width in pixels, lines that fit, a segment height
        // of 15 and the measuring function.
        return layout.extend(ring, protocol, format, width, linesThatFit, 15, tenPerCharacter);
    }

    CTrafficRing ring;
    CTrafficLayout layout;
};

TEST_F(TrafficLayoutTest, BytesWrapIntoLinesAndSegmentsByDirection)
{
    appendBytes(ring, 8, 0);
    appendBytes(ring, 4, 1, 0x80);
    const CTrafficLayout::Extension e = extend();
    EXPECT_TRUE(e.changed);
    EXPECT_FALSE(e.fullRepaint);
    EXPECT_EQ(e.firstLine, 0);
    EXPECT_EQ(e.skipCharacters, 0);
    ASSERT_EQ(layout.lines().size(), 3u);
    // Each byte shows as [xx], which is 40 px, so five bytes fill 200 px. A change of direction
    // opens a new segment on the same line, and positions keep counting across it.
    EXPECT_EQ(segmentsOf(layout.lines()[0]), (std::vector<SegView>{{0, 0, 5, "[00][01][02][03][04]"}}));
    EXPECT_EQ(segmentsOf(layout.lines()[1]),
              (std::vector<SegView>{{0, 5, 3, "[05][06][07]"}, {1, 8, 2, "[80][81]"}}));
    EXPECT_EQ(segmentsOf(layout.lines()[2]), (std::vector<SegView>{{1, 10, 2, "[82][83]"}}));
    EXPECT_EQ(layout.lines()[1].width, 200);
    EXPECT_EQ(layout.lines()[2].width, 80);
    EXPECT_EQ(layout.lines()[2].segments[0].height, 15);
}

TEST_F(TrafficLayoutTest, ExtendingLaysOutTheLastLineAgain)
{
    appendBytes(ring, 7, 0);
    extend();
    appendBytes(ring, 6, 1, 0x10);
    const CTrafficLayout::Extension e = extend();
    EXPECT_EQ(e.firstLine, 1);
    EXPECT_EQ(e.skipCharacters, 8); // two bytes of the old last line are on the screen already
    ASSERT_EQ(layout.lines().size(), 3u);
    EXPECT_EQ(segmentsOf(layout.lines()[1]),
              (std::vector<SegView>{{0, 5, 2, "[05][06]"}, {1, 7, 3, "[10][11][12]"}}));
    EXPECT_EQ(segmentsOf(layout.lines()[2]), (std::vector<SegView>{{1, 10, 3, "[13][14][15]"}}));
}

TEST_F(TrafficLayoutTest, LinesBeyondTheWindowAreDroppedFromTheTop)
{
    appendBytes(ring, 23, 0);
    const CTrafficLayout::Extension e = extend(3);
    EXPECT_TRUE(e.fullRepaint);
    ASSERT_EQ(layout.lines().size(), 3u);
    // The 23 bytes make five lines. Only the three that fit are kept, starting at bytes 10, 15 and
    // 20, and the last of them holds 3 bytes.
    EXPECT_EQ(layout.lines()[0].firstPosition, 10);
    EXPECT_EQ(layout.nextLineStart(), 10);
    EXPECT_EQ(layout.lines()[2].segments[0].byteCount, 3);

    layout.drop();
    EXPECT_TRUE(layout.lines().empty());
    EXPECT_EQ(layout.nextLineStart(), 0);
}

TEST_F(TrafficLayoutTest, NothingHappensWhenNoLineFits)
{
    appendBytes(ring, 3, 0);
    EXPECT_FALSE(extend(0).changed);
    EXPECT_TRUE(layout.lines().empty());
}

TEST_F(TrafficLayoutTest, AsciiLinksShowPrintableCharacters)
{
    const QByteArray frame(":0103\r\n");
    std::vector<quint16> entries;
    for (char c : frame)
        entries.push_back(quint8(c));
    ring.append(entries.data(), int(entries.size()), 0);
    // Protocol 0 with format 2 shows printable characters as they are and others as bracketed
    // decimals, so 15 characters come to 150 px.
    extend(10, 1000, 0, 2);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_EQ(layout.lines()[0].segments[0].text.toStdString(), ":0103[013][010]");
    EXPECT_EQ(layout.lines()[0].width, 150);
}

TEST_F(TrafficLayoutTest, LongRunsSplitAfter500Characters)
{
    appendBytes(ring, 200, 0);
    // A width of 100000 keeps all 200 bytes on one line, so only the 500-character limit splits
    // them.
    extend(10, 100000);
    ASSERT_EQ(layout.lines().size(), 1u);
    const auto segs = segmentsOf(layout.lines()[0]);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].count, 126); // 504 characters: beyond 500, so the next byte starts a segment
    EXPECT_EQ(segs[1].first, 126);
    EXPECT_EQ(segs[1].count, 74);
}

TEST_F(TrafficLayoutTest, WindowNarrowerThanOneByteStillAdvances)
{
    appendBytes(ring, 3, 0);
    // Even though one byte's 40 px exceeds the 5 px width, each line still takes one byte, so
    // three bytes give three lines.
    extend(10, 5);
    EXPECT_EQ(layout.lines().size(), 3u);
}

TEST_F(TrafficLayoutTest, OverwrittenBytesMovePositionsDown)
{
    std::vector<quint16> first(1000, 0x01);
    // append returns how far positions moved. The first 1000 entries fit, so the shift is 0.
    int shift = ring.append(first.data(), int(first.size()), 0);
    extend(1000, 200);
    EXPECT_EQ(shift, 0);
    ASSERT_EQ(layout.lines().size(), 200u);
    std::vector<quint16> more(30, 0x102);
    shift = ring.append(more.data(), int(more.size()), 0);
    // The ring gave up 6 positions to take 30 more (1000 + 30 − 6 = 1024 held), so every line and
    // segment moves down 6 and the first line goes negative.
    layout.shift(shift);
    EXPECT_EQ(layout.lines()[0].firstPosition, -6);
    EXPECT_EQ(layout.lines()[0].segments[0].firstPosition, -6);
    EXPECT_EQ(layout.lines().back().firstPosition, 995 - 6);
    const CTrafficLayout::Extension e = extend(1000, 200);
    // Redrawing starts at the old last line, index 199, which now starts at 995 − 6 = 989.
    EXPECT_EQ(e.firstLine, 199);
    EXPECT_EQ(layout.lines().back().segments.back().text.toStdString(), "[02][02][02][02][02]");
    // The re-laid line starts at 989 and runs to the newest byte, 1023: seven lines of five bytes.
    EXPECT_EQ(layout.lines().size(), 206u);
    // 206 is the 199 lines left untouched plus the seven, and the last of them shows the five
    // newest bytes.
    EXPECT_EQ(layout.lines().back().firstPosition, 1019);
}

} // namespace
