/*
 * Checks the DisplayFormat table and its conversions without a peer. It covers the table's own
 * consistency (codes as positions, unique names and aliases in any case, stored codes, TYPE-ORDER
 * names) and the older msrf/lsrf names resolving to the abcd and cdab rows. It also runs join and
 * split against hand-written words for each order, and number's signed and unsigned reading of
 * all-ones bits.
 */
#include "link/DisplayFormats.h"

#include <gtest/gtest.h>

#include <set>

// Every name and older alias names its own row, codes are rows' positions, and the fixed layout of a
// file only ever gets a code that older readers know.
TEST(DisplayFormatTable, NamesAliasesCodesAndStoredCodesAgree)
{
    // Holds every name and alias seen so far; a failed insert means two rows share a text.
    std::set<QString> names;
    for (std::size_t i = 0; i < DisplayFormat::kFormats.size(); ++i) {
        const DisplayFormat::Info& f = DisplayFormat::kFormats[i];
        EXPECT_EQ(int(f.code), int(i));
        EXPECT_TRUE(names.insert(QLatin1String(f.name)).second) << f.name;
        EXPECT_EQ(DisplayFormat::fromName(QLatin1String(f.name)), f.code) << f.name;
        // The upper-case name must find the same row, so fromName matches without regard to case.
        EXPECT_EQ(DisplayFormat::fromName(QString::fromLatin1(f.name).toUpper()), f.code) << f.name;
        if (f.alias) {
            EXPECT_TRUE(names.insert(QLatin1String(f.alias)).second) << f.alias;
            EXPECT_EQ(DisplayFormat::fromName(QLatin1String(f.alias)), f.code) << f.alias;
        }
        // Every code maps to a stored code below StoredCount, and a code already below it maps to
        // itself, so stored codes keep their meaning.
        EXPECT_LT(DisplayFormat::storedCode(f.code), DisplayFormat::StoredCount) << f.name;
        if (f.code < DisplayFormat::StoredCount) {
            EXPECT_EQ(DisplayFormat::storedCode(f.code), f.code) << f.name;
        }
        // A multi-register format is named TYPE-ORDER.
        if (f.registers > 1) {
            // For example, a cdab format's name must end in "-cdab".
            EXPECT_TRUE(QLatin1String(f.name).endsWith(QLatin1Char('-') + DisplayFormat::orderName(f.code)))
                << f.name;
        }
    }
}

TEST(DisplayFormatTable, OlderNamesAreAliasesOfAbcdAndCdab)
{
    struct Case
    {
        const char* alias;
        const char* name;
    };
    const Case cases[] = {
        {"float-msrf", "float-abcd"},   {"float-lsrf", "float-cdab"},   {"long-msrf", "long-abcd"},
        {"long-lsrf", "long-cdab"},     {"ulong-msrf", "ulong-abcd"},   {"ulong-lsrf", "ulong-cdab"},
        {"double-msrf", "double-abcd"}, {"double-lsrf", "double-cdab"},
    };
    for (const Case& c : cases) {
        const int code = DisplayFormat::fromName(QLatin1String(c.alias));
        ASSERT_GE(code, 0) << c.alias;
        EXPECT_EQ(code, DisplayFormat::fromName(QLatin1String(c.name))) << c.alias;
        // name gives the current name, never the alias, so a format read by its older name is
        // shown as abcd or cdab.
        EXPECT_EQ(DisplayFormat::name(code), QLatin1String(c.name));
    }
    EXPECT_EQ(DisplayFormat::fromName(QStringLiteral("float-msrf")), int(DisplayFormat::FloatMsrf));
    // A number text is taken as a code: 27 names UnsignedInt64Dcba and 28 names no row.
    EXPECT_EQ(DisplayFormat::fromName(QStringLiteral("27")), int(DisplayFormat::UnsignedInt64Dcba));
    EXPECT_EQ(DisplayFormat::fromName(QStringLiteral("28")), -1);
    EXPECT_EQ(DisplayFormat::fromName(QStringLiteral("int64-wxyz")), -1);
}

// One value in all four orders, the bytes written out by hand.
TEST(DisplayFormatWords, JoinAndSplitFollowTheByteAndRegisterOrder)
{
    struct Case
    {
        int format;
        quint64 bits;
        std::vector<quint16> words;
    };
    // With bytes A B C D = 11 22 33 44: abcd keeps them, cdab swaps the registers, badc swaps the
    // bytes inside each register, and dcba does both. Over four registers, cdab reverses all four
    // registers.
    const Case cases[] = {
        {DisplayFormat::LongMsrf, 0x11223344, {0x1122, 0x3344}},
        {DisplayFormat::LongLsrf, 0x11223344, {0x3344, 0x1122}},
        {DisplayFormat::LongBadc, 0x11223344, {0x2211, 0x4433}},
        {DisplayFormat::LongDcba, 0x11223344, {0x4433, 0x2211}},
        {DisplayFormat::Int64Abcd, 0x0102030405060708, {0x0102, 0x0304, 0x0506, 0x0708}},
        {DisplayFormat::Int64Cdab, 0x0102030405060708, {0x0708, 0x0506, 0x0304, 0x0102}},
        {DisplayFormat::Int64Badc, 0x0102030405060708, {0x0201, 0x0403, 0x0605, 0x0807}},
        {DisplayFormat::Int64Dcba, 0x0102030405060708, {0x0807, 0x0605, 0x0403, 0x0201}},
        {DisplayFormat::DoubleBadc, 0x0102030405060708, {0x0201, 0x0403, 0x0605, 0x0807}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayFormat::join(c.format, c.words.data()), c.bits)
            << DisplayFormat::name(c.format).toStdString();
        std::vector<quint16> words(c.words.size());
        DisplayFormat::split(c.format, c.bits, words.data());
        EXPECT_EQ(words, c.words) << DisplayFormat::name(c.format).toStdString();
    }
    // For all-ones bits the signed 64-bit format gives -1. The unsigned one gives
    // 18446744073709551615.0, a literal that as a double is exactly 2^64.
    const quint64 minusOne = ~quint64(0);
    EXPECT_EQ(DisplayFormat::number(DisplayFormat::Int64Abcd, minusOne), -1.0);
    EXPECT_EQ(DisplayFormat::number(DisplayFormat::UnsignedInt64Abcd, minusOne), 18446744073709551615.0);
}
