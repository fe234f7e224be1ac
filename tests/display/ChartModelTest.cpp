// The chart of a scan window without drawing: its sample ring, pens, sampling, time span and CSV.
#include "display/ChartModel.h"

#include "display/ChartRangeDlg.h"
#include "display/PointSelection.h"
#include "display/SampleRing.h"
#include "link/ModbusMsg.h"
#include "scan/PointMap.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 2026-12-13 05:00:00.000 UTC
const qint64 T0 = QDateTime(QDate(2026, 12, 13), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch();

// A block of `quantity` registers of one point type from `address`, marked as a successful poll.
CModbusMsg block(quint16 quantity = 10, quint8 pointType = PointType::HoldingRegister, quint16 address = 1)
{
    CModbusMsg r;
    r.functionCode = pointType;
    r.address = address;
    r.quantity = quantity;
    r.completionCode = Completion::Success;
    return r;
}

// The same block marked as a Timeout, for gaps.
CModbusMsg failed(CModbusMsg r)
{
    r.completionCode = Completion::Timeout;
    return r;
}

} // namespace

TEST(SampleRing, DropsTheOldestWhenFull)
{
    CSampleRing ring(3);
    // Five samples (10, 1) to (50, 5) into room for three leave times 30, 40 and 50.
    for (int t = 1; t <= 5; ++t)
        ring.append(t * 10, t);
    ASSERT_EQ(ring.size(), 3);
    EXPECT_EQ(ring.at(0).timeMs, 30);
    EXPECT_EQ(ring.at(1).timeMs, 40);
    EXPECT_EQ(ring.newest().timeMs, 50);
    EXPECT_EQ(ring.newest().value, 5.0);
    // lowerBound gives the first index whose time is at least t: 35 and 40 both give 1, and 51,
    // past the newest, gives size() = 3.
    EXPECT_EQ(ring.lowerBound(0), 0);
    EXPECT_EQ(ring.lowerBound(35), 1);
    EXPECT_EQ(ring.lowerBound(40), 1);
    EXPECT_EQ(ring.lowerBound(51), 3);
    // A day of polls once a second fits.
    EXPECT_GE(CSampleRing().capacity(), 24 * 3600);
}

TEST(ChartModel, RingDropsTheOldestSamplesOfEveryPen)
{
    // Room for three samples per pen: of five polls, only those at T0 + 2000 to T0 + 4000 remain.
    CChartModel model(3);
    CModbusMsg r = block();
    ASSERT_EQ(model.addPoints(r, {0, 1}, DisplayFormat::UnsignedDecimal, 1, false).added, 2);
    for (int k = 0; k < 5; ++k) {
        r.data[0] = quint16(k);
        r.data[1] = quint16(10 * k);
        model.takeSample(T0 + k * 1000, r, DisplayFormat::UnsignedDecimal, 1);
    }
    // A header of Time and the pen labels, then one CRLF line per poll with UTC times to the
    // millisecond.
    EXPECT_EQ(model.csv(), QByteArray("Time,40001,40002\r\n"
                                      "2026-12-13T05:00:02.000Z,2,20\r\n"
                                      "2026-12-13T05:00:03.000Z,3,30\r\n"
                                      "2026-12-13T05:00:04.000Z,4,40\r\n"));
}

TEST(ChartModel, CsvOfAKnownSequence)
{
    CChartModel model;
    CModbusMsg r = block();
    model.addPoints(r, {0, 1}, DisplayFormat::Integer, 1, false);
    r.data[0] = 5;
    // In the Integer format 0xFFFF reads as -1.
    r.data[1] = 0xFFFF;
    model.takeSample(T0, r, DisplayFormat::Integer, 1);
    model.takeSample(T0 + 250, failed(r), DisplayFormat::Integer, 1);
    r.data[0] = 7;
    r.data[1] = 2;
    model.takeSample(T0 + 1001, r, DisplayFormat::Integer, 1);
    // A pen added later has no samples before it was added.
    model.addPoints(r, {2}, DisplayFormat::Integer, 1, false);
    r.data[0] = 8;
    r.data[2] = 9;
    model.takeSample(T0 + 2000, r, DisplayFormat::Integer, 1);
    // The failed poll is a row of empty fields; the later pen is empty in earlier rows, and pen 1
    // still reads 2 at T0 + 2000 because data[1] was left as it was.
    EXPECT_EQ(model.csv(), QByteArray("Time,40001,40002,40003\r\n"
                                      "2026-12-13T05:00:00.000Z,5,-1,\r\n"
                                      "2026-12-13T05:00:00.250Z,,,\r\n"
                                      "2026-12-13T05:00:01.001Z,7,2,\r\n"
                                      "2026-12-13T05:00:02.000Z,8,2,9\r\n"));
}

TEST(ChartModel, CsvWritesFloatsAsFloatsAndHexLabels)
{
    CChartModel model;
    CModbusMsg r = block(4, PointType::InputRegister, 0x10);
    // The last argument gives hexadecimal labels, 0010H and 0012H for the float pairs at indices 0
    // and 2.
    model.addPoints(r, {0, 2}, DisplayFormat::FloatMsrf, 1, true);
    r.data[0] = 0x3DCC; // 0.1f
    r.data[1] = 0xCCCD;
    r.data[2] = 0x7F80; // infinity: no value to chart
    model.takeSample(T0, r, DisplayFormat::FloatMsrf, 1);
    EXPECT_EQ(model.csv(), QByteArray("Time,0010H,0012H\r\n"
                                      "2026-12-13T05:00:00.000Z,0.1,\r\n"));

    // double(0.1f) with false prints 17 significant digits, integral values print without a
    // decimal point, and 16777217, which is 2^24 + 1, keeps every digit with true.
    EXPECT_EQ(CChartModel::number(double(0.1f), false), "0.10000000149011612");
    EXPECT_EQ(CChartModel::number(0.1, true), "0.1") << "a double that is not a float stays a double";
    EXPECT_EQ(CChartModel::number(16777217.0, true), "16777217");
    EXPECT_EQ(CChartModel::number(-2.0, false), "-2");
    EXPECT_EQ(CChartModel::number(4294967295.0, false), "4294967295");
}

TEST(ChartModel, SixtyFourBitIntegersAndSwappedFloatsAreCharted)
{
    CChartModel model;
    CModbusMsg r = block(8, PointType::HoldingRegister, 1);
    // Points 0 and 4 each take four registers, labelled 40001 and 40005.
    ASSERT_EQ(model.addPoints(r, {0, 4}, DisplayFormat::UnsignedInt64Badc, 1, false).added, 2);
    // 1234567890123 = 0x0000011F71FB04CB, the bytes of each register swapped.
    const quint16 words[] = {0x0000, 0x1F01, 0xFB71, 0xCB04, 0, 0, 0, 0x0700};
    std::copy(std::begin(words), std::end(words), r.data.begin());
    model.takeSample(T0, r, DisplayFormat::UnsignedInt64Badc, 1);
    // The second point's words are 0, 0, 0, 0x0700; swapped within each register that is 7.
    EXPECT_EQ(model.csv(), QByteArray("Time,40001,40005\r\n"
                                      "2026-12-13T05:00:00.000Z,1234567890123,7\r\n"));

    CChartModel floats;
    CModbusMsg f = block(2, PointType::HoldingRegister, 1);
    floats.addPoints(f, {0}, DisplayFormat::FloatDcba, 1, false);
    f.data[0] = 0x0080; // 230.5 = 0x43668000, fully little-endian
    f.data[1] = 0x6643;
    floats.takeSample(T0, f, DisplayFormat::FloatDcba, 1);
    EXPECT_EQ(floats.pen(0).samples.at(0).value, 230.5);
}

TEST(ChartModel, PensFollowTheirAddressAndTheWindowFormat)
{
    CChartModel model;
    CModbusMsg r = block(4);
    // Pen 0 is index 1, address 40002.
    model.addPoints(r, {1}, DisplayFormat::Integer, 1, false); // 40002
    r.data[1] = 0xFFFE;
    model.takeSample(T0, r, DisplayFormat::Integer, 1);
    // The same 0xFFFE reads -2 as Integer and 65534 as unsigned: each sample uses the window's
    // format at that poll.
    model.takeSample(T0 + 1, r, DisplayFormat::UnsignedDecimal, 1);
    // The block now starts at 40002: the pen reads the first word.
    CModbusMsg moved = block(4, PointType::HoldingRegister, 2);
    moved.data[0] = 77;
    model.takeSample(T0 + 2, moved, DisplayFormat::Integer, 1);
    // The block no longer holds 40002, or holds input registers: gaps.
    model.takeSample(T0 + 3, block(4, PointType::HoldingRegister, 3), DisplayFormat::Integer, 1);
    model.takeSample(T0 + 4, block(4, PointType::InputRegister, 1), DisplayFormat::Integer, 1);
    // In a float format the pen's line is the second of a pair and shows no value.
    model.takeSample(T0 + 5, r, DisplayFormat::FloatMsrf, 1);

    // Six samples: three values, then three gaps for a block without the address, input registers
    // and a float format.
    const CSampleRing& s = model.pen(0).samples;
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s.at(0).value, -2.0);
    EXPECT_EQ(s.at(1).value, 65534.0);
    EXPECT_EQ(s.at(2).value, 77.0);
    for (int k = 3; k < 6; ++k)
        EXPECT_TRUE(std::isnan(s.at(k).value)) << k;
}

TEST(ChartModel, AddingPoints)
{
    CChartModel model;
    CModbusMsg r = block(40);
    // Lines without a value in the format are not charted.
    CChartModel::AddOutcome o = model.addPoints(r, {1, 3, 40, -1}, DisplayFormat::FloatMsrf, 1, false);
    EXPECT_EQ(o.added, 0);
    EXPECT_EQ(o.withoutValue, 4);
    // Index 0 given twice is added once and counted once as already charted.
    o = model.addPoints(r, {0, 0, 2}, DisplayFormat::FloatMsrf, 1, false);
    EXPECT_EQ(o.added, 2);
    EXPECT_EQ(o.alreadyCharted, 1);
    std::vector<int> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(i);
    // 38 new indices, of which MostPens - 2 fit beside the two pens already there; the remaining
    // 38 - (MostPens - 2) = 40 - MostPens are over the limit.
    o = model.addPoints(r, all, DisplayFormat::UnsignedDecimal, 1, false);
    EXPECT_EQ(o.added, CChartModel::MostPens - 2);
    EXPECT_EQ(o.alreadyCharted, 2);
    EXPECT_EQ(o.overLimit, 40 - CChartModel::MostPens);
    EXPECT_EQ(model.penCount(), CChartModel::MostPens);
    EXPECT_EQ(model.pen(0).label, QStringLiteral("40001"));
    EXPECT_NE(model.pen(0).colour, model.pen(1).colour);
}

TEST(ChartModel, TimeSpanScrollsPausesAndZooms)
{
    CChartModel model;
    CModbusMsg r = block();
    model.addPoints(r, {0}, DisplayFormat::UnsignedDecimal, 1, false);
    model.takeSample(T0, r, DisplayFormat::UnsignedDecimal, 1);
    using Range = std::pair<qint64, qint64>;
    // The default span ends at the newest sample.
    EXPECT_EQ(model.visibleRange(), Range(T0 - CChartModel::DefaultSpanMs, T0));
    model.setSpanMs(10000);
    model.takeSample(T0 + 1000, r, DisplayFormat::UnsignedDecimal, 1);
    // With a 10 s span and the newest sample at T0 + 1000, the range is T0 - 9000 to T0 + 1000.
    EXPECT_EQ(model.visibleRange(), Range(T0 - 9000, T0 + 1000));

    model.setPaused(true);
    model.takeSample(T0 + 2000, r, DisplayFormat::UnsignedDecimal, 1);
    EXPECT_EQ(model.visibleRange(), Range(T0 - 9000, T0 + 1000)) << "paused, sampling goes on";
    EXPECT_EQ(model.pen(0).samples.size(), 3);

    // A 5 ms span is refused and leaves the range as it was.
    EXPECT_FALSE(model.zoomTo(T0, T0 + 5)) << "a click is no span";
    EXPECT_TRUE(model.zoomTo(T0 - 500, T0 + 500));
    EXPECT_TRUE(model.zoomTo(T0, T0 + 100));
    EXPECT_EQ(model.visibleRange(), Range(T0, T0 + 100));
    // Zooms stack: each zoomBack returns to the previous zoom, and the last one to no zoom.
    model.zoomBack();
    EXPECT_EQ(model.visibleRange(), Range(T0 - 500, T0 + 500));
    model.zoomBack();
    EXPECT_FALSE(model.isZoomed());
    model.setPaused(false);
    // Unpaused, the range ends at the newest sample, T0 + 2000, taken while paused.
    EXPECT_EQ(model.visibleRange(), Range(T0 - 8000, T0 + 2000));

    // A clock set back does not take the time axis back.
    model.takeSample(T0 - 60000, r, DisplayFormat::UnsignedDecimal, 1);
    EXPECT_EQ(model.pen(0).samples.newest().timeMs, T0 + 2000);
}

TEST(ChartModel, RangesAndReadings)
{
    CChartModel model;
    CModbusMsg r = block();
    model.addPoints(r, {0}, DisplayFormat::UnsignedDecimal, 1, false);
    // A pen with no samples gets the range 0 to 1.
    EXPECT_EQ(model.penRange(0, T0, T0 + 10000), std::make_pair(0.0, 1.0)) << "no samples";
    for (const auto& [t, v] : std::vector<std::pair<int, int>>{{0, 10}, {1000, 30}, {3000, 20}}) {
        r.data[0] = quint16(v);
        model.takeSample(T0 + t, r, DisplayFormat::UnsignedDecimal, 1);
    }
    model.takeSample(T0 + 2000, failed(r), DisplayFormat::UnsignedDecimal, 1); // clamped to T0 + 3000
    // Values 10 to 30 in view give 9 to 31; the single value 30 in the second window gives 29 to
    // 31.
    EXPECT_EQ(model.penRange(0, T0, T0 + 3000), std::make_pair(9.0, 31.0));
    EXPECT_EQ(model.penRange(0, T0 + 500, T0 + 1500), std::make_pair(29.0, 31.0)) << "one value: ±1";

    // Nothing before the first sample; each sample holds until the next, so T0 + 999 still reads
    // 10.
    EXPECT_FALSE(model.valueAt(0, T0 - 1).has_value());
    EXPECT_EQ(model.valueAt(0, T0 + 999), 10.0);
    EXPECT_EQ(model.valueAt(0, T0 + 1000), 30.0);
    EXPECT_TRUE(std::isnan(*model.valueAt(0, T0 + 5000))) << "the newest is the failed poll";

    EXPECT_TRUE(model.setFixedRange(0, -5, 5));
    EXPECT_EQ(model.penRange(0, T0, T0 + 3000), std::make_pair(-5.0, 5.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Equal, reversed, NaN and infinite bounds are all refused, leaving the -5..5 range in place.
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{{5, 5}, {6, 5}, {nan, 1}, {0, inf}})
        EXPECT_FALSE(model.setFixedRange(0, low, high)) << low << " " << high;
    EXPECT_EQ(model.pen(0).low, -5.0);
    model.setAutoRange(0);
    EXPECT_EQ(model.penRange(0, T0, T0 + 3000), std::make_pair(9.0, 31.0));
}

TEST(ChartRangeDlg, RefusesWhatIsNoRange)
{
    CChartModel model;
    model.addPoints(block(), {0}, DisplayFormat::UnsignedDecimal, 1, false);
    struct Case
    {
        const char* low;
        const char* high;
        bool ok;
    };
    const Case cases[] = {
        {"0", "100", true},    {" -1.5 ", "2e3", true}, {"abc", "1", false}, {"", "1", false},
        {"5", "5", false},     {"10", "1", false},      {"nan", "1", false}, {"1", "inf", false},
        {"1e400", "2", false}, {"1,5", "2", false},
    };
    for (const Case& c : cases) {
        // Each case starts from an automatic range, so a refused case must leave it automatic.
        model.setAutoRange(0);
        CChartRangeDlg dlg;
        dlg.open(model, 0);
        dlg.autoRange = false;
        dlg.low = QString::fromLatin1(c.low);
        dlg.high = QString::fromLatin1(c.high);
        QString error;
        EXPECT_EQ(dlg.apply(model, 0, &error), c.ok) << c.low << " " << c.high;
        EXPECT_EQ(model.pen(0).autoRange, !c.ok) << c.low << " " << c.high;
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    CChartRangeDlg dlg;
    dlg.open(model, 0);
    dlg.autoRange = true;
    // Choosing the automatic range needs no bounds and accepts a null error pointer.
    EXPECT_TRUE(dlg.apply(model, 0, nullptr));
    EXPECT_TRUE(model.pen(0).autoRange);
}

TEST(PointSelection, ClickControlAndShift)
{
    CPointSelection s;
    // The second argument is Shift, the third Control.
    s.click(3, false, false);
    EXPECT_EQ(s.points(), std::vector<int>({3}));
    s.click(5, false, true);
    EXPECT_EQ(s.points(), std::vector<int>({3, 5}));
    s.click(7, true, false); // the run from the last clicked point
    // Shift selects the run from the last clicked point, 5, to 7, replacing {3, 5}.
    EXPECT_EQ(s.points(), std::vector<int>({5, 6, 7}));
    s.click(1, true, true); // added to the selection
    // Shift with Control adds the run down to 1 to what was selected.
    EXPECT_EQ(s.points(), std::vector<int>({1, 2, 3, 4, 5, 6, 7}));
    s.click(3, false, true);
    // Control on a selected point removes it.
    EXPECT_EQ(s.points(), std::vector<int>({1, 2, 4, 5, 6, 7}));
    s.limit(5);
    // limit(5) drops every point from 5 up.
    EXPECT_EQ(s.points(), std::vector<int>({1, 2, 4}));
    s.click(-1, false, false);
    // A click on no line, -1, leaves the selection unchanged.
    EXPECT_EQ(s.points(), std::vector<int>({1, 2, 4}));
    s.clear();
    EXPECT_TRUE(s.isEmpty());
    s.click(2, true, false); // no anchor yet: a plain click
    EXPECT_EQ(s.points(), std::vector<int>({2}));
}

TEST(ChartModel, NamedPointsHeadTheirPensAndAreSampledScaled)
{
    CPointMap map;
    // The entry is keyed by address 2, which is index 1 in a block starting at address 1.
    map.set(2,
            {QStringLiteral("Line voltage L1"), CPointInfo::WindowFormat, 0.1, 0.0, QStringLiteral("V"), 1});
    CChartModel model;
    CModbusMsg r = block();
    r.data[1] = 2305;
    r.data[2] = 7;
    ASSERT_EQ(model.addPoints(r, {1, 2}, DisplayFormat::UnsignedDecimal, Protocol::None, false, &map).added,
              2);
    EXPECT_EQ(model.pen(0).label, QStringLiteral("Line voltage L1 (40002)"));
    EXPECT_EQ(model.pen(0).unit, QStringLiteral("V"));
    EXPECT_EQ(model.pen(1).label, QStringLiteral("40003"));
    model.takeSample(T0, r, DisplayFormat::UnsignedDecimal, Protocol::None, &map);
    // 2305 times the entry's 0.1 gives 230.5; the unnamed pen keeps its raw 7.
    EXPECT_DOUBLE_EQ(model.pen(0).samples.newest().value, 230.5);
    EXPECT_DOUBLE_EQ(model.pen(1).samples.newest().value, 7.0);
}
