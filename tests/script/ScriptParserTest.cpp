/*
 * Checks how CScriptParser::parseLine turns one comma-separated script line into a CScriptEntry,
 * and how the entry's text helpers render it again. The first field is the description, then node,
 * function, address or sub-function, and quantity. After those come data fields, whose number the
 * quantity sets, and a final control field. Each test is a table of lines, checked against what
 * the entry ends up holding, with exact parse-error messages and the number conversions of
 * CScriptParser behind them.
 */
#include "script/ScriptParser.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

namespace {

using Kind = CScriptEntry::ControlKind;

// A fresh entry on each call, so nothing carries over from an earlier line. The bool from
// parseLine is dropped; the tests judge success by an empty parseError instead.
CScriptEntry parse(const QByteArray& line)
{
    CScriptEntry entry;
    CScriptParser::parseLine(line, entry);
    return entry;
}

// One expected entry. address is what the request carries (low 16 bits), addressValue the full
// number parsed. command and expected hold the data fields as written, split by whether the
// function sends them or expects them back.
struct EntryCase
{
    const char* line;
    int node;
    int function;
    int subFunction;
    int address;
    int addressValue;
    int quantity;
    Kind kind;
    int tolerance;
    QStringList command;
    QStringList expected;
};

TEST(ScriptParser, FieldsByFunction)
{
    // Data fields go to commandData for functions 5, 6, 15 and 16 and for loopback 0. They go to
    // expectedData for reads and for loopback 1. Loopback 10 stores none. Function 67 leaves
    // addressValue at 0 while address keeps its start.
    const EntryCase cases[] = {
        {"Read setpoints,5,3,101,4,x00C80064,x01F40190,",
         5,
         3,
         0,
         101,
         101,
         4,
         Kind::Normal,
         0,
         {},
         {"x00C80064", "x01F40190"}},
        {"Read with tolerance,5,3,101,2,x00C80064,%5",
         5,
         3,
         0,
         101,
         101,
         2,
         Kind::Normal,
         5,
         {},
         {"x00C80064"}},
        {"Start pump,5,5,17,,1,", 5, 5, 0, 17, 17, 0, Kind::Normal, 0, {"1"}, {}},
        {"Set speed,5,6,120,,1500,", 5, 6, 0, 120, 120, 0, Kind::Normal, 0, {"1500"}, {}},
        {"Preset two,5,16,120,2,x000A0005,", 5, 16, 0, 120, 120, 2, Kind::Normal, 0, {"x000A0005"}, {}},
        {"Bad register,5,3,9999,1,,2", 5, 3, 0, 9999, 9999, 1, Kind::Exception2, 0, {}, {}},
        {"Loopback,5,8,0,,0x55AA,", 5, 8, 0, 0, 0, 0, Kind::Normal, 0, {"0x55AA"}, {}},
        {"Loopback 10,5,8,10,,7,", 5, 8, 10, 0, 0, 0, Kind::Normal, 0, {}, {}},
        {"Loopback 1,5,8,1,,7,", 5, 8, 1, 0, 0, 0, Kind::Normal, 0, {}, {"7"}},
        {"Broadcast,0,6,120,,0,R", 0, 6, 0, 120, 120, 0, Kind::NoResponse, 0, {"0"}, {}},
        // Field count by quantity: 40 coils take two fields, 3 registers two, 5 bytes of 67 two.
        {"Coils,1,1,1,40,1,2,3,", 1, 1, 0, 1, 1, 40, Kind::Normal, 0, {}, {"1", "2"}},
        {"Regs,1,4,1,3,1,2,3,", 1, 4, 0, 1, 1, 3, Kind::Normal, 0, {}, {"1", "2"}},
        {"Force,1,15,1,33,1,2,3,", 1, 15, 0, 1, 1, 33, Kind::Normal, 0, {"1", "2"}, {}},
        {"Bytes,1,67,7,5,1,2,3,", 1, 67, 0, 7, 0, 5, Kind::Normal, 0, {}, {"1", "2"}},
        {"Status,1,7,,,5,", 1, 7, 0, 0, 0, 0, Kind::Normal, 0, {}, {"5"}},
        {"Id,1,17,1,2,3,", 1, 17, 0, 0, 0, 0, Kind::Normal, 0, {}, {"1", "2", "3"}},
        // Fields asked for beyond those present read as empty and are not stored.
        {"Short,1,3,1,8,x1,", 1, 3, 0, 1, 1, 8, Kind::Normal, 0, {}, {"x1"}},
        // Hexadecimal addresses with or without the 0.
        {"Hex,1,3,0x10,1,,", 1, 3, 0, 16, 16, 1, Kind::Normal, 0, {}, {}},
        {"Hex,1,3,x1F,1,,", 1, 3, 0, 31, 31, 1, Kind::Normal, 0, {}, {}},
        // The full address value is kept, the request gets its low 16 bits.
        {"Big,1,3,70000,1,,", 1, 3, 0, 70000 & 0xFFFF, 70000, 1, Kind::Normal, 0, {}, {}},
        // Control codes: only the first character counts.
        {"a,1,3,1,1,,r", 1, 3, 0, 1, 1, 1, Kind::NoResponse, 0, {}, {}},
        {"a,1,3,1,1,,Check", 1, 3, 0, 1, 1, 1, Kind::BadChecksum, 0, {}, {}},
        {"a,1,3,1,1,,dummy", 1, 3, 0, 1, 1, 1, Kind::QuantityOnly, 0, {}, {}},
        {"a,1,3,1,1,,1", 1, 3, 0, 1, 1, 1, Kind::Exception1, 0, {}, {}},
        {"a,1,3,1,1,,3", 1, 3, 0, 1, 1, 1, Kind::Exception3, 0, {}, {}},
        {"a,1,3,1,1,,4", 1, 3, 0, 1, 1, 1, Kind::Exception4, 0, {}, {}},
        {"a,1,3,1,1,,6", 1, 3, 0, 1, 1, 1, Kind::Exception6, 0, {}, {}},
        {"a,1,3,1,1,,5", 1, 3, 0, 1, 1, 1, Kind::Normal, 0, {}, {}},
        {"a,1,3,1,1,,%10", 1, 3, 0, 1, 1, 1, Kind::Normal, 10, {}, {}},
        {"a,1,4,1,1,,%10", 1, 4, 0, 1, 1, 1, Kind::Normal, 10, {}, {}},
        // A tolerance only for functions 3 and 4.
        {"a,1,6,1,,7,%10", 1, 6, 0, 1, 1, 0, Kind::Normal, 0, {"7"}, {}},
        // The last field is the control field even when it holds data: the value is lost.
        {"Lost,1,6,1,,7", 1, 6, 0, 1, 1, 0, Kind::Normal, 0, {}, {}},
        // Node -1 is accepted.
        {"Neg,-1,3,1,1,,", -1, 3, 0, 1, 1, 1, Kind::Normal, 0, {}, {}},
        // Leading blanks before numbers.
        {"Blank, 7, 3, 2, 1,,", 7, 3, 0, 2, 2, 1, Kind::Normal, 0, {}, {}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.line);
        const CScriptEntry e = parse(c.line);
        // Checked first, so a failing line shows its parse error before the field mismatches.
        EXPECT_EQ(e.parseError, QString());
        EXPECT_EQ(e.node, c.node);
        EXPECT_EQ(e.functionCode, c.function);
        EXPECT_EQ(e.subFunction, c.subFunction);
        EXPECT_EQ(e.address, c.address);
        EXPECT_EQ(e.addressValue, c.addressValue);
        EXPECT_EQ(e.quantity, c.quantity);
        EXPECT_EQ(e.controlKind, c.kind);
        EXPECT_EQ(e.tolerance, c.tolerance);
        EXPECT_EQ(e.commandData, c.command);
        EXPECT_EQ(e.expectedData, c.expected);
    }
}

// Messages are compared letter for letter, case included. A negative function reports a bad data
// field rather than an unsupported function. A quantity of "x" reads as 0 and so fails the length
// check. Function 67 has its own byte-count message.
TEST(ScriptParser, ParseErrors)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"a,256,3,1,1,,", "Invalid Node Address"},
        {"a,1,10,1,1,,", "Unsupported Function"},
        {"a,1,9,1,1,,", "Unsupported Function"},
        {"a,1,14,1,1,,", "Unsupported Function"},
        {"a,1,18,1,1,,", "Unsupported Function"},
        {"a,1,66,1,1,,", "Unsupported Function"},
        {"a,1,68,1,1,,", "Unsupported Function"},
        {"a,1,-3,1,1,,", "Unexpected Data Field"},
        {"a,1,3,1,0,,", "Invalid data Length, (0)"},
        {"a,1,0,1,,,", "Invalid data Length, (0)"},
        {"a,1,16,1,0,,", "Invalid data Length, (0)"},
        {"a,1,15,1,x,,", "Invalid data Length, (0)"},
        {"a,1,67,1,0,,", "Invalid Number of Bytes, (0)"},
        {"a,1,8,2,,,", "Unsupported Loopback Function"},
        {"a,1,8,11,,,", "Unsupported Loopback Function"},
        {"", "Empty Script Entry"},
        {"   ", "Empty Script Entry"},
        {"no commas at all", "No Fields in Script Entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse(c.line).parseError, QString::fromLatin1(c.error));
    }
    // Every supported function and loopback sub-function parses.
    for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 67})
        EXPECT_EQ(parse(QByteArray("a,1,") + QByteArray::number(f) + ",1,1,,").parseError, QString()) << f;
    // Only these loopback sub-functions are accepted; 2 and 11 fail in the table above.
    for (int s : {0, 1, 4, 10, 12, 13, 14, 18})
        EXPECT_EQ(parse(QByteArray("a,1,8,") + QByteArray::number(s) + ",,,").parseError, QString()) << s;
}

// One entry is parsed into again and again. Functions 7 and 17 take no address, so addressValue
// keeps 42 from the first line while the description still changes. Function 6 has an address and
// overwrites it with 9.
TEST(ScriptParser, AddressValueIsKeptByFunctionsWithoutAddress)
{
    CScriptEntry entry;
    ASSERT_TRUE(CScriptParser::parseLine("a,1,3,42,1,,", entry));
    ASSERT_TRUE(CScriptParser::parseLine("b,1,7,,,,", entry));
    EXPECT_EQ(entry.addressValue, 42);
    EXPECT_EQ(entry.description, QStringLiteral("b"));
    ASSERT_TRUE(CScriptParser::parseLine("c,1,17,,,,", entry));
    EXPECT_EQ(entry.addressValue, 42);
    ASSERT_TRUE(CScriptParser::parseLine("d,1,6,9,,1,", entry));
    EXPECT_EQ(entry.addressValue, 9);
}

TEST(ScriptParser, LongFieldsAreCutAtOneHundredCharacters)
{
    // 100 characters of description, then the 101st stands for the comma: "5" becomes the node.
    const QByteArray description(100, 'd');
    // The 101st character is taken as the field separator whatever it is. Here "X" is swallowed,
    // so "5" lands in the node field.
    CScriptEntry e = parse(description + "X5,3,1,1,,");
    EXPECT_EQ(e.description, QString::fromLatin1(description));
    EXPECT_EQ(e.node, 5);
    EXPECT_EQ(e.functionCode, 3);
    // Exactly 100 characters followed by a real comma read normally.
    e = parse(description + ",6,3,1,1,,");
    EXPECT_EQ(e.node, 6);
    // A long data field: its first 100 characters are the value, the rest is the next field.
    e = parse("a,1,16,1,4,x" + QByteArray(98, '0') + "5Y" + "x7,");
    // "x", 98 zeros and "5" make exactly 100 characters. "Y" is swallowed as the separator and
    // "x7" becomes the second of the two fields that 4 registers (8 bytes) need.
    EXPECT_EQ(e.commandData, QStringList({QString::fromLatin1("x" + QByteArray(98, '0') + "5"), "x7"}));
}

// A value with a decimal point becomes IEEE 754 single-precision bits. For example, 1.5 is 1.1 in
// binary times 2^0, so its biased exponent is 127 and its mantissa's top bit is set: 0x3FC00000.
// Integers wrap to 32 bits, so -1 gives 0xFFFFFFFF. Text that is not a number gives 0.
TEST(ScriptParser, DataValues)
{
    const struct
    {
        const char* field;
        quint32 value;
    } cases[] = {
        {"", 0u},
        {"1.5", 0x3FC00000u},
        {"-2.0", 0xC0000000u},
        {".5", 0x3F000000u},
        {"-1", 0xFFFFFFFFu},
        {"1500", 1500u},
        {"x00C80064", 0x00C80064u},
        {"0x55AA", 0x55AAu},
        {"0X55AA", 0u}, // only a lower-case x marks hexadecimal
        {"xffffffff", 0xFFFFFFFFu},
        {"abc", 0u},
        {" 12", 12u},
        {"4294967295", 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScriptParser::dataValue(QString::fromLatin1(c.field)), c.value) << c.field;
    // Addresses take the "0x" prefix too, so hexadecimal 10 and decimal 16 land on the same
    // number.
    EXPECT_EQ(CScriptParser::addressNumber("0x10"), CScriptParser::addressNumber("16"));
    // Overflowing decimal text is clamped to INT32_MAX rather than wrapping.
    EXPECT_EQ(CScriptParser::decimal("99999999999"), INT32_MAX);
}

// The texts an entry shows again. The control field is shown as R, C, D or E0n, and a special
// control kind replaces the expected data with a sentence. A tolerance keeps the expected data,
// joined with commas, and shows itself as "%n".
TEST(ScriptParser, BoxTexts)
{
    const struct
    {
        const char* line;
        const char* control;
        const char* expected;
    } cases[] = {
        {"a,1,3,1,1,,R", "R", "No Response Expected"},
        {"a,1,3,1,1,,C", "C", "No Response Expected"},
        {"a,1,3,1,1,,D", "D", "Ignore Actual Data (Confirm Quantity Only)"},
        {"a,1,3,1,1,,1", "E01", "Exception 01 Response"},
        {"a,1,3,1,1,,2", "E02", "Exception 02 Response"},
        {"a,1,3,1,1,,3", "E03", "Exception 03 Response"},
        {"a,1,3,1,1,,4", "E04", "Exception 04 Response"},
        {"a,1,3,1,1,,6", "E06", "Exception 06 Response"},
        {"a,1,3,1,4,x1,x2,%10", "%10", "x1,x2"},
        {"a,1,3,1,4,x1,x2,", "", "x1,x2"},
    };
    for (const auto& c : cases) {
        const CScriptEntry e = parse(c.line);
        EXPECT_EQ(e.controlCodeText(), QString::fromLatin1(c.control)) << c.line;
        EXPECT_EQ(e.expectedText(), QString::fromLatin1(c.expected)) << c.line;
    }
    EXPECT_EQ(CScriptEntry().controlCodeText(), QStringLiteral("??"));
    EXPECT_EQ(parse("a,1,16,1,4,x1,x2,").commandText(), QStringLiteral("x1,x2"));
    // Function 8 shows its sub-function where other functions show an address.
    EXPECT_EQ(parse("a,1,8,4,,7,").addressText(), QStringLiteral("4"));
    // Function 17 has no address, so the text is empty.
    EXPECT_EQ(parse("a,1,17,,,,").addressText(), QString());
    EXPECT_EQ(parse("a,1,67,300,2,,").addressText(), QStringLiteral("300"));
    // The full addressValue is shown, not the 16 bits the request gets.
    EXPECT_EQ(parse("a,1,6,70000,,1,").addressText(), QStringLiteral("70000"));
    // Function 6 writes one register and has no quantity to show, unlike function 67 below.
    EXPECT_EQ(parse("a,1,6,7,,1,").quantityText(), QString());
    EXPECT_EQ(parse("a,1,67,7,9,,").quantityText(), QStringLiteral("9"));
}

} // namespace
