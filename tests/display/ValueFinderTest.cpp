/*
 * Tests the search for a number in the registers of the last poll, across the formats the window
 * can show, and the dialog that checks its fields and lists the results. block builds a successful
 * holding-register reply whose data may run past the block, so tests can prove a search stops at
 * its end. listed flattens matches to "label format text" strings so a whole result list compares
 * in one expectation. CFindValueDlg::search takes the poll, a hex-label flag and a message to
 * fill, then exposes lines, summary and matches, with an optional point map for named, scaled
 * points.
 */
#include "display/ValueFinder.h"

#include "display/FindValueDlg.h"
#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "scan/PointMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A register block from 40001 (or `address`) holding `words`; `beyond` lies in the record past the
// block's end, where no search may look.
CModbusMsg block(std::vector<quint16> words, quint16 address = 1, std::vector<quint16> beyond = {})
{
    CModbusMsg r;
    r.functionCode = PointType::HoldingRegister;
    r.address = address;
    // Quantity counts only words, so the beyond entries sit in data but past the range a search
    // may read.
    r.quantity = static_cast<quint16>(words.size());
    r.completionCode = Completion::Success;
    // One index for both loops, so the beyond words follow the block's last word directly.
    size_t k = 0;
    for (quint16 w : words)
        r.data[k++] = w;
    for (quint16 w : beyond)
        r.data[k++] = w;
    return r;
}

// "label format text" per match, for whole-list comparisons.
std::vector<std::string> listed(const QList<CValueFinder::Match>& matches)
{
    std::vector<std::string> out;
    for (const CValueFinder::Match& m : matches)
        out.push_back(
            QStringLiteral("%1 %2 %3").arg(m.label).arg(m.displayFormat).arg(m.valueText).toStdString());
    return out;
}

struct FindCase
{
    const char* name;
    CModbusMsg block;
    double value;
    double tolerance;
    std::vector<std::string> expected; // "label format text"
};

} // namespace

// 230.5 is 0x43668000 as a single float; 100000 is 0x000186A0.
TEST(ValueFinder, FindsEveryPlaceInEveryFormat)
{
    // The number after each label is the match's display format: 4 and 3 for a float with the high
    // or low register first, 9 and 8 for 32-bit integers, 2 for unsigned and 7 for signed 16-bit.
    // A value may start at any register, not only at the window's even pairs. 0xFFFE is 65534
    // unsigned, so -2 matches only format 7. 230.5 lies 0.1 from 230.4, inside tolerance 0.15 but
    // outside 0.05. With address 101, the second word's label is 40000 + 101 + 1 = 40102.
    const std::vector<FindCase> cases = {
        {"float, high register first", block({0, 0, 0x4366, 0x8000}), 230.5, 0, {"40003: 4 230.5000"}},
        {"float, low register first", block({0, 0, 0x8000, 0x4366}), 230.5, 0, {"40003: 3 230.5000"}},
        {"float starting between a window's pairs",
         block({0, 0x4366, 0x8000, 0}),
         230.5,
         0,
         {"40002: 4 230.5000"}},
        {"32-bit integer across the pair boundary",
         block({0, 0x0001, 0x86A0, 0}),
         100000,
         0,
         {"40002: 9 <    100000>"}},
        {"32-bit integer, low register first",
         block({0, 0x86A0, 0x0001, 0}),
         100000,
         0,
         {"40002: 8 <    100000>"}},
        {"half a value in the last register is not read past the block",
         block({0, 0, 0, 0x0001}, 1, {0x86A0}),
         100000,
         0,
         {}},
        {"a value that appears twice", block({7, 1, 1, 7}), 7, 0, {"40001: 2 <00007>", "40004: 2 <00007>"}},
        {"a negative 16-bit value is signed only", block({0, 0xFFFE}), -2, 0, {"40002: 7 <   -2>"}},
        {"a float near the value, inside the tolerance",
         block({0x4366, 0x8000}),
         230.4,
         0.15,
         {"40001: 4 230.5000"}},
        {"a float near the value, outside it", block({0x4366, 0x8000}), 230.4, 0.05, {}},
        {"an exact search finds the single float nearest to a decimal",
         block({0x4366, 0x6666}),
         230.4,
         0,
         {"40001: 4 230.4000"}},
        {"the block's address moves the labels", block({5, 42}, 101), 42, 0, {"40102: 2 <00042>"}},
    };
    // Tolerance 0 asks for an exact match, and false asks for decimal labels; the double test
    // passes true and gets hex labels.
    for (const FindCase& c : cases)
        EXPECT_EQ(listed(CValueFinder::find(c.block, c.value, c.tolerance, false)), c.expected) << c.name;
}

TEST(ValueFinder, DoubleInBothOrdersAndHexLabels)
{
    // 230.5 as a double is 0x406CD00000000000.
    const auto doubles = listed(CValueFinder::find(block({0x406C, 0xD000, 0, 0, 0}), 230.5, 0, true));
    EXPECT_EQ(doubles, std::vector<std::string>{" 0001H: 6 230.500000"});
    // The reversed double starts after the leading 9, at the second register, and is reported as
    // format 5.
    const auto reversed = listed(CValueFinder::find(block({9, 0, 0, 0xD000, 0x406C}), 230.5, 0, true));
    EXPECT_EQ(reversed, std::vector<std::string>{" 0002H: 5 230.500000"});
}

TEST(ValueFinder, SixtyFourBitIntegersAndSwappedBytes)
{
    struct Case
    {
        const char* name;
        CModbusMsg block;
        double value;
        std::vector<std::string> expected;
    };
    // Formats 20 and 22 are the 64-bit integer read high register first and with each register's
    // bytes swapped; 12 and 13 are the float forms. One line is listed per place even when two
    // formats match there.
    const Case cases[] = {
        // 1234567890123 is 0x0000011F71FB04CB: found as a signed and unsigned 64-bit integer at once.
        {"int64, high register first",
         block({0, 0x0000, 0x011F, 0x71FB, 0x04CB}),
         1234567890123.0,
         {"40002: 20 <       1234567890123>"}},
        {"int64, bytes swapped",
         block({0x0000, 0x1F01, 0xFB71, 0xCB04, 0}),
         1234567890123.0,
         {"40001: 22 <       1234567890123>"}},
        {"negative int64 is signed only",
         block({0xFFFF, 0xFEE0, 0x8E04, 0xFB35}),
         -1234567890123.0,
         {"40001: 20 <      -1234567890123>"}},
        // 230.5 is 0x43668000; BADC swaps the bytes of each register.
        {"float, bytes swapped in each register", block({0, 0x6643, 0x0080}), 230.5, {"40002: 12 230.5000"}},
        {"float, fully little-endian", block({0x0080, 0x6643}), 230.5, {"40001: 13 230.5000"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(CValueFinder::find(c.block, c.value, 0, false)), c.expected) << c.name;
}

TEST(ValueFinder, BitsAndNonsenseFindNothing)
{
    // Coils hold bits, not registers, so nothing is searched.
    CModbusMsg coils = block({1, 1, 1});
    coils.functionCode = PointType::CoilStatus;
    EXPECT_TRUE(CValueFinder::find(coils, 1, 0, false).isEmpty());
    // A negative tolerance finds nothing, even when the value is present exactly.
    EXPECT_TRUE(CValueFinder::find(block({1}), 1, -1, false).isEmpty());

    double v = 0;
    // parseNumber rejects empty text, junk, a second decimal point, nan, inf and a bare hex
    // prefix.
    for (const char* bad : {"", "abc", "1.5.2", "nan", "inf", "0x"})
        EXPECT_FALSE(CValueFinder::parseNumber(QString::fromLatin1(bad), v)) << bad;
    // Surrounding spaces are accepted, and a 0x prefix reads hex.
    ASSERT_TRUE(CValueFinder::parseNumber(QStringLiteral(" -230.5 "), v));
    EXPECT_EQ(v, -230.5);
    ASSERT_TRUE(CValueFinder::parseNumber(QStringLiteral("0x1F"), v));
    EXPECT_EQ(v, 31.0);
}

TEST(FindValueDlg, ChecksItsFieldsAndTheLastPoll)
{
    struct Case
    {
        const char* value;
        const char* tolerance;
        int completion;
        const char* message;
    };
    // The comma case shows a decimal comma is refused. The last case has good fields but a poll
    // whose completion is not Success. Messages are compared by prefix only.
    const Case cases[] = {
        {"", "0", Completion::Success, "Enter the value to find as a number."},
        {"230,5", "0", Completion::Success, "Enter the value to find as a number."},
        {"230.5", "-1", Completion::Success, "Enter the tolerance as a number of 0 or more."},
        {"230.5", "x", Completion::Success, "Enter the tolerance as a number of 0 or more."},
        {"230.5", "0", Completion::Uninitialized, "There is no good poll to search"},
    };
    for (const Case& c : cases) {
        CFindValueDlg dlg;
        dlg.valueText = QString::fromLatin1(c.value);
        dlg.toleranceText = QString::fromLatin1(c.tolerance);
        CModbusMsg poll = block({0x4366, 0x8000});
        poll.completionCode = c.completion;
        QString message;
        // Every case must fail with a message, whichever check catches it.
        EXPECT_FALSE(dlg.search(poll, false, message)) << c.value << " " << c.tolerance;
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.message))) << message.toStdString();
    }
}

TEST(FindValueDlg, ListsResultsAndMarksThoseBetweenPairs)
{
    CFindValueDlg dlg;
    dlg.valueText = QStringLiteral("230.5");
    // An empty tolerance is taken as 0.
    dlg.toleranceText = QString(); // empty: exactly
    QString message;
    ASSERT_TRUE(dlg.search(block({0x4366, 0x8000, 0x4366, 0x8000, 0}), false, message))
        << message.toStdString();
    // At 40001 and 40003 on the window's pairs, and the middle two registers read low register first.
    EXPECT_EQ(
        dlg.lines(),
        (QStringList{
            QStringLiteral("40001:  Floating Point (MSRF)  230.5000"),
            QStringLiteral("40002:  Floating Point (LSRF)  230.5000  (starts between the window's pairs)"),
            QStringLiteral("40003:  Floating Point (MSRF)  230.5000")}));
    // The summary counts every listed place, the between-pairs one included.
    EXPECT_EQ(dlg.summary(), QStringLiteral("Found in 3 places."));

    // The float starts at the second register, off the window's pairs, so even a
    // high-register-first match carries the note.
    ASSERT_TRUE(dlg.search(block({0, 0x4366, 0x8000}), false, message));
    EXPECT_EQ(dlg.lines(),
              QStringList{QStringLiteral(
                  "40002:  Floating Point (MSRF)  230.5000  (starts between the window's pairs)")});

    // Only the value changes; the tolerance stays empty. A search that finds nothing still returns
    // true, with no lines.
    dlg.valueText = QStringLiteral("17");
    ASSERT_TRUE(dlg.search(block({0, 1}), false, message));
    EXPECT_TRUE(dlg.lines().isEmpty());
    EXPECT_EQ(dlg.summary(), QStringLiteral("The value is nowhere in the last poll."));
}

namespace {

TEST(FindValueDlg, NamedPointsAreNamedAndFoundByTheirScaledValue)
{
    CPointMap map;
    // Register 1 has scale 0.1, so the raw 2305 reads 230.5 V and is found by that scaled value,
    // listed under the point's name instead of a format.
    map.set(1,
            {QStringLiteral("Line voltage L1"), CPointInfo::WindowFormat, 0.1, 0.0, QStringLiteral("V"), -1});
    // A named point with scale 1.0 still has its float match listed with format and between-pairs
    // note, after its name.
    map.set(2, {QStringLiteral("Spare"), CPointInfo::WindowFormat, 1.0, 0.0, QString(), -1});
    CFindValueDlg dlg;
    dlg.valueText = QStringLiteral("230.5");
    dlg.toleranceText = QString();
    QString message;
    // The map and the window's display format are passed along with the poll.
    ASSERT_TRUE(
        dlg.search(block({2305, 0x4366, 0x8000}), false, message, &map, DisplayFormat::UnsignedDecimal))
        << message.toStdString();
    EXPECT_EQ(
        dlg.lines(),
        (QStringList{QStringLiteral("40001: Line voltage L1  scaled  230.5 V"),
                     QStringLiteral("40002: Spare  Floating Point (MSRF)  230.5000  (starts between the "
                                    "window's pairs)")}));
    // matches() flags the hit that came through a point's scale.
    EXPECT_TRUE(dlg.matches()[0].scaled);
}

} // namespace
