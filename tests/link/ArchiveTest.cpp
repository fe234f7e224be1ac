/*
 * Pins the byte layout of the archive and its failure rules. Strings carry a length prefix that
 * grows from one byte to three to seven as the length rises. Integers and floats are
 * little-endian. A read past the end, or a length the remaining bytes cannot cover, fails and
 * hands out nothing. After the first failure the archive stays failed with its first reason, and
 * every later read yields zero or empty. Each round-trip case writes, checks the exact bytes,
 * reads back and expects to end exactly at the end.
 */
#include "link/Archive.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

struct StringCase
{
    int length;
    QByteArray prefix;
};

TEST(ArchivedString, PrefixFormAtEachBoundary)
{
    // Below 255 the length is one byte. From 255 to 65533 it is 0xff followed by a 16-bit length.
    // From 65534 the 16-bit slot holds 0xffff and a 32-bit length follows. For example 70000 is
    // 0x00011170, written low byte first as 70 11 01 00.
    const std::vector<StringCase> cases = {
        {0, hex("00")},
        {1, hex("01")},
        {254, hex("fe")},
        {255, hex("ffff00")},
        {65533, hex("fffdff")},
        {65534, hex("fffffffeff0000")}, // 255, 65535, then the 32-bit length
        {70000, hex("ffffff70110100")},
    };
    for (const StringCase& c : cases) {
        const QByteArray text(c.length, 'x');
        CArchive out;
        out.writeStringBytes(text);
        EXPECT_EQ(out.data().left(c.prefix.size()).toHex(), c.prefix.toHex()) << c.length;
        // The prefix plus the text is everything written, so nothing follows the characters.
        EXPECT_EQ(out.data().size(), c.prefix.size() + c.length) << c.length;

        CArchive in(out.data());
        EXPECT_EQ(in.readStringBytes(), text) << c.length;
        EXPECT_TRUE(in.ok()) << c.length;
        EXPECT_TRUE(in.atEnd()) << c.length;
    }
}

TEST(ArchivedString, SingleByteCharactersRoundTrip)
{
    CArchive out;
    out.writeString(QString::fromLatin1("Z\xe4hler 3"));
    // One byte per character: the length 08, then 5a e4 68 6c 65 72 20 33, with the Latin-1 e4
    // kept as a single byte.
    EXPECT_EQ(out.data(), hex("085ae4686c65722033"));
    CArchive in(out.data());
    EXPECT_EQ(in.readString(), QString::fromLatin1("Z\xe4hler 3"));
}

TEST(ArchivedString, CorruptOrTruncatedPrefixFailsWithoutAllocating)
{
    // In the 32-bit cases the length is ffffff7f, i.e. 0x7fffffff, or ffffffff, while only one
    // byte follows.
    const std::vector<QByteArray> bad = {
        hex(""),                 // nothing at all
        hex("05616263"),         // 5 announced, 3 present
        hex("ff"),               // 16-bit length missing
        hex("ff10"),             // half a 16-bit length
        hex("ff0001"),           // 256 announced, nothing present
        hex("ffffff"),           // 32-bit length missing
        hex("ffffffffffff7f41"), // two gigabytes announced
        hex("ffffffffffffff41"), // four gigabytes announced
    };
    for (const QByteArray& bytes : bad) {
        CArchive in(bytes);
        EXPECT_TRUE(in.readStringBytes().isEmpty()) << bytes.toHex().constData();
        EXPECT_FALSE(in.ok()) << bytes.toHex().constData();
        EXPECT_FALSE(in.error().isEmpty());
    }
}

TEST(Archive, FirstFailureSticksAndLaterReadsYieldZero)
{
    CArchive in(hex("0102"));
    EXPECT_EQ(in.readU32(), 0u);
    EXPECT_FALSE(in.ok());
    const QString first = in.error();
    EXPECT_EQ(in.readU8(), 0u); // the two bytes are not handed out after a failure
    EXPECT_EQ(in.readString(), QString());
    EXPECT_EQ(in.error(), first);
}

TEST(Archive, IntegersAreLittleEndian)
{
    CArchive out;
    out.writeU8(0x12);
    out.writeU16(0x3456);
    out.writeI32(-2);
    out.writeU64(0x0102030405060708ull);
    out.writeFloat(12.5f);
    // 12.5f is 0x41480000 in IEEE 754 single precision, hence 00 00 48 41 low byte first.
    EXPECT_EQ(out.data(), hex("12"
                              "5634"
                              "feffffff"
                              "0807060504030201"
                              "00004841"));
    CArchive in(out.data());
    EXPECT_EQ(in.readU8(), 0x12);
    EXPECT_EQ(in.readU16(), 0x3456);
    EXPECT_EQ(in.readI32(), -2);
    EXPECT_EQ(in.readU64(), 0x0102030405060708ull);
    EXPECT_EQ(in.readFloat(), 12.5f);
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
}

} // namespace
