#include "display/TrafficRing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One exchange as the library reports it: sent bytes (direction 0), then received bytes (direction 1).
std::vector<quint16> exchange(const QByteArray& sent, const QByteArray& received)
{
    std::vector<quint16> entries;
    for (char b : sent)
        entries.push_back(quint8(b));
    for (char b : received)
        entries.push_back(quint16(0x100 | quint8(b)));
    return entries;
}

void append(CTrafficRing& ring, const std::vector<quint16>& entries, int* shift = nullptr)
{
    const int s = ring.append(entries.data(), int(entries.size()));
    if (shift)
        *shift = s;
}

const QByteArray rtuRequest = QByteArray::fromHex("0103000000 0a c5cd");
const QByteArray rtuAnswer = QByteArray::fromHex("0103020083b9e5"); // 7 bytes

TEST(TrafficRing, ExportOfOneRtuExchangeInHex)
{
    CTrafficRing ring;
    append(ring, exchange(rtuRequest, rtuAnswer));
    EXPECT_EQ(ring.held(), 15);
    // No header before the first (sent) byte; seven bits of each byte.
    EXPECT_EQ(ring.exportText(1),
              QByteArray("[01][03][00][00][00][0a][45][4d]\r\nRCV: [01][03][02][00][03][39][65]"));
}

TEST(TrafficRing, ExportKeepsSevenBitsInDecimalAndHex)
{
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("ff"), QByteArray::fromHex("83")));
    EXPECT_EQ(ring.exportText(1), QByteArray("[7f]\r\nRCV: [03]"));
    EXPECT_EQ(ring.exportText(2), QByteArray("[127]\r\nRCV: [003]"));
    EXPECT_EQ(ring.exportText(7), QByteArray("[127]\r\nRCV: [003]"));
    EXPECT_EQ(ring.exportText(4), QByteArray("[7f]\r\nRCV: [03]"));
}

TEST(TrafficRing, SecondExchangeStartsWithTransmitHeader)
{
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray::fromHex("03")));
    append(ring, exchange(QByteArray::fromHex("04"), QByteArray::fromHex("05")));
    EXPECT_EQ(ring.exportText(1), QByteArray("[01][02]\r\nRCV: [03]\r\n\r\nXMT: [04]\r\nRCV: [05]"));
}

TEST(TrafficRing, AnExchangeStartingWithAnswerBytesGetsAReceiveHeader)
{
    CTrafficRing ring;
    append(ring, exchange(QByteArray(), QByteArray::fromHex("0a")));
    EXPECT_EQ(ring.exportText(1), QByteArray("\r\nRCV: [0a]"));
}

TEST(TrafficRing, EmptyRingExportsSlotZeroOnce)
{
    CTrafficRing ring;
    EXPECT_EQ(ring.held(), 0);
    EXPECT_EQ(ring.exportText(1), QByteArray("[00]"));
    EXPECT_EQ(ring.exportText(2), QByteArray("[000]"));
}

TEST(TrafficRing, WrapMovesPositionsAndExportStartsAtOldest)
{
    CTrafficRing ring;
    // 1000 sent bytes with values k & 0x7F, then 30 received bytes: the ring wraps in the second call.
    std::vector<quint16> first;
    for (int k = 0; k < 1000; ++k)
        first.push_back(quint16(k & 0x7F));
    int shift = -1;
    append(ring, first, &shift);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(ring.trafficWrapped, 0);

    std::vector<quint16> second(30, quint16(0x100 | 0x55));
    append(ring, second, &shift);
    EXPECT_EQ(ring.trafficWrapped, 1);
    EXPECT_EQ(ring.trafficNext, 6);
    EXPECT_EQ(ring.trafficOldest, 6);
    EXPECT_EQ(ring.trafficLast, 5);
    EXPECT_EQ(shift, 6); // wrapped during this call: moved by the new next slot
    EXPECT_EQ(ring.held(), 1024);
    EXPECT_EQ(ring.byteAt(0), 6 & 0x7F);
    EXPECT_EQ(ring.byteAt(1023), 0x55);

    // Oldest byte first: sent bytes 6..999, then the 30 received bytes.
    QByteArray expected;
    for (int k = 6; k < 1000; ++k)
        expected += QString::asprintf("[%02x]", k & 0x7F).toLatin1();
    expected += "\r\nRCV: ";
    for (int k = 0; k < 30; ++k)
        expected += "[55]";
    EXPECT_EQ(ring.exportText(1), expected);

    // Once wrapped, every append moves positions by its own length.
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray()), &shift);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(ring.trafficOldest, 8);
    const QByteArray after = ring.exportText(1);
    EXPECT_TRUE(after.startsWith(QByteArray("[08]")));
    EXPECT_TRUE(after.endsWith("[55]\r\n\r\nXMT: [01][02]"));
    EXPECT_EQ(after.count('['), 1024);
}

TEST(TrafficRing, ExactlyFullRingWrapsToSlotZero)
{
    CTrafficRing ring;
    std::vector<quint16> full(1024, quint16(0x11));
    int shift = -1;
    append(ring, full, &shift);
    EXPECT_EQ(ring.trafficWrapped, 1);
    EXPECT_EQ(ring.trafficNext, 0);
    EXPECT_EQ(ring.trafficOldest, 0);
    EXPECT_EQ(ring.trafficLast, 1023);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(ring.exportText(1).count('['), 1024);
}

TEST(TrafficRing, ResetEmptiesPositionsAndDirections)
{
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray::fromHex("03")));
    ring.reset();
    EXPECT_EQ(ring.held(), 0);
    EXPECT_EQ(ring.trafficDirections[2], 0);
    // Byte values stay; the walk visits slot 0 once.
    EXPECT_EQ(ring.exportText(1), QByteArray("[01]"));
}

TEST(TrafficRing, ExportFileReplacesContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents that are longer than the export");
    }
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("01"), QByteArray::fromHex("02")));
    ASSERT_TRUE(ring.exportToFile(path, 2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[001]\r\nRCV: [002]"));
    EXPECT_FALSE(ring.exportToFile(dir.filePath(QStringLiteral("missing/dir/file.txt")), 2));
}

TEST(TrafficRing, ScreenByteTexts)
{
    struct Case
    {
        quint8 byte;
        int protocol;
        int format;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0x83, 1, 1, "[83]"}, {0x83, 1, 2, "[131]"}, {0x03, 1, 7, "[003]"}, {0xff, 1, 4, "[ff]"},
        {0x0a, 1, 1, "[0a]"}, {':', 0, 1, ":"},      {'0', 0, 2, "0"},      {'A', 2, 1, "A"},
        {'[', 0, 1, "[5b]"},  {']', 0, 2, "[093]"},  {0x0d, 0, 1, "[0d]"},  {0x0a, 0, 2, "[010]"},
        {' ', 0, 1, "[20]"},  {0x7f, 0, 1, "[7f]"},  {'~', 0, 1, "~"},      {':', 1, 1, "[3a]"},
        {':', 3, 1, "[3a]"},  {'!', 2, 1, "!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTrafficRing::byteText(c.byte, c.protocol, c.format).toStdString(), c.text)
            << int(c.byte) << " protocol " << c.protocol << " format " << c.format;
}

} // namespace
