/*
 * Tests the register map CSV that names, formats and scales the points of a window's block, and
 * how those names reach the displayed lines. CRegisterMapCsv::parse reads labels written in the
 * block's address style into point numbers, so 40011 becomes point 11. A parse either succeeds
 * with the whole map or fails with an empty map and errors numbered by line. CPointText turns a
 * reply record plus a map into label, name, value and unit lines. CDisplayCommands imports and
 * exports through file names queued on a ScriptedPrompter, and refuses an import without changing
 * the document's map.
 */
#include "display/RegisterMapCsv.h"

#include "display/DisplayCommands.h"
#include "link/DisplayFormats.h"
#include "link/ModbusMsg.h"
#include "link/ValueFormat.h"
#include "scan/DocumentHost.h"
#include "scan/PointMap.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "support/ScriptedPrompter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holding registers 40001 … 40020, as the window labels them in decimal.
const CRegisterMapCsv::Block kBlock{3, 1, 20, ValueFormat::ReferenceAddresses};

QByteArray csv(const char* body)
{
    return QByteArray("address,name,format,factor,offset,unit,decimals\r\n") + body;
}

// Joining the errors with '|' lets one string compare every error at once, in order.
std::string errors(const CRegisterMapCsv::Result& r)
{
    return r.errors.join(QLatin1Char('|')).toStdString();
}

TEST(RegisterMapCsv, ReadsNamesFormatsScalesAndUnits)
{
    // Empty fields take defaults: the window format, a factor of 1 and any number of decimals. A
    // row holding only an address adds no entry. "0000DH:" is point 13, written as a hexadecimal
    // label.
    const auto r = CRegisterMapCsv::parse(csv("40011,Line voltage L1,,0.1,0,V,1\r\n"
                                              "40012,\"Temperature, \"\"inlet\"\"\",integer,0.5,-40,\xC2\xB0"
                                              "C,\r\n"
                                              "0000DH:,Flow,float-msrf,,,m\xC2\xB3/h,2\r\n"
                                              "40020,,,,,,\r\n"), // a plain row: no entry
                                          kBlock);
    ASSERT_TRUE(r.ok) << errors(r);
    EXPECT_EQ(r.map.size(), 3u);
    const CPointInfo* volts = r.map.find(11);
    ASSERT_NE(volts, nullptr);
    EXPECT_EQ(volts->name, QStringLiteral("Line voltage L1"));
    EXPECT_EQ(volts->format, CPointInfo::WindowFormat);
    EXPECT_DOUBLE_EQ(volts->factor, 0.1);
    EXPECT_EQ(volts->unit, QStringLiteral("V"));
    EXPECT_EQ(volts->decimals, 1);
    const CPointInfo* temperature = r.map.find(12);
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->name, QStringLiteral("Temperature, \"inlet\""));
    EXPECT_EQ(temperature->format, int(DisplayFormat::Integer));
    EXPECT_DOUBLE_EQ(temperature->offset, -40.0);
    EXPECT_EQ(temperature->unit, QString::fromUtf8("\xC2\xB0"
                                                   "C"));
    EXPECT_EQ(temperature->decimals, CPointInfo::AnyDecimals);
    const CPointInfo* flow = r.map.find(13); // a hexadecimal label names the same points
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->format, int(DisplayFormat::FloatMsrf));
    EXPECT_DOUBLE_EQ(flow->factor, 1.0);
    EXPECT_EQ(r.map.find(20), nullptr);
}

TEST(RegisterMapCsv, ExportReadsBackToTheSameMap)
{
    CPointMap map;
    // The entries cover quotes and a comma in a name, a tiny factor with a large offset, and
    // blanks kept at both ends. They must survive the round trip, even though unquoted blanks
    // around fields are trimmed on reading.
    map.set(2, {QStringLiteral("Pump \"A\", stage 1"), CPointInfo::WindowFormat, 1.0, 0.0, QString(), -1});
    map.set(
        5, {QStringLiteral("Energy"), DisplayFormat::UnsignedLongMsrf, 0.001, 0.0, QStringLiteral("kWh"), 3});
    map.set(9, {QString(), CPointInfo::WindowFormat, 2.5e-7, 1e9, QString::fromUtf8("\xCE\xA9"), -1});
    map.set(11,
            {QStringLiteral(" indented "), CPointInfo::WindowFormat, -1.0, 0.0, QStringLiteral(" m "), 0});
    map.set(10, {QStringLiteral("line\nbreak?"), -1, 1, 0, {}, -1}); // refused on reading: not exported
    map.set(10, {});
    // Every way a window labels its points: 40001-style, hexadecimal, and from 0 as the protocol counts.
    for (const int style :
         {int(ValueFormat::ReferenceAddresses), int(ValueFormat::HexAddresses),
          int(ValueFormat::ProtocolAddresses), ValueFormat::ProtocolAddresses | ValueFormat::HexAddresses}) {
        SCOPED_TRACE(style);
        CRegisterMapCsv::Block block = kBlock;
        block.addressStyle = style;
        // Every point from 1 to 20 is listed, so the output is the header plus 20 rows, 21 CRLF in
        // all.
        QList<qint64> addresses;
        for (qint64 a = block.first(); a <= block.last(); ++a)
            addresses.append(a);
        const QByteArray text = CRegisterMapCsv::write(map, block, addresses);
        EXPECT_TRUE(text.startsWith("address,name,format,factor,offset,unit,decimals\r\n"));
        EXPECT_EQ(text.count("\r\n"), 21);
        const auto back = CRegisterMapCsv::parse(text, block);
        ASSERT_TRUE(back.ok) << errors(back);
        // Parsing in the same style must give back the same map, so each style's labels are read
        // as they are written.
        EXPECT_EQ(back.map, map) << text.toStdString();
    }
}

TEST(RegisterMapCsv, BadRowsAreReportedByLineAndNothingIsApplied)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        const char* expected; // every error, joined by '|'
    };
    const std::vector<Case> cases = {
        {"missing columns", csv("40001,A,,1,0,V,\r\n40002,B,,1\r\n"),
         "line 3: 4 fields where the header has 7"},
        {"address out of the block", csv("40001,A,,,,,\r\n40021,B,,,,,\r\n"),
         "line 3: address 40021 is outside the window's block, 40001 to 40020"},
        {"address of another point type", csv("30005,B,,,,,\r\n"),
         "line 2: \"30005\" is no address of this window (write it as the window labels it, as 40001)"},
        {"non-number factor", csv("40001,A,,abc,,,\r\n40002,B,,1e3,x,,\r\n"),
         "line 2: factor \"abc\" is not a number|line 3: offset \"x\" is not a number"},
        {"quote left open", csv("40001,A,,,,,\r\n40002,\"B,,,,,\r\n40003,C,,,,,\r\n"),
         "line 3: a quoted field is not closed"},
        {"unknown format", csv("40001,A,quad,,,,\r\n"), "line 2: unknown format \"quad\""},
        {"address twice", csv("40001,A,,,,,\r\n\r\n40001,B,,,,,\r\n"),
         "line 4: address 40001 is named twice"},
        {"decimals", csv("40001,A,,,,,11\r\n"), "line 2: decimals \"11\" is not a whole number from 0 to 10"},
        {"infinite factor", csv("40001,A,,inf,,,\r\n"), "line 2: factor \"inf\" is not a number"},
        {"unknown column", QByteArray("address,name,colour\n40001,A,red\n"),
         "line 1: unknown column \"colour\" (the columns are "
         "address,name,format,factor,offset,unit,decimals)"},
        {"no address column", QByteArray("name,unit\nA,V\n"),
         "line 1: the header has no address column (the columns are "
         "address,name,format,factor,offset,unit,decimals)"},
        {"a line break in a name", csv("40001,\"two\nlines\",,,,,\r\n"),
         "line 2: a name or unit holds a line break or another control character"},
        {"line numbers count the lines of quoted fields",
         csv("40001,\"two\nlines\",,,,,\r\n40002,A,,?,,,\r\n"),
         "line 2: a name or unit holds a line break or another control character|"
         "line 4: factor \"?\" is not a number"},
        {"not UTF-8", csv("40001,\xFF\xFE,,,,,\r\n"), "the file is not UTF-8 text"},
        {"empty", QByteArray(),
         "the file is empty: a register map starts with the header "
         "address,name,format,factor,offset,unit,decimals"},
    };
    for (const Case& c : cases) {
        const auto r = CRegisterMapCsv::parse(c.text, kBlock);
        EXPECT_FALSE(r.ok) << c.what;
        // A failed parse returns an empty map even when earlier rows were good, so no part of a
        // bad file applies.
        EXPECT_TRUE(r.map.isEmpty()) << c.what;
        EXPECT_EQ(errors(r), c.expected) << c.what;
    }
}

TEST(RegisterMapCsv, HeaderColumnsInAnyOrderAndSpreadsheetHabits)
{
    // A byte order mark, LF line ends, columns left out or reordered, blanks around fields.
    const auto r = CRegisterMapCsv::parse(QByteArray("\xEF\xBB\xBFunit, Address ,name\n"
                                                     " V , 40003 , Phase A \n\n"),
                                          kBlock);
    ASSERT_TRUE(r.ok) << errors(r);
    ASSERT_NE(r.map.find(3), nullptr);
    EXPECT_EQ(r.map.find(3)->name, QStringLiteral("Phase A"));
    EXPECT_EQ(r.map.find(3)->unit, QStringLiteral("V"));
}

TEST(RegisterMapCsv, LargeFilesAndEndlessRowsAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray row("40001,A,,,,,\r\n");
    file.write(csv(""));
    // Writes chunks of 4096 rows until the file passes 10 MiB. readFile then refuses it with a
    // single "too large" error.
    while (file.size() < 10 * 1024 * 1024)
        file.write(row.repeated(4096));
    file.close();
    const auto big = CRegisterMapCsv::readFile(path, kBlock);
    EXPECT_FALSE(big.ok);
    ASSERT_EQ(big.errors.size(), 1);
    EXPECT_TRUE(big.errors[0].contains(QStringLiteral("too large"))) << errors(big);

    // Under the size bound, more rows than any block has points.
    const auto many = CRegisterMapCsv::parse(csv("") + QByteArray("\n").repeated(3000), kBlock);
    EXPECT_FALSE(many.ok);
    EXPECT_EQ(errors(many), "line 2002: more than 2000 rows");
}

// A block of holding registers 40010 … 40016 with data 2305, 4999, then a float over 40013/40014.
class PointTextTest : public ::testing::Test
{
protected:
    PointTextTest()
    {
        record.functionCode = 3;
        // Address 10 and quantity 7 cover 40010 to 40016. 65535 at 40012 reads as -1 under the
        // Integer format.
        record.address = 10;
        record.quantity = 7;
        record.completionCode = 0;
        const quint16 words[] = {2305, 5001, 65535, 0x4148, 0x0000, 7, 8};
        std::copy(std::begin(words), std::end(words), record.data.begin());
    }
    QString line(int i, bool raw = false, bool hex = false) const
    {
        // A fresh CPointText is built on every call, so each map.set is seen by the next line.
        return CPointText(record, DisplayFormat::UnsignedDecimal, Protocol::None, hex, map, raw).line(i);
    }
    CModbusMsg record;
    CPointMap map;
};

TEST_F(PointTextTest, NamedPointsReadLabelNameValueAndUnit)
{
    EXPECT_EQ(line(0), QStringLiteral("40010: <02305>")); // without a map, as ever
    map.set(10,
            {QStringLiteral("Line voltage L1"), CPointInfo::WindowFormat, 0.1, 0.0, QStringLiteral("V"), -1});
    map.set(11, {QStringLiteral("Frequency"), CPointInfo::WindowFormat, 0.01, 0.0, QStringLiteral("Hz"), 2});
    map.set(12, {QStringLiteral("Temp"), DisplayFormat::Integer, 1.0, 0.0,
                 QString::fromUtf8("\xC2\xB0"
                                   "C"),
                 -1});
    map.set(13, {QStringLiteral("Flow"), DisplayFormat::FloatMsrf, 1.0, 0.0, QString(), -1});
    // Names are padded to one width so the values line up. 2305 × 0.1 = 230.5, 5001 × 0.01 = 50.01
    // with 2 decimals, and the unit follows the value.
    EXPECT_EQ(line(0), QStringLiteral("40010 Line voltage L1  230.5 V"));
    EXPECT_EQ(line(1), QStringLiteral("40011 Frequency        50.01 Hz"));
    EXPECT_EQ(line(2), QString::fromUtf8("40012 Temp             -1 \xC2\xB0"
                                         "C"));
    // A format of its own starts at the point, an odd one of the block, and covers the next register.
    EXPECT_EQ(line(3), QStringLiteral("40013 Flow             12.5000"));
    // 40014 is the second register of the float, so it shows its label only.
    EXPECT_EQ(line(4), QStringLiteral("40014:"));
    EXPECT_EQ(line(5), QStringLiteral("40015: <00007>"));
    // Raw values: the register as read, without the scaled unit.
    EXPECT_EQ(line(0, true), QStringLiteral("40010 Line voltage L1  02305"));
    EXPECT_EQ(line(2, true), QString::fromUtf8("40012 Temp             -1 \xC2\xB0"
                                               "C"));
    EXPECT_EQ(line(0, false, true), QStringLiteral("000AH Line voltage L1  230.5 V"));

    const CPointText texts(record, DisplayFormat::UnsignedDecimal, Protocol::None, false, map);
    // value is scaled and rawValue is not. A point covered by another's format has no value, and
    // the title puts the name before the label when there is one.
    EXPECT_DOUBLE_EQ(*texts.value(0), 230.5);
    EXPECT_DOUBLE_EQ(*texts.rawValue(0), 2305.0);
    EXPECT_FALSE(texts.value(4).has_value());
    EXPECT_EQ(texts.title(0), QStringLiteral("Line voltage L1 (40010)"));
    EXPECT_EQ(texts.title(5), QStringLiteral("40015"));
}

TEST_F(PointTextTest, AFormatOfItsOwnThatRunsPastTheBlockShowsNoValue)
{
    // A double needs more registers than remain after 40016, the last point of the block, so only
    // the label and the name are shown.
    map.set(16, {QStringLiteral("Last"), DisplayFormat::DoubleMsrf, 1.0, 0.0, QString(), -1});
    EXPECT_EQ(line(6), QStringLiteral("40016 Last"));
}

class RegisterMapCommandsTest : public ::testing::Test
{
protected:
    RegisterMapCommandsTest()
    {
        // This definition gives 20 holding registers from 1, the same block as kBlock.
        DocumentSetup::define(doc, [](CModbusMsg& d) {
            d.functionCode = 3;
            d.address = 1;
            d.quantity = 20;
        });
    }
    QString write(const QByteArray& text)
    {
        // A numbered name per call gives each import its own file.
        const QString path = dir.filePath(QStringLiteral("map%1.csv").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
    CDocumentHost host;
    CQuorvel64Doc doc{host};
    ScriptedPrompter prompter;
    CDisplayCommands commands{prompter};
};

TEST_F(RegisterMapCommandsTest, ImportAppliesAWholeMapOrNothing)
{
    // The prompter answers each file dialog with the next queued path.
    prompter.files.push_back(write(csv("40002,Speed,,0.1,,rpm,\r\n")));
    ASSERT_TRUE(commands.importRegisterMap(doc));
    EXPECT_TRUE(doc.isModified());
    ASSERT_NE(doc.pointMap().find(2), nullptr);

    const CPointMap before = doc.pointMap();
    prompter.files.push_back(write(csv("40003,Good,,,,,\r\n40004,Bad,,x,,,\r\n")));
    EXPECT_FALSE(commands.importRegisterMap(doc));
    EXPECT_EQ(doc.pointMap(), before);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("line 3: factor \"x\" is not a number")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("not applied")));

    // An empty path stands for a cancelled dialog: no change and no success.
    prompter.files.push_back(QString()); // cancelled
    EXPECT_FALSE(commands.importRegisterMap(doc));
    EXPECT_EQ(doc.pointMap(), before);
}

TEST_F(RegisterMapCommandsTest, ExportWritesARowPerShownPoint)
{
    CPointMap map;
    map.set(2, {QStringLiteral("Speed"), DisplayFormat::FloatMsrf, 0.1, 0.0, QStringLiteral("rpm"), -1});
    doc.setPointMap(map);
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    prompter.files.push_back(path);
    ASSERT_TRUE(commands.exportRegisterMap(doc));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // 40003 is inside the float of 40002 and shows no value: no row.
    EXPECT_TRUE(
        text.startsWith(csv("40001,,,1,0,,\r\n40002,Speed,float-abcd,0.1,0,rpm,\r\n40004,,,1,0,,\r\n")))
        << text.toStdString();
    // The header plus 19 rows, since 40003 has no row.
    EXPECT_EQ(text.count("\r\n"), 1 + 19);
    const auto back = CRegisterMapCsv::readFile(path, {3, 1, 20, ValueFormat::ReferenceAddresses});
    ASSERT_TRUE(back.ok) << errors(back);
    // Reading the rows back restores only the named entry, because the default rows add nothing.
    EXPECT_EQ(back.map, map);
}

} // namespace
