/*
 * Tests a fixed-size traffic ring that stores each byte with a direction bit and the time of its
 * exchange, and turns the contents into export text or a file. Each test fills a CTrafficRing
 * through the local append helper, which passes one time for a whole batch, then checks positions,
 * the held count, byteAt and exportText. Export times go through CClock, so tests that compare
 * stamps create a UtcClock first and keep it alive through every check. The wrap tests show the
 * ring holds 1024 entries and that append returns how far existing positions moved.
 */
#include "scan/TrafficRing.h"

#include "link/Clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One exchange as the library reports it: sent bytes (direction 0), then received bytes (direction 1).
std::vector<quint16> exchange(const QByteArray& sent, const QByteArray& received)
{
    std::vector<quint16> entries;
    // quint8 first, so a char above 0x7F, negative where char is signed, becomes 0..255 rather
    // than a sign-extended 16-bit value.
    for (char b : sent)
        entries.push_back(quint8(b));
    // Bit 8 marks a received byte, so a received 0x83 is stored as 0x183; sent entries stay below
    // 0x100.
    for (char b : received)
        entries.push_back(quint16(0x100 | quint8(b)));
    return entries;
}

// Default batch time in milliseconds since the epoch; tests add small offsets so only the seconds
// or milliseconds of the exported stamp change.
constexpr qint64 May6th = 1714979289000; // 2024-05-06 07:08:09.000 UTC, in ms

// A whole batch shares one time. The returned shift is stored only when asked for; tests preset it
// to -1 so an unset value would show.
void append(CTrafficRing& ring, const std::vector<quint16>& entries, int* shift = nullptr,
            qint64 timeMs = May6th)
{
    const int s = ring.append(entries.data(), int(entries.size()), timeMs);
    if (shift)
        *shift = s;
}

// Local time is UTC while a test runs, so that export times read the same on every machine.
class UtcClock : public CClock
{
public:
    // Installing here and removing in the destructor ties the clock to the test's scope, so the
    // instance must outlive every export whose stamps it should shape.
    UtcClock() { CClock::install(this); }
    ~UtcClock() override { CClock::install(nullptr); }
    // Treats its argument as whole seconds, so the milliseconds in the expected stamps do not come
    // from this conversion.
    QDateTime localTime(qint64 s) const override { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }
};

const QByteArray rtuRequest = QByteArray::fromHex("0103000000 0a c5cd");
const QByteArray rtuAnswer = QByteArray::fromHex("0103020083b9e5"); // 7 bytes

TEST(TrafficRing, ExportOfOneRtuExchangeInHex)
{
    const UtcClock utc;
    CTrafficRing ring;
    append(ring, exchange(rtuRequest, rtuAnswer), nullptr, May6th + 250);
    // 8 sent plus 7 received entries.
    EXPECT_EQ(ring.held(), 15);
    // The exchange's time, then one line per direction, every byte with all its eight bits.
    EXPECT_EQ(ring.exportText(1, 1), QByteArray("2024-05-06 07:08:09.250\r\n"
                                                "XMT: [01][03][00][00][00][0a][c5][cd]\r\n"
                                                "RCV: [01][03][02][00][83][b9][e5]\r\n"));
}

TEST(TrafficRing, ExportWritesEachByteAsTheScreenShowsIt)
{
    const UtcClock utc;
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("ff90e1"), QByteArray::fromHex("83c8")));
    struct Case
    {
        int format;
        int protocol;
        const char* bytes;
    };
    // For protocol 1, formats 1 and 4 give two hex digits per byte, and formats 2 and 7 give three
    // decimal digits.
    const Case cases[] = {
        {1, 1, "XMT: [ff][90][e1]\r\nRCV: [83][c8]\r\n"},
        {4, 1, "XMT: [ff][90][e1]\r\nRCV: [83][c8]\r\n"},
        {2, 1, "XMT: [255][144][225]\r\nRCV: [131][200]\r\n"},
        {7, 1, "XMT: [255][144][225]\r\nRCV: [131][200]\r\n"},
    };
    for (const Case& c : cases) {
        const QByteArray text = ring.exportText(c.format, c.protocol);
        EXPECT_EQ(text, QByteArray("2024-05-06 07:08:09.000\r\n") + c.bytes) << "format " << c.format;
        // Each byte reads as the traffic display draws it.
        QByteArray screen;
        // Rebuilds the screen text byte by byte. Once the direction tags and line ends are
        // stripped from the export, this text must be its tail, because the time line comes first.
        for (int p = 0; p < ring.held(); ++p)
            screen += CTrafficRing::byteText(ring.byteAt(p), c.protocol, c.format).toLatin1();
        QByteArray exported = text;
        exported.replace("XMT: ", "").replace("RCV: ", "").replace("\r\n", "");
        EXPECT_TRUE(exported.endsWith(screen)) << "format " << c.format;
    }

    // On an ASCII link the printable characters stand as themselves, as on the screen.
    CTrafficRing ascii;
    // With protocol 0, printable characters stand bare, while CR and LF still get bracketed codes.
    append(ascii, exchange(":0103\r\n", ":01\r\n"));
    EXPECT_EQ(ascii.exportText(1, 0),
              QByteArray("2024-05-06 07:08:09.000\r\nXMT: :0103[0d][0a]\r\nRCV: :01[0d][0a]\r\n"));
}

TEST(TrafficRing, EachExchangeStartsWithItsTime)
{
    const UtcClock utc;
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray::fromHex("03")), nullptr, May6th + 5);
    // 61.020 s after the base time, so the exported seconds and minutes both roll over.
    append(ring, exchange(QByteArray::fromHex("04"), QByteArray::fromHex("05")), nullptr, May6th + 61'020);
    // A request that got no answer, then an answer that came alone.
    append(ring, exchange(QByteArray::fromHex("06"), QByteArray()), nullptr, May6th + 62'000);
    append(ring, exchange(QByteArray(), QByteArray::fromHex("0a")), nullptr, May6th + 63'000);
    // Each append is its own exchange. Exchanges are separated by a blank line, and a direction
    // with no bytes gets no line at all.
    EXPECT_EQ(ring.exportText(1, 1),
              QByteArray("2024-05-06 07:08:09.005\r\nXMT: [01][02]\r\nRCV: [03]\r\n\r\n"
                         "2024-05-06 07:09:10.020\r\nXMT: [04]\r\nRCV: [05]\r\n\r\n"
                         "2024-05-06 07:09:11.000\r\nXMT: [06]\r\n\r\n"
                         "2024-05-06 07:09:12.000\r\nRCV: [0a]\r\n"));
}

TEST(TrafficRing, EmptyRingExportsNothing)
{
    CTrafficRing ring;
    EXPECT_EQ(ring.held(), 0);
    EXPECT_EQ(ring.exportText(1, 1), QByteArray());
    EXPECT_EQ(ring.exportText(2, 1), QByteArray());
}

TEST(TrafficRing, WrapMovesPositionsAndExportStartsAtOldest)
{
    const UtcClock utc;
    CTrafficRing ring;
    // 1000 sent bytes with values k & 0x7F, then 30 received bytes: the ring wraps in the second call.
    std::vector<quint16> first;
    // Keeping each value below 0x80 leaves bit 8 clear, so byteAt(0) can be compared straight with
    // 6 & 0x7F.
    for (int k = 0; k < 1000; ++k)
        first.push_back(quint16(k & 0x7F));
    int shift = -1;
    append(ring, first, &shift);
    // 1000 of 1024 slots are used, so nothing has moved yet.
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(ring.trafficWrapped, 0);

    std::vector<quint16> second(30, quint16(0x100 | 0x55));
    append(ring, second, &shift);
    EXPECT_EQ(ring.trafficWrapped, 1);
    // 1000 + 30 = 1030 entries in 1024 slots: the write position passes the end and lands at 1030
    // − 1024 = 6. That slot is also the oldest, and the last written slot is 5.
    EXPECT_EQ(ring.trafficNext, 6);
    EXPECT_EQ(ring.trafficOldest, 6);
    EXPECT_EQ(ring.trafficLast, 5);
    EXPECT_EQ(shift, 6); // wrapped during this call: moved by the new next slot
    EXPECT_EQ(ring.held(), 1024);
    // Positions count from the oldest entry: position 0 is the seventh sent byte and position 1023
    // the last received one.
    EXPECT_EQ(ring.byteAt(0), 6 & 0x7F);
    EXPECT_EQ(ring.byteAt(1023), 0x55);

    // Oldest byte first, dated by the exchange it belongs to: sent bytes 6..999, then the 30 received
    // bytes of the second exchange.
    QByteArray expected = "2024-05-06 07:08:09.000\r\nXMT: ";
    // The first six sent bytes were overwritten, so the first exchange's line starts at k = 6,
    // still under that exchange's own time.
    for (int k = 6; k < 1000; ++k)
        expected += QString::asprintf("[%02x]", k & 0x7F).toLatin1();
    expected += "\r\n\r\n2024-05-06 07:08:09.000\r\nRCV: ";
    for (int k = 0; k < 30; ++k)
        expected += "[55]";
    expected += "\r\n";
    EXPECT_EQ(ring.exportText(1, 1), expected);

    // Once wrapped, every append moves positions by its own length.
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray()), &shift);
    EXPECT_EQ(shift, 2);
    // Two more entries overwrite slots 6 and 7, so the oldest moves to 8 and the export begins
    // with the byte sent as value 8.
    EXPECT_EQ(ring.trafficOldest, 8);
    const QByteArray after = ring.exportText(1, 1);
    EXPECT_TRUE(after.startsWith(QByteArray("2024-05-06 07:08:09.000\r\nXMT: [08]")));
    EXPECT_TRUE(after.endsWith("[55]\r\n\r\n2024-05-06 07:08:09.000\r\nXMT: [01][02]\r\n"));
    // Protocol 1 brackets every byte, so the count of '[' equals the 1024 held entries.
    EXPECT_EQ(after.count('['), 1024);
}

TEST(TrafficRing, ExactlyFullRingWrapsToSlotZero)
{
    CTrafficRing ring;
    std::vector<quint16> full(1024, quint16(0x11));
    int shift = -1;
    append(ring, full, &shift);
    EXPECT_EQ(ring.trafficWrapped, 1);
    // Exactly 1024 entries end the write position at the end, so it wraps to 0 and the oldest is
    // slot 0. Shift is 0 because the new next slot is 0.
    EXPECT_EQ(ring.trafficNext, 0);
    EXPECT_EQ(ring.trafficOldest, 0);
    EXPECT_EQ(ring.trafficLast, 1023);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(ring.exportText(1, 1).count('['), 1024);
}

TEST(TrafficRing, ResetEmptiesPositionsAndDirections)
{
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("0102"), QByteArray::fromHex("03")));
    ring.reset();
    EXPECT_EQ(ring.held(), 0);
    // Slot 2 was written by the third entry, the received 0x03, so a zero here shows reset clears
    // directions as well as positions.
    EXPECT_EQ(ring.trafficDirections[2], 0);
    EXPECT_EQ(ring.exportText(1, 1), QByteArray());
}

TEST(TrafficRing, ExportFileReplacesContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    {
        // Old contents longer than the export make the exact comparison below fail if the file is
        // not truncated.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents that are longer than the export");
    }
    const UtcClock utc;
    CTrafficRing ring;
    append(ring, exchange(QByteArray::fromHex("01"), QByteArray::fromHex("02")));
    // Format 2 writes each byte as three decimal digits.
    ASSERT_TRUE(ring.exportToFile(path, 2, 1));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2024-05-06 07:08:09.000\r\nXMT: [001]\r\nRCV: [002]\r\n"));
    // A target inside directories that do not exist makes the export return false.
    EXPECT_FALSE(ring.exportToFile(dir.filePath(QStringLiteral("missing/dir/file.txt")), 2, 1));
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
    // Protocols 0 and 2 show printable characters bare, but space, 0x7f, CR, LF and the brackets
    // themselves get codes. Protocols 1 and 3 bracket every byte, even ':'.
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
