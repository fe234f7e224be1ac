/*
 * Tests the headless poller: it drives the document's scan cycle against a fake link library and,
 * after each completed poll, writes the document's data screen as text. A failed poll writes a
 * status line before the register lines. With a positive count the poller emits finished with the
 * last poll's outcome. With scan rate 0, each completion queues the next poll on the event loop
 * instead of calling it directly. The static helpers render the same values as screen text, a JSON
 * line or a CSV header, using any point map the document holds.
 */
#include "scan/HeadlessPoller.h"

#include "link/Clock.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "scan/TextCapture.h"
#include "support/DocumentSetup.h"

#include "link/FakeLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HeadlessPollerTest : public ::testing::Test
{
protected:
    // Every test starts from the same document: holding registers read with function code 3, two
    // points from address 10, which the printed lines label 40010 and 40011.
    HeadlessPollerTest()
    {
        CConnectionSettings settings;
        settings.name = QStringLiteral("127.0.0.1");
        // The connection is kept in line so that answer() can finish requests on it.
        line = list.add(settings, 100);
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->onNewDocument(QStringLiteral("poll"));
        DocumentSetup::define(*doc, [](CModbusMsg& d) {
            d.functionCode = 3;
            d.address = 10;
            d.quantity = 2;
        });
        buffer.open(QIODevice::ReadWrite);
    }
    // Members are destroyed in reverse order, so buffer would go before doc; resetting doc here
    // ends the document and its workers while buffer still exists.
    ~HeadlessPollerTest() override { doc.reset(); }

    // Queues a fake reply whose header matches the document's current definition, then tells the
    // line its request is done, so the reply reaches whatever poll is outstanding.
    void answer(int result, std::vector<quint16> words = {})
    {
        const CModbusMsg& d = doc->definition();
        library.answers.push_back(
            {result, {d.slave, d.functionCode, d.address, d.quantity}, std::move(words), {}});
        line->requestDone(0, 0);
    }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CConnect* line = nullptr;
    std::unique_ptr<CQuorvel64Doc> doc;
    QBuffer buffer;
};

TEST_F(HeadlessPollerTest, PrintsWhatTheDataViewShows)
{
    doc->setDisplayFormat(DisplayFormat::FloatMsrf);
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_TRUE(poller.isOutstanding());
    // The two words are read together as one value, 12.5, on the first address, which leaves the
    // second address's line empty.
    answer(0, {0x4148, 0x0000});
    EXPECT_EQ(buffer.data(), QByteArray("40010:  12.5000\n40011:\n"));
    answer(0, {}); // nothing outstanding: ignored by the connection
    EXPECT_EQ(poller.completedPolls(), 1);

    doc->notifyViews(UpdateHint::ScanRate); // other hints print nothing
    EXPECT_EQ(buffer.data().count('\n'), 2);
}

TEST_F(HeadlessPollerTest, EveryPollPrintsItsScreenAndChangesShowAtOnce)
{
    // The screen of a poll that changed nothing is the last one again; anything it is made of changes it.
    CHeadlessPoller poller(*doc, buffer, 0);
    // Runs exactly one poll and returns only what that poll printed: the buffer is emptied and
    // rewound, a tick sends the request, and answer() completes it.
    const auto next = [&](int result, std::vector<quint16> words) {
        buffer.buffer().clear();
        buffer.seek(0);
        poller.cycle().tick();
        answer(result, std::move(words));
        return buffer.data();
    };
    EXPECT_EQ(next(0, {1, 2}), QByteArray("40010: <00001>\n40011: <00002>\n"));
    EXPECT_EQ(next(0, {1, 2}), QByteArray("40010: <00001>\n40011: <00002>\n"));
    EXPECT_EQ(next(0, {1, 3}), QByteArray("40010: <00001>\n40011: <00003>\n"));
    // Code 263 prints the time-out status first, then the lines still show the last values.
    EXPECT_EQ(next(263, {1, 3}),
              QByteArray("** MODBUS Message TIME-OUT **\n40010: <00001>\n40011: <00003>\n"));
    EXPECT_EQ(next(0, {1, 3}), QByteArray("40010: <00001>\n40011: <00003>\n"));
    doc->setDisplayFormat(DisplayFormat::Hex);
    EXPECT_EQ(next(0, {1, 3}), QByteArray("40010: <0001H>\n40011: <0003H>\n"));
    doc->toggleHexAddresses();
    // Address 10 is now printed as 000AH, and the change shows on the very next poll.
    EXPECT_EQ(next(0, {1, 3}), QByteArray(" 000AH: <0001H>\n 000BH: <0003H>\n"));
    EXPECT_EQ(poller.completedPolls(), 7);
}

TEST_F(HeadlessPollerTest, FirstPollCanWaitForTheLineToOpen)
{
    CHeadlessPoller poller(*doc, buffer, 0);
    // The start is put off, so nothing is sent straight away; the loop then turns the event loop
    // for up to ten seconds until the delayed first poll goes out.
    poller.start(20);
    EXPECT_TRUE(library.sent.empty());
    QDeadlineTimer deadline(10000);
    while (library.sent.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(library.sent.size(), 1u);
    EXPECT_TRUE(poller.isOutstanding());
}

TEST_F(HeadlessPollerTest, LongRegisterConnectionShowsTwoWordsPerPoint)
{
    line->settings().protocol = 3;
    DocumentSetup::define(*doc, [](CModbusMsg& d) { d.address = 5001; });
    doc->setDisplayFormat(DisplayFormat::FloatMsrf); // not offered on these links: the block's range decides
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    // Four words make two points: 0x0001,0x0000 shows as 1, and the all-ones pair shows as -1.
    answer(0, {0x0001, 0x0000, 0xFFFF, 0xFFFF});
    EXPECT_EQ(buffer.data(), QByteArray("45001: <00000001>\n45002: <000000-1>\n"));
}

TEST_F(HeadlessPollerTest, FailedPollPrintsStatusThenLines)
{
    doc->toggleHexAddresses();
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    // Hex addresses hold on a failed poll as well; the one word given fills the first point and
    // the second shows zero.
    answer(263, {7});
    EXPECT_EQ(buffer.data(), QByteArray("** MODBUS Message TIME-OUT **\n 000AH: <00007>\n 000BH: <00000>\n"));
    EXPECT_EQ(poller.lastCode(), 263);
}

TEST_F(HeadlessPollerTest, AnExceptionNamesItsCode)
{
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    answer(2, {});
    EXPECT_TRUE(buffer.data().startsWith("** MODBUS Exception Response from Slave Device ** "
                                         "(exception code 02: illegal data address)\n"))
        << buffer.data().constData();
}

TEST_F(HeadlessPollerTest, CountEndsWithTheLastPollsOutcome)
{
    struct Case
    {
        std::vector<int> results;
        int exitCode;
    };
    // Only the last poll decides the exit code: {263, 2, 0} ends with 0 even though earlier polls
    // failed, while {0, 0, 263} ends with 1.
    const std::vector<Case> cases = {{{0, 0, 0}, 0}, {{0, 0, 263}, 1}, {{263, 2, 0}, 0}};
    for (const Case& c : cases) {
        // Set again on each pass, because every case shares the fixture's document.
        doc->setScanRate(0);
        CHeadlessPoller poller(*doc, buffer, qint64(c.results.size()));
        int finished = -1;
        QObject::connect(&poller, &CHeadlessPoller::finished, [&](int code) { finished = code; });
        const size_t sentBefore = library.sent.size();
        poller.start();
        for (int result : c.results) {
            EXPECT_EQ(finished, -1);
            ASSERT_TRUE(poller.isOutstanding());
            answer(result, {1, 2});
            // The next poll waits for the event loop's turn.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(finished, c.exitCode);
        // Rate 0: each completion sent the next poll, and the last one sent none.
        EXPECT_EQ(library.sent.size() - sentBefore, c.results.size());
        EXPECT_FALSE(poller.isOutstanding());
        EXPECT_EQ(line->queueSize(), 0);
    }
}

TEST_F(HeadlessPollerTest, RateZeroWithoutConnectionRetriesFromTheEventLoop)
{
    // The name matches no connection in the list, so no request can be sent.
    doc->setConnectionName(QStringLiteral("gone"));
    doc->setScanRate(0);
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    // After five turns of the event loop the document holds completion code 266 and the library
    // has still seen nothing.
    EXPECT_EQ(doc->definition().completionCode, 266);
    EXPECT_TRUE(library.sent.empty());
    // Stopped explicitly so that no retry stays queued after the test.
    poller.stop();
}

TEST_F(HeadlessPollerTest, RateZeroWithARefusingLibraryDoesNotRecurse)
{
    for (int k = 0; k < 100; ++k)
        library.submitResults.push_back(259);
    doc->setScanRate(0);
    CHeadlessPoller poller(*doc, buffer, 3);
    int finished = -1;
    QObject::connect(&poller, &CHeadlessPoller::finished, [&](int code) { finished = code; });
    poller.start();
    // The first refused poll completes inside start() itself; the other two complete only on later
    // turns of the event loop.
    EXPECT_EQ(poller.completedPolls(), 1);
    for (int k = 0; k < 10 && finished < 0; ++k)
        QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(poller.completedPolls(), 3);
    // Each of the three refused polls printed its own status line.
    EXPECT_EQ(buffer.data().count("** Invalid Slave Id **"), 3);
}

TEST_F(HeadlessPollerTest, WritesCaptureLinesBeforePrinting)
{
    class Clock : public CClock
    {
    public:
        // A fixed time makes the capture line's timestamp predictable; localTime uses UTC so the
        // test does not depend on the machine's time zone.
        qint64 now() const override { return 1714979289; }
        QDateTime localTime(qint64 s) const override { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }
    } clock;
    struct Installed
    {
        explicit Installed(const CClock& c) { CClock::install(&c); }
        // Removes the fake clock at scope exit so that later tests use the normal one.
        ~Installed() { CClock::install(nullptr); }
    } installed(clock);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.txt"));
    DocumentSetup::capture(*doc, [&](CCaptureSettings& c) { c.path = path; });
    {
        CHeadlessPoller poller(*doc, buffer, 0);
        ASSERT_TRUE(poller.cycle().startCapture());
        poller.start();
        answer(0, {12, 65535});
        poller.cycle().stopCapture();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The capture file gets one line per poll, with a time stamp and both values, and CRLF
    // endings; the screen text is written as well.
    EXPECT_EQ(f.readAll(), QByteArray("2024-05-06 07:08:09 40010:  00012 65535\r\n"));
    EXPECT_EQ(buffer.data(), QByteArray("40010: <00012>\n40011: <65535>\n"));
}

} // namespace

namespace {

TEST_F(HeadlessPollerTest, AMapNamesScalesAndUnitsEveryOutput)
{
    CPointMap map;
    map.set(10,
            {QStringLiteral("Line voltage L1"), CPointInfo::WindowFormat, 0.1, 0.0, QStringLiteral("V"), -1});
    doc->restorePointMap(map);
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    answer(0, {2305, 7});
    EXPECT_EQ(buffer.data(), QByteArray("40010 Line voltage L1  230.5 V\n40011: <00007>\n"));

    const QDateTime when = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QByteArray json = CHeadlessPoller::jsonLine(*doc, QStringLiteral("tcp://h"), when);
    EXPECT_TRUE(
        json.contains(R"("labels":["40010","40011"],"names":["Line voltage L1",""],"units":["V",""])"))
        << json.toStdString();
    // JSON carries the scaled value, 230.5, for the mapped point, and the raw word for the other.
    EXPECT_TRUE(json.contains(R"("values":[230.5,7])")) << json.toStdString();
    // The CSV header names the mapped column by name and address, and the other by address alone.
    EXPECT_EQ(CHeadlessPoller::csvHeader(*doc), QByteArray("time,Line voltage L1 (40010),40011\n"));

    // Raw values: the register as read, in every output.
    doc->setShowRawValues(true);
    // With raw values on, every output shows 2305 again, while the name stays.
    EXPECT_TRUE(
        CHeadlessPoller::jsonLine(*doc, QStringLiteral("tcp://h"), when).contains(R"("values":[2305,7])"));
    EXPECT_EQ(CHeadlessPoller::screenText(*doc),
              QByteArray("40010 Line voltage L1  02305\n40011: <00007>\n"));
}

TEST_F(HeadlessPollerTest, WithoutAMapJsonHasNoNames)
{
    CHeadlessPoller poller(*doc, buffer, 0);
    poller.start();
    answer(0, {1, 2});
    const QByteArray json = CHeadlessPoller::jsonLine(*doc, QStringLiteral("tcp://h"),
                                                      QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // Without a point map the JSON line leaves out the names key entirely.
    EXPECT_FALSE(json.contains("names")) << json.toStdString();
}

} // namespace
