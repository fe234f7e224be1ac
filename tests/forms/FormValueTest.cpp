/*
 * Checks how a CFormValue turns Modbus register words into display text and scaled numbers, how it
 * fills a write request from a typed number, and which write limits each display format reports.
 * It also checks the fraction and label helpers and the dialog that reads the number to write.
 * Small helpers build a message from a list of words and a value from a format code, decimal
 * places and ranges. bitsOf gives the IEEE bit patterns that the float and double cases split into
 * 16-bit words. Table tests loop over their cases and tag each failure with the case name.
 */
#include "items/FormValue.h"

#include "items/FormValueDlg.h"
#include "link/ModbusMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Copies the words into data from index 0, so data must have room for the longest list used here:
// four words for a double.
CModbusMsg words(std::vector<quint16> w)
{
    CModbusMsg m;
    for (size_t i = 0; i < w.size(); ++i)
        m.data[i] = w[i];
    return m;
}

// The defaults give an engineering range of 0 to 100 over raw 0 to 65535, so a case only names the
// fields that differ.
CFormValue format(qint32 code, qint32 decimals = 0, float low = 0.0f, float high = 100.0f, qint32 rawLow = 0,
                  qint32 rawHigh = 65535)
{
    CFormValue v;
    v.displayFormat = code;
    v.decimalPlaces = decimals;
    v.lowRange = low;
    v.highRange = high;
    v.rawLow = rawLow;
    v.rawHigh = rawHigh;
    return v;
}

// Copies the float's bytes into an integer of the same size, so a case can split the pattern into
// words in either order.
quint32 bitsOf(float f)
{
    quint32 b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The same copy for a double, giving 64 bits to split into four words.
quint64 bitsOf(double d)
{
    quint64 b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// One display case: a label for failure output, the value's format, the register words read and
// the exact text expected, with its padding.
struct TextCase
{
    const char* name;
    CFormValue value;
    std::vector<quint16> words;
    const char* text;
};

TEST(FormValue, RegisterTexts)
{
    // Float lists the low word first and FloatSwapped lists the high word first. The double cases
    // do the same with four words.
    const quint32 f = bitsOf(1.5f);
    const quint64 d = bitsOf(-2.25);
    // The expected texts are padded on the left to at least five characters: 7 gives four spaces
    // and 7, and 0x1A in hex gives "  1aH". 1234 with two implied places gives 12.34. 0xFFF6 as
    // signed is -10, which gives -1.0 with one place. {0x0001,0x0000} reads 65536 with the high
    // word first and 1 with it swapped. 2047/4095*100 is 49.99. User scaling clamps 1200 over raw
    // 0..1000 to 10.0. 0xFFCE is -50, which maps from -100..100 onto -10..10 as -5.0. Nine places
    // fall back to two, and format code 13 shows as unsigned.
    const std::vector<TextCase> cases = {
        {"implied decimal point", format(FormFormat::Unsigned, 2), {1234}, "12.34"},
        {"unsigned in five places", format(FormFormat::Unsigned), {7}, "    7"},
        {"hexadecimal", format(FormFormat::Hex), {0x1A}, "  1aH"},
        {"signed", format(FormFormat::Signed), {0xFFFF}, "   -1"},
        {"signed with decimals", format(FormFormat::Signed, 1), {0xFFF6}, " -1.0"},
        {"long, first word high", format(FormFormat::Long), {0x0001, 0x0000}, "65536"},
        {"long, first word low", format(FormFormat::LongSwapped), {0x0001, 0x0000}, "    1"},
        {"long with decimals", format(FormFormat::LongSwapped, 3), {0xFFFF, 0xFFFF}, "-0.001"},
        {"0-4095 at the top", format(FormFormat::Scaled4095, 2), {4095}, "100.00"},
        {"0-4095 in the middle", format(FormFormat::Scaled4095, 2), {2047}, "49.99"},
        {"0-9999", format(FormFormat::Scaled9999, 1, 0.0f, 10.0f), {9999}, " 10.0"},
        {"float", format(FormFormat::Float, 2), {quint16(f), quint16(f >> 16)}, " 1.50"},
        {"float swapped", format(FormFormat::FloatSwapped, 2), {quint16(f >> 16), quint16(f)}, " 1.50"},
        {"double",
         format(FormFormat::Double, 2),
         {quint16(d), quint16(d >> 16), quint16(d >> 32), quint16(d >> 48)},
         "-2.25"},
        {"double swapped",
         format(FormFormat::DoubleSwapped, 2),
         {quint16(d >> 48), quint16(d >> 32), quint16(d >> 16), quint16(d)},
         "-2.25"},
        {"user scaled", format(FormFormat::UserUnsigned, 1, 0.0f, 10.0f, 0, 1000), {500}, "  5.0"},
        {"user scaled above raw high",
         format(FormFormat::UserUnsigned, 1, 0.0f, 10.0f, 0, 1000),
         {1200},
         " 10.0"},
        {"user scaled at raw low", format(FormFormat::UserUnsigned, 1, 0.0f, 10.0f, 0, 1000), {0}, "  0.0"},
        {"user scaled signed",
         format(FormFormat::UserSigned, 1, -10.0f, 10.0f, -100, 100),
         {0xFFCE},
         " -5.0"},
        {"decimal places beyond 8", format(FormFormat::Scaled4095, 9), {4095}, "100.00"},
        {"eight decimal places", format(FormFormat::Scaled9999, 8, 0.0f, 1.0f), {0}, "0.00000000"},
        {"unknown format as unsigned", format(13), {42}, "   42"},
    };
    // toStdString lets a mismatch print both texts, and the streamed name marks which case failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.value.text(words(c.words)).toStdString(), c.text) << c.name;
}

// scaled gives the number before formatting. User scaling maps 500 over 0..1000 onto 0..10 as 5,
// Signed reads 0x8000 as -32768, and Hex reads 0xFFFF unsigned as 65535.
TEST(FormValue, ScaledValues)
{
    EXPECT_FLOAT_EQ(format(FormFormat::UserUnsigned, 0, 0.0f, 10.0f, 0, 1000).scaled(words({500})), 5.0f);
    EXPECT_FLOAT_EQ(format(FormFormat::Signed).scaled(words({0x8000})), -32768.0f);
    EXPECT_FLOAT_EQ(format(FormFormat::Hex).scaled(words({0xFFFF})), 65535.0f);
    // Raw limits at the ends of int32 do not overflow the difference.
    const float v = format(FormFormat::UserUnsigned, 0, 0.0f, 1.0f, std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max())
                        .scaled(words({0}));
    // Raw 0 sits at (0 - min) / (max - min) = 2147483648 / 4294967295, just over one half, so the
    // tolerance covers float rounding.
    EXPECT_NEAR(v, 0.5f, 1e-6f);
}

// One write case: the typed number, the Modbus function code expected (6 writes one register, 16
// several) and the words that should land in data.
struct WriteCase
{
    const char* name;
    CFormValue value;
    double x;
    quint8 function;
    std::vector<quint16> words;
};

TEST(FormValue, WriteRequests)
{
    const quint32 f = bitsOf(-7.5f);
    const quint64 d = bitsOf(1e10);
    // Writes clamp and truncate. On 0-4095 over 0..100, 150 clamps to 4095, -5 clamps to 0, and 50
    // gives 2047 rather than a rounded 2048. On 0-9999, 50 gives 4999. 12.9 as unsigned gives 12.
    // A long of 2147483648 saturates to 0x7FFFFFFF with the high word first. User signed 0 over
    // 0..10 with raw -5..1000 gives -5, sent as 0xFFFB.
    const std::vector<WriteCase> cases = {
        {"0-4095 above the range", format(FormFormat::Scaled4095), 150.0, 6, {4095}},
        {"0-4095 below the range", format(FormFormat::Scaled4095), -5.0, 6, {0}},
        {"0-4095 in the middle", format(FormFormat::Scaled4095), 50.0, 6, {2047}},
        {"0-9999", format(FormFormat::Scaled9999), 50.0, 6, {4999}},
        {"unsigned truncated", format(FormFormat::Unsigned), 12.9, 6, {12}},
        {"signed as its low 16 bits", format(FormFormat::Signed), -1.0, 6, {0xFFFF}},
        {"float", format(FormFormat::Float), -7.5, 16, {quint16(f), quint16(f >> 16)}},
        {"float swapped", format(FormFormat::FloatSwapped), -7.5, 16, {quint16(f >> 16), quint16(f)}},
        {"double",
         format(FormFormat::Double),
         1e10,
         16,
         {quint16(d), quint16(d >> 16), quint16(d >> 32), quint16(d >> 48)}},
        {"double swapped",
         format(FormFormat::DoubleSwapped),
         1e10,
         16,
         {quint16(d >> 48), quint16(d >> 32), quint16(d >> 16), quint16(d)}},
        {"long", format(FormFormat::Long), 65536.0, 16, {0x0001, 0x0000}},
        {"long swapped", format(FormFormat::LongSwapped), -2.0, 16, {0xFFFE, 0xFFFF}},
        {"long beyond int32 saturates", format(FormFormat::Long), 2147483648.0, 16, {0x7FFF, 0xFFFF}},
        {"user scaled", format(FormFormat::UserUnsigned, 0, 0.0f, 10.0f, 0, 1000), 2.5, 6, {250}},
        {"user scaled at the top",
         format(FormFormat::UserUnsigned, 0, 0.0f, 10.0f, 0, 1000),
         10.0,
         6,
         {1000}},
        {"user scaled at the bottom",
         format(FormFormat::UserSigned, 0, 0.0f, 10.0f, -5, 1000),
         0.0,
         6,
         {0xFFFB}},
    };
    // Each case fills a fresh message, so no field carries over from the one before. quantity must
    // equal the word count: 1 for 16-bit formats, 2 for float and long, 4 for double.
    for (const WriteCase& c : cases) {
        CModbusMsg m;
        ASSERT_TRUE(c.value.fillWrite(m, c.x)) << c.name;
        EXPECT_EQ(m.functionCode, c.function) << c.name;
        EXPECT_EQ(m.quantity, c.words.size()) << c.name;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(m.data[i], c.words[i]) << c.name << " word " << i;
    }
    CModbusMsg m;
    // Code 13 has no write form, so fillWrite returns false, while text() still shows such a value
    // as unsigned.
    EXPECT_FALSE(format(13).fillWrite(m, 1.0));
}

TEST(FormValue, WriteLimitsByFormat)
{
    struct Case
    {
        qint32 code;
        double low;
        double high;
    };
    // The value's range here is -3..7. Scaled formats report that range as their limits, while
    // unsigned and hex report 0..65535 and Signed -32768..32767. Float and long formats report
    // -2^31..2^31, with the upper end 2147483648 rather than 2147483647.
    for (const Case& c : std::vector<Case>{{FormFormat::Unsigned, 0, 65535},
                                           {FormFormat::Hex, 0, 65535},
                                           {FormFormat::Scaled4095, -3, 7},
                                           {FormFormat::UserSigned, -3, 7},
                                           {FormFormat::Signed, -32768, 32767},
                                           {FormFormat::Float, -2147483648.0, 2147483648.0},
                                           {FormFormat::LongSwapped, -2147483648.0, 2147483648.0}}) {
        double low = 0, high = 0;
        ASSERT_TRUE(format(c.code, 0, -3.0f, 7.0f).writeLimits(low, high)) << c.code;
        EXPECT_EQ(low, c.low) << c.code;
        EXPECT_EQ(high, c.high) << c.code;
    }
    double low = 0, high = 0;
    // Code 13 has no write limits either, so writeLimits returns false.
    EXPECT_FALSE(format(13).writeLimits(low, high));
}

TEST(FormValue, FractionBetweenMarks)
{
    // fraction clamps a value's place between two marks into 0..1: -1 and 101 over 0..100 give 0
    // and 1, and 25 gives 0.25.
    EXPECT_EQ(CFormValue::fraction(-1.0f, 0.0f, 100.0f), 0.0f);
    EXPECT_EQ(CFormValue::fraction(101.0f, 0.0f, 100.0f), 1.0f);
    EXPECT_EQ(CFormValue::fraction(25.0f, 0.0f, 100.0f), 0.25f);
    // Equal marks: a value on them gives the empty end, not a number that is none.
    EXPECT_EQ(CFormValue::fraction(5.0f, 5.0f, 5.0f), 0.0f);
    // NaN compares false against both marks and still yields 0.
    EXPECT_EQ(CFormValue::fraction(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f), 0.0f);
    // label shows the number with two decimal places.
    EXPECT_EQ(CFormValue::label(2.5f), QStringLiteral("2.50"));
}

TEST(FormValue, ValueDialogChecksTheEntry)
{
    // The dialog gets an initial value of 0 and limits of 0..1. accept fills message on refusal
    // and keeps the number for value().
    CFormValueDlg dlg(0.0, 0.0, 1.0);
    EXPECT_EQ(dlg.caption(), QStringLiteral("Write Modbus Variable"));
    EXPECT_EQ(dlg.initialText(), QStringLiteral("0"));
    QString message;
    // 2 lies above the upper limit, so the message names both limits with two decimals.
    EXPECT_FALSE(dlg.accept(QStringLiteral("2"), message));
    EXPECT_EQ(message, QStringLiteral("Please enter a value between 0.00 and 1.00"));
    // Text that is not a number, including "nan", is refused with some message.
    EXPECT_FALSE(dlg.accept(QStringLiteral("on"), message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(dlg.accept(QStringLiteral("nan"), message));
    // Surrounding spaces are ignored, so " 1 " is accepted as exactly 1.
    ASSERT_TRUE(dlg.accept(QStringLiteral(" 1 "), message));
    EXPECT_EQ(dlg.value(), 1.0);
}

} // namespace
