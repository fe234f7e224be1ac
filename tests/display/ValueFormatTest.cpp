/*
 * Tests the text the data window shows for one point of a poll record, the number the chart reads
 * from the same decoding, and the labels for addresses. Each ValueCase holds a point type, display
 * format, protocol, address, quantity, words and point index. recordOf turns a case into a
 * CModbusMsg, and one parameterized suite runs every case twice: once against the expected text,
 * and once to check that value has a number exactly where valueText is not empty. Standard cases
 * cover protocols whose registers are 16 bits; the long-register cases cover protocols 2 and 3,
 * where some address ranges hold 32-bit values.
 */
#include "link/ValueFormat.h"

#include "link/ModbusMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ValueCase
{
    const char* name;
    int pointType; // function code of the definition
    int format;
    int protocol;
    quint16 address;
    quint16 quantity;
    std::vector<quint16> words;
    int point;
    const char* expected;
};

// Copies only the case's words; any data past them keeps whatever CModbusMsg starts with.
CModbusMsg recordOf(const ValueCase& c)
{
    CModbusMsg r;
    r.functionCode = static_cast<quint8>(c.pointType);
    r.address = c.address;
    r.quantity = c.quantity;
    for (size_t k = 0; k < c.words.size(); ++k)
        r.data[k] = c.words[k];
    return r;
}

// Standard protocols: RTU (1) and no connection (-1) follow the same rules.
const std::vector<ValueCase> standardCases = {
    // 16-bit formats
    {"binary_ffff", 3, 0, 1, 1, 1, {0xFFFF}, 0, " <1111111111111111>"},
    {"hex_ffff", 3, 1, 1, 1, 1, {0xFFFF}, 0, " <FFFFH>"},
    {"unsigned_ffff", 3, 2, 1, 1, 1, {0xFFFF}, 0, " <65535>"},
    {"integer_ffff", 3, 7, 1, 1, 1, {0xFFFF}, 0, " <   -1>"},
    {"binary_msb_first", 3, 0, 1, 1, 1, {0x000A}, 0, " <0000000000001010>"},
    {"binary_top_bit", 4, 0, 1, 1, 1, {0x8000}, 0, " <1000000000000000>"},
    {"hex_upper_case", 3, 1, 1, 1, 1, {0xA01C}, 0, " <A01CH>"},
    {"hex_leading_zeros", 4, 1, 1, 1, 1, {0x00FF}, 0, " <00FFH>"},
    {"unsigned_leading_zeros", 3, 2, 1, 1, 1, {12}, 0, " <00012>"},
    {"unsigned_zero", 3, 2, 1, 1, 1, {0}, 0, " <00000>"},
    {"integer_blanks_kept", 3, 7, 1, 1, 1, {12}, 0, " <   12>"},
    {"integer_negative", 3, 7, 1, 1, 1, {static_cast<quint16>(-12)}, 0, " <  -12>"},
    {"integer_most_negative", 3, 7, 1, 1, 1, {0x8000}, 0, " <-32768>"},
    {"unknown_format_as_unsigned", 3, 42, 1, 1, 1, {7}, 0, " <00007>"},
    {"second_point_uses_its_word", 3, 2, -1, 1, 2, {1, 2}, 1, " <00002>"},
    // coils and inputs ignore the format
    {"coil_on", 1, 4, 1, 1, 2, {1, 0}, 0, " <1>"},
    {"coil_off", 1, 4, 1, 1, 2, {1, 0}, 1, " <0>"},
    {"input_nonzero_word", 2, 2, 1, 1, 1, {0x0100}, 0, " <1>"},
    // register order
    {"float_msrf_first_line", 3, 4, 1, 1, 2, {0x4148, 0x0000}, 0, "  12.5000"},
    {"float_msrf_second_line_empty", 3, 4, 1, 1, 2, {0x4148, 0x0000}, 1, ""},
    {"float_lsrf_same_words", 3, 3, 1, 1, 2, {0x4148, 0x0000}, 0, "  2.34e-41"},
    {"float_lsrf_low_word_first", 3, 3, 1, 1, 2, {0x0000, 0x4148}, 0, "  12.5000"},
    {"long_msrf", 3, 9, 1, 1, 2, {0x0001, 0x0002}, 0, " <     65538>"},
    {"long_lsrf", 3, 8, 1, 1, 2, {0x0001, 0x0002}, 0, " <    131073>"},
    {"long_negative", 3, 9, 1, 1, 2, {0xFFFF, 0xFFFE}, 0, " <        -2>"},
    {"ulong_msrf_max", 3, 11, 1, 1, 2, {0xFFFF, 0xFFFF}, 0, " <4294967295>"},
    {"ulong_lsrf", 3, 10, 1, 1, 2, {0x0000, 0x8000}, 0, " <2147483648>"},
    {"ulong_msrf", 3, 11, 1, 1, 2, {0x0000, 0x8000}, 0, " <     32768>"},
    {"double_msrf", 3, 6, 1, 1, 4, {0x4029, 0, 0, 0}, 0, "  12.500000"},
    {"double_lsrf", 3, 5, 1, 1, 4, {0, 0, 0, 0x4029}, 0, "  12.500000"},
    {"double_negative", 3, 6, 1, 1, 4, {0xC000, 0, 0, 0}, 0, "  -2.000000"},
    // float rule boundaries
    {"float_infinity", 3, 4, 1, 1, 2, {0x7F80, 0x0000}, 0, "  ?????"},
    {"float_negative_infinity", 3, 4, 1, 1, 2, {0xFF80, 0x0000}, 0, "  ?????"},
    {"float_one_e9", 3, 4, 1, 1, 2, {0x4E6E, 0x6B28}, 0, "  ?????"},
    {"float_just_below_one_e9", 3, 4, 1, 1, 2, {0x4E6E, 0x6B27}, 0, "  1.00e+09"},
    {"float_minus_one_e9", 3, 4, 1, 1, 2, {0xCE6E, 0x6B28}, 0, "  ?????"},
    {"float_100000", 3, 4, 1, 1, 2, {0x47C3, 0x5000}, 0, "  1.00e+05"},
    {"float_99999_is_fixed", 3, 4, 1, 1, 2, {0x47C3, 0x4F80}, 0, "  99999.0000"},
    {"float_minus_100000", 3, 4, 1, 1, 2, {0xC7C3, 0x5000}, 0, "  -1.00e+05"},
    {"float_0_001_is_fixed", 3, 4, 1, 1, 2, {0x3A83, 0x126F}, 0, "  0.0010"},
    {"float_0_0005_exponent", 3, 4, 1, 1, 2, {0x3A03, 0x126F}, 0, "  5.00e-04"},
    {"float_minus_0_0005", 3, 4, 1, 1, 2, {0xBA03, 0x126F}, 0, "  -5.00e-04"},
    {"float_zero", 3, 4, 1, 1, 2, {0, 0}, 0, "  0.0000"},
    {"float_negative_quarter", 3, 4, 1, 1, 2, {0xBE80, 0x0000}, 0, "  -0.2500"},
    // pairing on odd lengths
    {"long_len5_point0", 3, 9, 1, 1, 5, {0, 1, 0, 2, 3}, 0, " <         1>"},
    {"long_len5_point1", 3, 9, 1, 1, 5, {0, 1, 0, 2, 3}, 1, ""},
    {"long_len5_point2", 3, 9, 1, 1, 5, {0, 1, 0, 2, 3}, 2, " <         2>"},
    {"long_len5_point4_no_partner", 3, 9, 1, 1, 5, {0, 1, 0, 2, 3}, 4, ""},
    {"float_len3_point2_no_partner", 3, 4, 1, 1, 3, {0x4148, 0, 0x4148}, 2, ""},
    {"double_len6_point0", 3, 6, 1, 1, 6, {0x3FF0, 0, 0, 0, 0x4000, 0}, 0, "  1.000000"},
    {"double_len6_point4", 3, 6, 1, 1, 6, {0x3FF0, 0, 0, 0, 0x4000, 0}, 4, ""},
    {"double_len6_point5", 3, 6, 1, 1, 6, {0x3FF0, 0, 0, 0, 0x4000, 0}, 5, ""},
    {"double_len8_point4", 3, 6, 1, 1, 8, {0, 0, 0, 0, 0x4000, 0, 0, 0}, 4, "  2.000000"},
    {"double_len8_point2", 3, 6, 1, 1, 8, {0, 0, 0, 0, 0x4000, 0, 0, 0}, 2, ""},
    // Bytes swapped within each register, and 64-bit integers (four registers, 20 characters wide).
    {"float_badc", 3, 12, 1, 1, 2, {0x4841, 0x0000}, 0, "  12.5000"},
    {"float_dcba", 3, 13, 1, 1, 2, {0x0000, 0x4841}, 0, "  12.5000"},
    {"float_badc_point1", 3, 12, 1, 1, 2, {0x4841, 0x0000}, 1, ""},
    {"long_badc", 3, 14, 1, 1, 2, {0x0100, 0x0200}, 0, " <     65538>"},
    {"long_dcba_negative", 3, 15, 1, 1, 2, {0xFEFF, 0xFFFF}, 0, " <        -2>"},
    {"ulong_dcba", 3, 17, 1, 1, 2, {0x0200, 0x0100}, 0, " <     65538>"},
    {"double_badc", 3, 18, 1, 1, 4, {0x2940, 0, 0, 0}, 0, "  12.500000"},
    {"double_dcba", 3, 19, 1, 1, 4, {0, 0, 0, 0x2940}, 0, "  12.500000"},
    {"int64_abcd_minus_one", 3, 20, 1, 1, 4, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0, " <                  -1>"},
    {"int64_abcd_min", 3, 20, 1, 1, 4, {0x8000, 0, 0, 0}, 0, " <-9223372036854775808>"},
    {"int64_cdab", 3, 21, 1, 1, 4, {0x0708, 0x0506, 0x0304, 0x0102}, 0, " <   72623859790382856>"},
    {"int64_point3_empty", 3, 20, 1, 1, 4, {0, 0, 0, 1}, 3, ""},
    {"int64_len6_point4_no_partner", 3, 20, 1, 1, 6, {0, 0, 0, 1, 0, 2}, 4, ""},
    {"uint64_abcd_max", 3, 24, 1, 1, 4, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0, " <18446744073709551615>"},
    {"uint64_dcba", 3, 27, 1, 1, 4, {0x0807, 0x0605, 0x0403, 0x0201}, 0, " <   72623859790382856>"},
    {"uint64_badc", 3, 26, 1, 1, 4, {0x0201, 0x0403, 0x0605, 0x0807}, 0, " <   72623859790382856>"},
};

// The 32-bit register variants (protocols 2 and 3).
const std::vector<ValueCase> longRegisterCases = {
    {"long_range_point0", 3, 2, 3, 5001, 2, {0x0001, 0x0000, 0xFFFF, 0xFFFF}, 0, " <00000001>"},
    {"long_range_hex", 3, 1, 3, 5001, 2, {0x0001, 0x0000}, 0, " <00000001H>"},
    {"long_range_low_word_first", 3, 1, 2, 5001, 1, {0x5678, 0x1234}, 0, " <12345678H>"},
    {"long_range_point1_uses_words_2_3",
     3,
     2,
     3,
     5001,
     2,
     {0x0001, 0x0000, 0x000C, 0x0000},
     1,
     " <00000012>"},
    {"long_range_negative", 3, 2, 3, 5001, 1, {0xFFFF, 0xFFFF}, 0, " <000000-1>"},
    {"long_range_format_ignored", 4, 4, 3, 5999, 1, {12, 0}, 0, " <00000012>"},
    {"long_range_eight_digits", 3, 7, 2, 5500, 1, {0x967F, 0x0098}, 0, " <09999999>"},
    {"float_range", 3, 2, 3, 7001, 1, {0x0000, 0x4148}, 0, "  12.50"},
    {"float_range_ascii", 4, 1, 2, 7500, 1, {0x0000, 0xBE80}, 0, "  -0.25"},
    {"float_range_out_of_display", 3, 2, 3, 7001, 1, {0x0000, 0x7F80}, 0, "  ?????"},
    {"float_range_stored_zero_is_65536", 3, 2, 3, 0, 1, {0x0000, 0x4148}, 0, "  12.50"},
    {"sixteen_bit_below_5001", 3, 2, 3, 5000, 2, {0x0001, 0x0000}, 0, " <00001>"},
    {"sixteen_bit_6000", 3, 7, 3, 6000, 1, {0xFFFF}, 0, " <   -1>"},
    {"sixteen_bit_7000", 3, 1, 2, 7000, 2, {0x0001, 0x4148}, 1, " <4148H>"},
    {"sixteen_bit_binary", 3, 0, 3, 1, 1, {0x0003}, 0, " <0000000000000011>"},
    {"sixteen_bit_float_format_unsigned", 3, 4, 3, 1, 2, {0x4148, 0x0000}, 0, " <16712>"},
    {"sixteen_bit_float_format_second_point", 3, 4, 3, 1, 2, {0x4148, 0x0000}, 1, " <00000>"},
    {"coils_unchanged", 1, 2, 3, 5001, 2, {0, 5}, 1, " <1>"},
};

// Parameterized by ValueCase; caseName gives each instance its name field, so a failure names the
// case.
class ValueTextTest : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(ValueTextTest, MatchesDataViewText)
{
    const ValueCase& c = GetParam();
    // Point, format and protocol are passed apart, but the record's point type and address also
    // pick the decoding, as the long-register cases show.
    EXPECT_EQ(ValueFormat::valueText(recordOf(c), c.point, c.format, c.protocol).toStdString(), c.expected);
}

// The chart reads the number from the same decoding: a line has a number exactly when it has a text.
TEST_P(ValueTextTest, NumberWhereTheLineShowsAValue)
{
    const ValueCase& c = GetParam();
    const CModbusMsg r = recordOf(c);
    // Second halves of pairs and registers without a partner must yield no number as well as no
    // text.
    EXPECT_EQ(ValueFormat::value(r, c.point, c.format, c.protocol).has_value(),
              !ValueFormat::valueText(r, c.point, c.format, c.protocol).isEmpty());
}

// Test names allow only letters, digits and underscores, which every name field keeps to.
std::string caseName(const ::testing::TestParamInfo<ValueCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Standard, ValueTextTest, ::testing::ValuesIn(standardCases), caseName);
// On protocols 2 and 3, register addresses 5001 to 5999 read two words per point as a 32-bit
// integer, low word first, so point 1 uses words 2 and 3. Format 1 gives eight hex digits, and
// every other format eight decimal digits: 0x0098967F shows as 09999999. Addresses from 7001, and
// a stored 0 taken as 65536, read floats with two decimals. 5000, 6000 and 7000 stay 16-bit, float
// formats there read plain unsigned registers, and coils show bits even at 5001.
INSTANTIATE_TEST_SUITE_P(LongRegisters, ValueTextTest, ::testing::ValuesIn(longRegisterCases), caseName);

// Protocols -1 and 0 ignore the long-integer range: at 5001 the pair still reads as a
// high-register-first float.
TEST(ValueText, NoConnectionFollowsStandardRules)
{
    CModbusMsg r;
    r.functionCode = 3;
    r.address = 5001;
    r.quantity = 2;
    r.data[0] = 0x4148;
    EXPECT_EQ(ValueFormat::valueText(r, 0, 4, -1).toStdString(), "  12.5000");
    EXPECT_EQ(ValueFormat::valueText(r, 0, 4, 0).toStdString(), "  12.5000");
}

TEST(ValueText, PointsBeyondTheDataWordsReadAsZero)
{
    CModbusMsg r;
    r.functionCode = 3;
    r.quantity = 65535;
    r.data.fill(0xFFFF);
    // Point 4500 reads 0 although every word is 0xFFFF and quantity allows it, so it lies past the
    // data words.
    EXPECT_EQ(ValueFormat::valueText(r, 4500, 2, 1).toStdString(), " <00000>");
    // Point 3999 is the second half of a pair, so it shows nothing, while 3998 still pairs with
    // it.
    EXPECT_EQ(ValueFormat::valueText(r, 3999, 9, 1).toStdString(), "");
    EXPECT_EQ(ValueFormat::valueText(r, 3998, 11, 1).toStdString(), " <4294967295>");
    // On protocol 3 the same point reads as a single 16-bit register.
    EXPECT_EQ(ValueFormat::valueText(r, 3998, 11, 3).toStdString(), " <65535>");
}

TEST(ValueNumber, AsTheWindowShowsIt)
{
    struct Case
    {
        const char* name;
        int pointType;
        int format;
        int protocol;
        quint16 address;
        std::vector<quint16> words;
        int point;
        double expected;
        bool single;
    };
    const std::vector<Case> cases = {
        {"unsigned", 3, 2, 1, 1, {0xFFFF}, 0, 65535.0, false},
        {"hex_reads_unsigned", 3, 1, 1, 1, {0xFFFF}, 0, 65535.0, false},
        {"binary_reads_unsigned", 3, 0, 1, 1, {0x8000}, 0, 32768.0, false},
        {"integer_signed", 3, 7, 1, 1, {0xFFFF}, 0, -1.0, false},
        {"coil", 1, 7, 1, 1, {5}, 0, 1.0, false},
        {"float_msrf", 3, 4, 1, 1, {0x4148, 0x0000}, 0, 12.5, true},
        {"float_lsrf", 3, 3, 1, 1, {0x0000, 0x4148}, 0, 12.5, true},
        {"float_beyond_display_range", 3, 4, 1, 1, {0x4E6E, 0x6B28}, 0, 1.0e9, true},
        {"float_full_precision", 3, 4, 1, 1, {0x3DCC, 0xCCCD}, 0, double(0.1f), true},
        {"long_msrf", 3, 9, 1, 1, {0xFFFF, 0xFFFE}, 0, -2.0, false},
        {"ulong_lsrf", 3, 10, 1, 1, {0x0000, 0x8000}, 0, 2147483648.0, false},
        {"double_msrf", 3, 6, 1, 1, {0x4029, 0, 0, 0}, 0, 12.5, false},
        {"double_lsrf", 3, 5, 1, 1, {0, 0, 0, 0x4029}, 0, 12.5, false},
        {"long_register_block", 3, 2, 3, 5001, {0xFFFF, 0xFFFF}, 0, -1.0, false},
        {"float_register_block", 3, 2, 3, 7001, {0x0000, 0x4148}, 0, 12.5, true},
        {"sixteen_bit_on_long_protocol", 3, 4, 3, 1, {0x4148, 0x0000}, 0, 16712.0, false},
    };
    for (const Case& c : cases) {
        CModbusMsg r;
        r.functionCode = quint8(c.pointType);
        r.address = c.address;
        // Eight registers leave room for every double case.
        r.quantity = 8;
        for (size_t k = 0; k < c.words.size(); ++k)
            r.data[k] = c.words[k];
        const std::optional<double> v = ValueFormat::value(r, c.point, c.format, c.protocol);
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(*v, c.expected) << c.name;
        EXPECT_EQ(ValueFormat::isSinglePrecision(r, c.point, c.format, c.protocol), c.single) << c.name;
    }
}

struct LabelCase
{
    int pointType;
    quint16 address;
    int point;
    bool hex;
    const char* expected;
};

// Decimal labels put the type's reference prefix before the address plus point: five digits up to
// 9999, more from 10000. A stored address 0 counts as 65536, so type 3 gives 465536, as does 65535
// with point 1. Hex labels start with a space and omit the prefix: address 0 gives 10000H, and
// 0xF0 plus 0x0F gives 00FFH.
TEST(AddressLabel, DecimalAndHexForms)
{
    const std::vector<LabelCase> cases = {
        {3, 1, 0, false, "40001:"},      {1, 123, 0, false, "00123:"},       {3, 0, 0, false, "465536:"},
        {4, 0, 0, false, "365536:"},     {2, 10, 5, false, "10015:"},        {3, 65535, 1, false, "465536:"},
        {4, 9999, 0, false, "39999:"},   {4, 10000, 0, false, "310000:"},    {1, 1, 99, false, "00100:"},
        {3, 1, 0, true, " 0001H:"},      {3, 0x1A2B, 0, true, " 1A2BH:"},    {3, 0, 0, true, " 10000H:"},
        {1, 0xFFFF, 0, true, " FFFFH:"}, {4, 0x00F0, 0x0F, true, " 00FFH:"},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(ValueFormat::addressLabel(c.pointType, c.address, c.point, c.hex).toStdString(), c.expected)
            << "type " << c.pointType << " address " << c.address << " point " << c.point;
    }
}

// Protocol addresses are one less than the reference address: stored 1 shows 00000, coil 123 shows
// 00122, and stored 0, taken as 65536, shows 65535.
TEST(AddressLabel, ProtocolAddressesCountFromZero)
{
    using ValueFormat::HexAddresses;
    using ValueFormat::ProtocolAddresses;
    struct Case
    {
        int pointType;
        quint16 address;
        int point;
        int style;
        const char* expected;
    };
    const Case cases[] = {
        {3, 1, 0, ProtocolAddresses, " 00000:"},
        {3, 1, 99, ProtocolAddresses, " 00099:"},
        {1, 123, 0, ProtocolAddresses, " 00122:"},
        {3, 0, 0, ProtocolAddresses, " 65535:"},
        {3, 1, 0, ProtocolAddresses | HexAddresses, " 0000H:"},
        {4, 0x1A2C, 0, ProtocolAddresses | HexAddresses, " 1A2BH:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueFormat::addressLabel(c.pointType, c.address, c.point, c.style).toStdString(),
                  c.expected);
    EXPECT_EQ(ValueFormat::addressStyle(1, 1), ProtocolAddresses | HexAddresses);
    EXPECT_EQ(ValueFormat::addressStyle(0, 0), int(ValueFormat::ReferenceAddresses));
}

// printLabel uses the stored address without adding one, so 1 plus point 2 gives 40003.
// captureLabel drops the colon and reads 0 as 0 rather than 65536.
TEST(AddressLabel, PrintAndCaptureLabelsUseTheStoredAddress)
{
    EXPECT_EQ(ValueFormat::printLabel(3, 0, 0).toStdString(), "40000:");
    EXPECT_EQ(ValueFormat::printLabel(3, 1, 2).toStdString(), "40003:");
    EXPECT_EQ(ValueFormat::captureLabel(3, 1).toStdString(), "40001");
    EXPECT_EQ(ValueFormat::captureLabel(4, 0).toStdString(), "30000");
    EXPECT_EQ(ValueFormat::captureLabel(1, 12345).toStdString(), "012345");
}

TEST(PointType, NamesAndPrefixes)
{
    EXPECT_EQ(ValueFormat::pointTypeName(3).toStdString(), "03: HOLDING REGISTER");
    EXPECT_EQ(ValueFormat::pointTypeName(2).toStdString(), "02: INPUT STATUS");
    // The prefix matches the first digit of the labels above: 3 for type 4 and 1 for type 2.
    EXPECT_EQ(ValueFormat::referencePrefix(4), 3);
    EXPECT_EQ(ValueFormat::referencePrefix(2), 1);
}

} // namespace
