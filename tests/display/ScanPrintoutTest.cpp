/*
 * Checks the page that CScanPrintout lays out from a document: header texts at character-grid
 * points, the counter frame, the rule, the date and the register listing in columns. The fixture
 * fixes 10 × 20 pixel characters and a fixed date, so every expected point is a multiple of the
 * character size. Each test first defines the scan through DocumentSetup, and may record an
 * answer, before page() builds the printout.
 */
#include "display/ScanPrintout.h"

#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ScanPrintoutTest : public ::testing::Test
{
protected:
    // A page of 100 × 60 characters of 10 × 20 pixels.
    CScanPrintout::Metrics metrics{10, 20, 1000, 1200};
    CDocumentHost host;
    CQuorvel64Doc doc{host};

    // rows is the number of register rows in each column, and 0 makes the printout work out how
    // many rows fit on the page.
    CScanPrintout page(int rows = 9) const { return CScanPrintout(doc, rows, metrics, QDate(2024, 5, 6)); }
    // Returns the first text that starts with prefix, or null, so a test can look for a field
    // without knowing its index.
    static const CScanPrintout::Text* find(const CScanPrintout& p, const QString& prefix)
    {
        const auto& t = p.texts();
        const auto it =
            std::find_if(t.begin(), t.end(), [&](const auto& x) { return x.text.startsWith(prefix); });
        return it == t.end() ? nullptr : &*it;
    }
};

TEST_F(ScanPrintoutTest, HeaderTextsAndTheirPlaces)
{
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.slave = 17;
        d.functionCode = PointType::InputRegister;
        d.address = 100;
        d.quantity = 20;
    });
    DocumentSetup::answer(doc, Completion::Timeout);
    const CScanPrintout p = page();
    struct Row
    {
        QString text;
        QPoint at;
    };
    const Row rows[] = {
        {QStringLiteral("Device Id: 17"), {260, 40}},
        {QStringLiteral("Address: 0100"), {20, 80}},
        {QStringLiteral("Length: 20"), {20, 100}},
        {QStringLiteral("MODBUS Point Type"), {260, 80}},
        {QStringLiteral("04: INPUT REGISTER"), {260, 100}},
        {QStringLiteral("Number of Polls: 0"), {470, 40}},
        {QStringLiteral("Valid Slave Responses: 0"), {470, 60}},
        {QStringLiteral("** MODBUS Message TIME-OUT **"), {20, 140}},
    };
    ASSERT_GE(p.texts().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(p.texts()[i].text, rows[i].text);
        EXPECT_EQ(p.texts()[i].topLeft, rows[i].at) << rows[i].text.toStdString();
    }
    // The frame lies 2 pixels outside the counter texts: its corner 468,38 is up and to the left
    // of Number of Polls at 470,40.
    EXPECT_EQ(p.counterFrame(), QRect(QPoint(468, 38), QPoint(772, 82)));
    // The rule runs from the 2-character margin to 980, 2 characters short of the 1000-pixel edge,
    // on character row 8.
    EXPECT_EQ(p.rule(), QLine(20, 160, 980, 160));
    EXPECT_EQ(p.date(), QStringLiteral("Monday  06'th May  2024"));
}

TEST_F(ScanPrintoutTest, AddressFieldShowsItsBlanksAsZeros)
{
    // The address is zero-padded to four digits, and 65535 already has five digits, so it keeps
    // them.
    const std::pair<quint16, const char*> cases[] = {
        {100, "Address: 0100"}, {0, "Address: 0000"}, {1, "Address: 0001"}, {65535, "Address: 65535"}};
    for (const auto& [address, text] : cases) {
        DocumentSetup::define(doc, [a = address](CModbusMsg& d) { d.address = a; });
        EXPECT_NE(find(page(), QString::fromLatin1(text)), nullptr) << text;
    }
}

TEST_F(ScanPrintoutTest, TwentyRegistersInColumnsOfNineNineAndTwo)
{
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.functionCode = PointType::HoldingRegister;
        d.address = 100;
        d.quantity = 20;
    });
    const CScanPrintout p = page(9);
    // The 20 register texts come last, so their start is found by counting back from the end.
    const std::size_t header = p.texts().size() - 20;
    for (int i = 0; i < 20; ++i) {
        const CScanPrintout::Text& t = p.texts()[header + i];
        EXPECT_TRUE(t.text.startsWith(QStringLiteral("40%1:").arg(100 + i))) << t.text.toStdString();
        // 2 cw margin, 18 cw per register column, one ch per row from 9 ch down.
        EXPECT_EQ(t.topLeft, QPoint(20 + (i / 9) * 180, 180 + (i % 9) * 20)) << i;
    }
}

TEST_F(ScanPrintoutTest, CoilColumnsAreTwelveCharactersWide)
{
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.functionCode = PointType::CoilStatus;
        d.address = 1;
        d.quantity = 5;
    });
    const CScanPrintout p = page(2);
    const std::size_t header = p.texts().size() - 5;
    EXPECT_EQ(p.texts()[header + 0].text, QStringLiteral("00001:") + p.texts()[header].text.mid(6));
    // With page(2) there are two rows per column, so entry 2 opens the second column 12 characters
    // (120 px) to the right and entry 4 opens the third.
    EXPECT_EQ(p.texts()[header + 2].topLeft, QPoint(20 + 120, 180));
    EXPECT_EQ(p.texts()[header + 4].topLeft, QPoint(20 + 240, 180));
}

TEST_F(ScanPrintoutTest, AViewThatNeverDrewGivesTheRowsThatFitOnThePage)
{
    DocumentSetup::define(doc, [](CModbusMsg& d) { d.quantity = 200; });
    // (1200 − 11 × 20) ÷ 20 rows: from below the rule to above the date.
    EXPECT_EQ(page(0).rows(), 49);
}

TEST(ScanPrintoutDate, EnglishNamesWithTwoDigitDays)
{
    // The day is zero-padded to two digits and takes 'th whatever its value, as 25'th and 01'th
    // show.
    EXPECT_EQ(CScanPrintout::dateText(QDate(2024, 12, 25)),
              QStringLiteral("Wednesday  25'th December  2024"));
    EXPECT_EQ(CScanPrintout::dateText(QDate(2023, 1, 1)), QStringLiteral("Sunday  01'th January  2023"));
}

} // namespace
