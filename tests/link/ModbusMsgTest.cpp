/*
 * Tests CModbusMsg, the request record: its defaults, its archive form for each file version,
 * copying with and without a raw block, and pointValue's reading of one point from the data words
 * by format and protocol. The archive tests store a fixed sample, compare the bytes, then load
 * them into a record with other fields preset, which shows what each version reads back. A failed
 * load must leave the record unchanged. The last test checks the RequestKinds table.
 */
#include "link/ModbusMsg.h"

#include "link/Archive.h"
#include "link/RequestKinds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <string>

namespace {

// Turns hex text into bytes, so the expected archive forms can be written one field per string.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

TEST(ModbusMsg, ConstructedRecordHasTheDefaults)
{
    const CModbusMsg m;
    EXPECT_EQ(m.slave, 1);
    EXPECT_EQ(m.functionCode, 1);
    EXPECT_EQ(m.address, 1);
    EXPECT_EQ(m.quantity, 100);
    // 270 is the code a record starts with; QueueTest checks that a record refused for an unknown
    // connection still carries it.
    EXPECT_EQ(m.completionCode, 270);
    EXPECT_EQ(m.kind, RequestKind::ScanPoll);
    EXPECT_TRUE(m.issuer.expired()); // no issuer until it is submitted
    EXPECT_EQ(m.ownerId, 0);
    EXPECT_EQ(m.automationHandle, 0);
    EXPECT_TRUE(m.connectionName.isEmpty());
    EXPECT_EQ(m.transparent, 0);
    EXPECT_EQ(m.responseLength, 0);
    EXPECT_EQ(m.requestLength, 0);
    EXPECT_FALSE(m.hasRawBlock());
    for (quint16 w : m.data)
        ASSERT_EQ(w, 0);
}

// Slave 0x11, function 3, address 0x1234, two words in data, a third word past quantity, and
// connection name "PLC".
CModbusMsg sample()
{
    CModbusMsg m;
    m.slave = 0x11;
    m.functionCode = 3;
    m.address = 0x1234;
    m.quantity = 2;
    m.data[0] = 0xA1B2;
    m.data[1] = 0x0102;
    m.data[2] = 0xFFFF; // beyond quantity: never stored
    m.connectionName = QStringLiteral("PLC");
    return m;
}

struct ArchiveCase
{
    int version;
    QByteArray bytes;
};

TEST(ModbusMsg, ArchiveFormForEachVersion)
{
    // Fields are little-endian: slave, function, address 3412, quantity 0200. Version 8 adds the
    // quantity's words (b2a1, 0201). Version 10 adds the name as a length byte 03 and the bytes of
    // "PLC". Versions 9 and 13 store the same bytes as the version before them.
    const std::vector<ArchiveCase> cases = {
        {7, hex("11"
                "03"
                "3412"
                "0200")},
        {8, hex("11"
                "03"
                "3412"
                "0200"
                "b2a1"
                "0201")},
        {9, hex("11"
                "03"
                "3412"
                "0200"
                "b2a1"
                "0201")},
        {10, hex("11"
                 "03"
                 "3412"
                 "0200"
                 "b2a1"
                 "0201"
                 "03504c43")},
        {13, hex("11"
                 "03"
                 "3412"
                 "0200"
                 "b2a1"
                 "0201"
                 "03504c43")},
    };
    for (const ArchiveCase& c : cases) {
        CArchive out;
        sample().store(out, c.version);
        EXPECT_EQ(out.data().toHex(), c.bytes.toHex()) << "version " << c.version;

        CModbusMsg loaded;
        // Preset fields show what load leaves alone: the name survives versions before 10, and
        // ownerId survives every version.
        loaded.connectionName = QStringLiteral("kept");
        loaded.ownerId = 42;
        CArchive in(out.data());
        loaded.load(in, c.version);
        ASSERT_TRUE(in.ok()) << in.error().toStdString();
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(loaded.slave, 0x11);
        EXPECT_EQ(loaded.functionCode, 3);
        EXPECT_EQ(loaded.address, 0x1234);
        EXPECT_EQ(loaded.quantity, 2);
        // Before version 8 no words are stored, so the loaded data keeps its zeros.
        EXPECT_EQ(loaded.data[0], c.version >= 8 ? 0xA1B2 : 0);
        EXPECT_EQ(loaded.data[1], c.version >= 8 ? 0x0102 : 0);
        EXPECT_EQ(loaded.connectionName, c.version >= 10 ? QStringLiteral("PLC") : QStringLiteral("kept"));
        EXPECT_EQ(loaded.ownerId, 42); // not part of the archive form
    }
}

TEST(ModbusMsg, EmptyNameIsOneZeroByte)
{
    CModbusMsg m;
    // With quantity 0 no words follow. The bytes are slave 1, function 1, address 1 (0100),
    // quantity 0000, then the empty name as a single zero length byte.
    m.quantity = 0;
    CArchive out;
    m.store(out, 10);
    EXPECT_EQ(out.data(), hex("0101"
                              "0100"
                              "0000"
                              "00"));
}

TEST(ModbusMsg, TruncatedOrOversizedArchiveFails)
{
    // Each case ends before its header, words or name are complete, and load must report that
    // through in.ok().
    const std::vector<std::pair<int, QByteArray>> bad = {
        {7, hex("1103341202")}, // short header
        {8, hex("11033412"
                "0300"
                "b2a10201")}, // 3 words announced, 2 present
        {8, hex("11033412"
                "ffff")}, // 65535 words announced, none present
        {10, hex("11033412"
                 "0000"
                 "05504c")}, // name runs past the end
    };
    for (const auto& [version, bytes] : bad) {
        CModbusMsg m;
        CArchive in(bytes);
        m.load(in, version);
        EXPECT_FALSE(in.ok()) << bytes.toHex().constData();
        // In the second case quantity 3 was already read, yet quantity stays at the default 100,
        // so no field of a failed load reaches the record.
        EXPECT_EQ(m.quantity, 100) << "a failed load keeps the old definition";
    }
}

TEST(ModbusMsg, QuantityBeyondTheDataAreaStillReadsEveryStoredWord)
{
    CModbusMsg m;
    // The quantity is more than the data area holds, yet the archive holds 6 header bytes and two
    // bytes for each of the 4100 words. load reads every one of them, so it ends at the archive's
    // end with word 3999 intact.
    m.quantity = 4100;
    m.data[3999] = 7;
    CArchive out;
    m.store(out, 8);
    ASSERT_EQ(out.data().size(), 6 + 2 * 4100);
    CModbusMsg back;
    CArchive in(out.data());
    back.load(in, 8);
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.quantity, 4100);
    EXPECT_EQ(back.data[3999], 7);
}

TEST(ModbusMsg, CopyFollowsTheSourceRawBlock)
{
    CModbusMsg withRaw;
    withRaw.createRawBlock();
    withRaw.rawRequest()[0] = 0x11;
    withRaw.rawResponse()[539] = 0x22;
    withRaw.transparent = 1;
    withRaw.requestLength = 8;
    withRaw.responseLength = 5;
    withRaw.responseCapacity = 540;
    withRaw.data[1999] = 9;
    // copyFrom copies data words 0 to 1999 only, so word 2000 of dest stays zero.
    withRaw.data[2000] = 9; // past what a response fills: not copied

    CModbusMsg dest;
    dest.copyFrom(withRaw);
    ASSERT_TRUE(dest.hasRawBlock());
    EXPECT_NE(dest.rawRequest(), withRaw.rawRequest()); // a block of its own
    EXPECT_EQ(dest.rawRequest()[0], 0x11);
    EXPECT_EQ(dest.rawResponse()[539], 0x22);
    EXPECT_EQ(dest.transparent, 1);
    EXPECT_EQ(dest.requestLength, 8);
    EXPECT_EQ(dest.responseLength, 5);
    EXPECT_EQ(dest.responseCapacity, 540);
    EXPECT_EQ(dest.data[1999], 9);
    EXPECT_EQ(dest.data[2000], 0);

    CModbusMsg plain;
    plain.transparent = 0;
    // Copying from a record without a raw block frees dest's block but leaves transparent and the
    // lengths as they were.
    dest.copyFrom(plain);
    EXPECT_FALSE(dest.hasRawBlock());
    EXPECT_EQ(dest.transparent, 1) << "without a source block the raw fields are not copied";
}

TEST(ModbusMsg, CopyConstructorDuplicatesEverything)
{
    CModbusMsg a = sample();
    a.createRawBlock();
    a.rawRequest()[3] = 4;
    // The copy constructor copies everything, including word 2 past quantity and the name, and
    // gives the copy its own raw block.
    const CModbusMsg b(a);
    EXPECT_EQ(b.connectionName, QStringLiteral("PLC"));
    EXPECT_EQ(b.data[2], 0xFFFF);
    ASSERT_TRUE(b.hasRawBlock());
    EXPECT_EQ(b.rawRequest()[3], 4);
    EXPECT_NE(b.rawRequest(), a.rawRequest());
}

struct ValueCase
{
    const char* what;
    quint8 function;
    quint16 address;
    quint16 quantity;
    std::vector<quint16> words;
    int index;
    int format;
    int protocol;
    float expected;
};

TEST(ModbusMsg, PointValueAsNumber)
{
    const float f12_5 = 12.5f; // 0x41480000
    const double d = 1234.5;   // 0x40934A0000000000
    // Format and protocol go straight to pointValue. For a 32-bit format, point n reads words 2n
    // and 2n+1; for a double, words 4n to 4n+3. If those words pass quantity, the point is 0:
    // point 2 of a 32-bit format needs words 4 and 5, but quantity is 3. For coils, a nonzero word
    // reads as 1.
    const std::vector<ValueCase> cases = {
        {"coil on", 1, 1, 10, {0, 5}, 1, 3, 1, 1.0f},
        {"coil off", 2, 1, 10, {0, 0}, 1, 3, 1, 0.0f},
        {"unsigned word", 3, 1, 10, {0xFFFF}, 0, 2, 1, 65535.0f},
        {"binary shows the word", 3, 1, 10, {0, 0x8000}, 1, 0, 1, 32768.0f},
        {"float LSRF, low word first", 3, 1, 4, {0x0000, 0x4148}, 0, 3, 1, f12_5},
        {"float MSRF, high word first", 3, 1, 4, {0x4148, 0x0000}, 0, 4, 1, f12_5},
        {"float of point 1 uses words 2 and 3", 3, 1, 4, {0, 0, 0x4148, 0}, 1, 4, 1, f12_5},
        {"long LSRF", 3, 1, 4, {0xFFFE, 0xFFFF}, 0, 8, 1, -2.0f},
        {"long MSRF", 3, 1, 4, {0xFFFF, 0xFFFE}, 0, 9, 1, -2.0f},
        {"unsigned long LSRF", 3, 1, 4, {0x0000, 0x0001}, 0, 10, 1, 65536.0f},
        {"unsigned long MSRF", 3, 1, 4, {0x0001, 0x0000}, 0, 11, 1, 65536.0f},
        {"32-bit beyond quantity", 3, 1, 3, {1, 2, 3, 4, 5}, 2, 9, 1, 0.0f},
        {"double LSRF", 3, 1, 8, {0x0000, 0x0000, 0x4A00, 0x4093}, 0, 5, 1, float(d)},
        {"double MSRF", 3, 1, 8, {0x4093, 0x4A00, 0x0000, 0x0000}, 0, 6, 1, float(d)},
        {"double beyond quantity", 3, 1, 7, {0, 0, 0, 0, 0x4093, 0x4A00, 0, 0}, 2, 6, 1, 0.0f},
        {"Enron long at 5001", 3, 5001, 2, {0xFFFF, 0xFFFF}, 0, 2, 3, -1.0f},
        {"Enron long ignores format", 3, 5999, 2, {0x0002, 0x0001}, 0, 4, 2, 65538.0f},
        {"Enron float above 7000", 3, 7001, 2, {0x0000, 0x4148}, 0, 2, 3, f12_5},
        {"Enron 16-bit at 7000", 3, 7000, 2, {0x0000, 0x4148}, 1, 3, 3, float(0x4148)},
        {"Enron 16-bit at 6000", 3, 6000, 2, {7}, 0, 8, 2, 7.0f},
        {"Enron coils", 1, 5001, 2, {0, 1}, 1, 2, 3, 1.0f},
        // A stored 0 is register 65536, in the float range, as the value texts show it.
        {"Enron float at 65536", 3, 0, 2, {0x0000, 0x4148}, 0, 2, 3, f12_5},
    };
    // Under protocols 2 and 3, with function 3, the address decides: from 5001 to 5999 a point is
    // a 32-bit integer whatever the format, and from 7001 up (and at a stored 0) it is a float. In
    // both ranges the low word comes first: {0x0002, 0x0001} gives 65538. At 6000 and 7000 a point
    // is one word.
    for (const ValueCase& c : cases) {
        CModbusMsg m;
        m.functionCode = c.function;
        m.address = c.address;
        m.quantity = c.quantity;
        std::copy(c.words.begin(), c.words.end(), m.data.begin());
        EXPECT_EQ(m.pointValue(c.index, c.format, c.protocol), c.expected) << c.what;
    }
}

TEST(ModbusMsg, PointValueNeverReadsPastTheDataArea)
{
    CModbusMsg m;
    m.functionCode = 3;
    m.quantity = 0xFFFF;
    // The data words are all zero and quantity allows any index, so these points give 0 either
    // way. What they exercise is reading each format's words at and past the end of the data area.
    for (int format : {3, 4, 5, 6, 8, 9, 10, 11, 2})
        EXPECT_EQ(m.pointValue(3999, format, 1), 0.0f);
    EXPECT_EQ(m.pointValue(60000, 2, 1), 0.0f);
    m.address = 7001;
    // At 7001 under protocol 3 each point takes two words, so points 1999 and 2000 take words 3998
    // to 4001.
    EXPECT_EQ(m.pointValue(1999, 2, 3), 0.0f);
    EXPECT_EQ(m.pointValue(2000, 2, 3), 0.0f);
}

} // namespace

TEST(RequestKinds, EveryKindHasItsRow)
{
    std::set<std::string> names;
    // Kinds 1 to 8 each have a row naming that kind; the count of distinct names must equal the
    // size of all().
    for (quint16 k = 1; k <= 8; ++k) {
        const RequestKind kind = RequestKind(k);
        const RequestKindTraits& t = RequestKinds::traits(kind);
        EXPECT_EQ(t.kind, kind) << k;
        names.insert(t.name);
    }
    EXPECT_EQ(names.size(), RequestKinds::all().size()) << "one name per kind";
    // Kind 0 still gets a row, with completedHint 0.
    EXPECT_EQ(RequestKinds::traits(RequestKind(0)).completedHint, 0)
        << "a value naming no kind tells no view";
}
