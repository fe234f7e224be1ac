/*
 * Checks the pattern file against golden bytes built by hand: a length byte, the signature
 * "Quorvel 1.01" (with "FP" appended for floats), then sixty values. toBytes must match these byte
 * for byte, which holds only while ValueCount is 60. A load must take only its own kind and refuse
 * anything else with an error, leaving both value arrays as they were. loadAny tells the kind from
 * the signature, and saveFile and loadFile round-trip through a temporary folder.
 */
#include "write/PatternFile.h"

#include "forms/GoldenBytes.h"
#include "link/Archive.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Each word is 0x0101 * i + 0x8000, so every value differs and has its top bit set; i = 59 gives
// 0xBB3B, still within 16 bits.
CPatternFile wordsSample()
{
    CPatternFile p(CPatternFile::Words);
    for (int i = 0; i < CPatternFile::ValueCount; ++i)
        p.words[size_t(i)] = quint16(0x0101 * i + 0x8000);
    return p;
}

// Multiples of -1.25 are exact in binary floating point, so the comparisons need no tolerance.
CPatternFile floatsSample()
{
    CPatternFile p(CPatternFile::Floats);
    for (int i = 0; i < CPatternFile::ValueCount; ++i)
        p.values[size_t(i)] = float(i) * -1.25f;
    return p;
}

// Length byte 12, the 12-character signature, then the same sixty words as wordsSample: 1 + 12 +
// 120 = 133 bytes.
QByteArray wordsFile()
{
    GoldenBytes b;
    b.u8(12).raw("Quorvel 1.01");
    for (int i = 0; i < 60; ++i)
        b.u16(quint16(0x0101 * i + 0x8000));
    return b;
}

// Length byte 14, the signature with FP appended, then sixty 4-byte floats: 1 + 14 + 240 = 255
// bytes.
QByteArray floatsFile()
{
    GoldenBytes b;
    b.u8(14).raw("Quorvel 1.01FP");
    for (int i = 0; i < 60; ++i)
        b.f32(float(i) * -1.25f);
    return b;
}

TEST(PatternFile, StoresSignatureThenSixtyValues)
{
    EXPECT_EQ(wordsSample().toBytes().size(), 133);
    EXPECT_EQ(floatsSample().toBytes().size(), 255);
    EXPECT_EQ(wordsSample().toBytes().toHex(' '), wordsFile().toHex(' '));
    EXPECT_EQ(floatsSample().toBytes().toHex(' '), floatsFile().toHex(' '));
}

TEST(PatternFile, LoadsItsOwnKind)
{
    CPatternFile words;
    CArchive a(wordsFile());
    ASSERT_TRUE(words.load(a, CPatternFile::Words)) << a.error().toStdString();
    EXPECT_EQ(words.words, wordsSample().words);

    CPatternFile floats(CPatternFile::Floats);
    CArchive b(floatsFile());
    ASSERT_TRUE(floats.load(b, CPatternFile::Floats)) << b.error().toStdString();
    EXPECT_EQ(floats.values, floatsSample().values);
}

TEST(PatternFile, RefusesTheOtherKindAForeignFileAndAShortFileWithoutChangingValues)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        CPatternFile::Kind expected;
        const char* reason;
    };
    // 131 bytes is the 133-byte words file less its last 2-byte value, so the sixtieth read runs
    // out. An empty reason, as for the foreign file, is contained in any error text, so that row
    // checks only the refusal.
    const std::vector<Case> cases = {
        {"floating-point file into the 16-bit list", floatsFile(), CPatternFile::Words,
         "not a 16-bit pattern file"},
        {"16-bit file into the floating-point list", wordsFile(), CPatternFile::Floats,
         "not a floating-point pattern file"},
        {"foreign file", QByteArray("Hello, world, this is text"), CPatternFile::Words, ""},
        {"signature in another case", GoldenBytes().u8(12).raw("quorvel 1.01").raw(QByteArray(120, 0)),
         CPatternFile::Words, "not a 16-bit pattern file"},
        {"59 values", wordsFile().left(131), CPatternFile::Words, "unexpected end"},
        {"empty file", QByteArray(), CPatternFile::Words, "unexpected end"},
    };
    for (const Case& c : cases) {
        // Both arrays start with known non-zero content, so any partial overwrite by a failed load
        // shows.
        CPatternFile p = wordsSample();
        p.values = floatsSample().values;
        CArchive ar(c.bytes);
        EXPECT_FALSE(p.load(ar, c.expected)) << c.name;
        EXPECT_TRUE(ar.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << ar.error().toStdString();
        EXPECT_EQ(p.words, wordsSample().words) << c.name;
        EXPECT_EQ(p.values, floatsSample().values) << c.name;
    }
}

TEST(PatternFile, LoadAnyTellsTheKindBySignature)
{
    CPatternFile p;
    CArchive a(floatsFile());
    ASSERT_TRUE(p.loadAny(a));
    EXPECT_EQ(p.kind, CPatternFile::Floats);
    CArchive b(wordsFile());
    ASSERT_TRUE(p.loadAny(b));
    EXPECT_EQ(p.kind, CPatternFile::Words);
    // Matches neither signature; the zero padding keeps length from being the reason for the
    // refusal.
    CArchive c(GoldenBytes().str("1.13").raw(QByteArray(200, 0)));
    EXPECT_FALSE(p.loadAny(c));
}

TEST(PatternFile, SavedFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pat"));
    QString error;
    ASSERT_TRUE(floatsSample().saveFile(path, &error)) << error.toStdString();
    CPatternFile p(CPatternFile::Floats);
    ASSERT_TRUE(p.loadFile(path, CPatternFile::Floats, &error)) << error.toStdString();
    EXPECT_EQ(p.values, floatsSample().values);
    EXPECT_FALSE(p.loadFile(path, CPatternFile::Words, &error));
    EXPECT_FALSE(p.loadFile(dir.filePath(QStringLiteral("none.pat")), CPatternFile::Words, &error));
}

} // namespace
