/*
 * Tests CTextCapture, which turns each scan of a CQuorvel64Doc into a text line of timestamp,
 * start label and values, and writes those lines to the file set in the document's capture
 * settings. captureLine picks by capture mode whether a scan yields a line: every scan, one scan
 * per period, or one line per period holding the running average of the scans folded in since the
 * last line. start, reopen, onScan and stop drive the file, and the document's capture().on
 * follows whether it is open. A FixedClock and a connection named line1 on a FakeLibrary are set
 * up before the document is built.
 */
#include "scan/TextCapture.h"

#include "link/Clock.h"
#include "link/ConnectionList.h"
#include "link/ModbusMsg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include "link/FakeLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr qint64 May6th = 1714979289; // 2024-05-06 07:08:09 UTC

// Time stands still unless a test moves it; local time is UTC.
class FixedClock : public CClock
{
public:
    // now() and nowMs() both read seconds, so moving the field moves both.
    qint64 now() const override { return seconds; }
    qint64 nowMs() const override { return seconds * 1000; }
    // Local time is UTC so that the expected timestamps do not depend on the machine's time zone.
    QDateTime localTime(qint64 s) const override { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }

    qint64 seconds = May6th;
};

class TextCaptureTest : public ::testing::Test
{
protected:
    // The clock is installed first so that objects built afterwards read the fixed time, and line1
    // is added to the list before the document names it.
    TextCaptureTest()
    {
        CClock::install(&clock);
        CConnectionSettings settings;
        settings.name = QStringLiteral("line1");
        list.add(settings, 100);
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->setConnectionName(QStringLiteral("line1"));
        // Function 3 at address 1 gives the label 40001, and the three values cover a small
        // number, zero and the largest register value.
        scan.functionCode = 3;
        scan.address = 1;
        scan.quantity = 3;
        scan.data[0] = 12;
        scan.data[1] = 0;
        scan.data[2] = 65535;
        scan.completionCode = 0;
        capture = std::make_unique<CTextCapture>(*doc);
    }
    // Teardown runs in reverse order. The capture goes before the document it was built on, and
    // the clock is uninstalled while the fixture's clock still exists.
    ~TextCaptureTest() override
    {
        capture.reset();
        doc.reset();
        CClock::install(nullptr);
    }

    // The offset is in seconds after May6th and becomes the line's timestamp.
    QByteArray lineAt(qint64 offset) { return capture->captureLine(scan, May6th + offset); }

    void setMode(qint32 mode, qint64 interval)
    {
        DocumentSetup::capture(*doc, [&](CCaptureSettings& c) {
            c.mode = mode;
            c.intervalSeconds = interval;
        });
    }

    FixedClock clock;
    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    std::unique_ptr<CQuorvel64Doc> doc;
    CModbusMsg scan; // the definition after a scan
    std::unique_ptr<CTextCapture> capture;
};

TEST_F(TextCaptureTest, EachScanWritesValuesWithoutBrackets)
{
    // Integers are zero-padded to five digits, and each line ends in CR LF.
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:  00012 00000 65535\r\n"));
    EXPECT_EQ(capture->lastCaptureTime(), May6th);
    EXPECT_EQ(lineAt(1), QByteArray("2024-05-06 07:08:10 40001:  00012 00000 65535\r\n"));
}

TEST_F(TextCaptureTest, FailedScanWritesItsStatusText)
{
    // 263 is the time-out code, and its status text takes the place of the values after the label.
    scan.completionCode = 263;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001: ** MODBUS Message TIME-OUT **\r\n"));
    scan.completionCode = 2;
    EXPECT_EQ(lineAt(1),
              QByteArray("2024-05-06 07:08:10 40001: ** MODBUS Exception Response from Slave Device ** "
                         "(exception code 02: illegal data address)\r\n"));
}

TEST_F(TextCaptureTest, LabelUsesStoredAddressAndPointType)
{
    scan.functionCode = 1;
    scan.address = 0;
    scan.quantity = 2;
    scan.data[0] = 1;
    scan.data[1] = 0;
    // Coils print as single digits, and address 0 with the coil point type is labelled 00000.
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 00000:  1 0\r\n"));
}

TEST_F(TextCaptureTest, FloatPairsWriteOneValuePerPair)
{
    // Each float takes two registers, so four registers give two values, 12.5 and -0.25, as the
    // expected line shows.
    doc->setDisplayFormat(DisplayFormat::FloatMsrf);
    scan.quantity = 4;
    scan.data[0] = 0x4148;
    scan.data[1] = 0;
    scan.data[2] = 0xBE80;
    scan.data[3] = 0;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:   12.5000  -0.2500\r\n"));
}

TEST_F(TextCaptureTest, SwappedBytesAndSixtyFourBitIntegersWriteOneValuePerGroup)
{
    doc->setDisplayFormat(DisplayFormat::FloatBadc);
    scan.quantity = 4;
    scan.data[0] = 0x4841; // 12.5 with the bytes of each register swapped
    scan.data[1] = 0;
    scan.data[2] = 0x80BE; // -0.25
    scan.data[3] = 0;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:   12.5000  -0.2500\r\n"));

    doc->setDisplayFormat(DisplayFormat::Int64Cdab);
    scan.quantity = 5;
    // Four registers make one 64-bit value. The fifth register is short of a full group and adds
    // nothing to the line.
    const quint16 words[] = {0xFF85, 0xFFFF, 0xFFFF, 0xFFFF, 7}; // -123, registers in reverse order
    std::copy(std::begin(words), std::end(words), scan.data.begin());
    EXPECT_EQ(lineAt(1), QByteArray("2024-05-06 07:08:10 40001:                  -123\r\n"));
}

TEST_F(TextCaptureTest, SelectedScansWriteOncePerPeriod)
{
    setMode(CCaptureSettings::SelectedScans, 300);
    // The period runs from the start of the capture.
    EXPECT_TRUE(lineAt(10).isEmpty());
    EXPECT_TRUE(lineAt(299).isEmpty());
    // At 300 s the first period ends. The next period is measured from this line, so 301 to 599
    // stay empty and 600 writes.
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  00012 00000 65535\r\n"));
    EXPECT_EQ(capture->lastCaptureTime(), May6th + 300);
    EXPECT_TRUE(lineAt(301).isEmpty());
    EXPECT_TRUE(lineAt(599).isEmpty());
    EXPECT_FALSE(lineAt(600).isEmpty());
}

TEST_F(TextCaptureTest, RunningAverageOfConstantPoints)
{
    setMode(CCaptureSettings::RunningAverage, 300);
    scan.data[1] = 12;
    scan.data[2] = 12;
    // Three answered scans are folded in, and none of them writes a line.
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(lineAt(s * 10).isEmpty());
    EXPECT_EQ(capture->samples(), 3);
    // The scan that writes the line is not folded in; a failing status is not written.
    scan.data[0] = 999;
    scan.completionCode = 263;
    // Averages print with three decimals. After the line the sums and count are reset, so
    // samples() and average(0) read zero.
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  12.000 12.000 12.000\r\n"));
    EXPECT_EQ(capture->samples(), 0);
    EXPECT_EQ(capture->average(0), 0.0f);
}

TEST_F(TextCaptureTest, RunningAverageOfChangingValues)
{
    setMode(CCaptureSettings::RunningAverage, 60);
    // Register 0 averages (10 + 20 + 60) / 3 = 30. The other registers hold 0 and 65535 in every
    // scan, so those are their averages.
    const quint16 values[] = {10, 20, 60};
    for (int s = 0; s < 3; ++s) {
        scan.data[0] = values[s];
        EXPECT_TRUE(lineAt(s).isEmpty());
    }
    EXPECT_EQ(lineAt(60), QByteArray("2024-05-06 07:09:09 40001:  30.000 0.000 65535.000\r\n"));
}

TEST_F(TextCaptureTest, FirstAverageLineWithoutScansHoldsZeros)
{
    setMode(CCaptureSettings::RunningAverage, 300);
    // A period with no scans at all writes zeros, not a status text.
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  0.000 0.000 0.000\r\n"));
}

TEST_F(TextCaptureTest, NothingAccumulatesWithoutAConnection)
{
    setMode(CCaptureSettings::RunningAverage, 300);
    // With no connection of that name the scan is not folded in, yet the period still closes with
    // a line of zeros.
    doc->setConnectionName(QStringLiteral("nowhere"));
    EXPECT_TRUE(lineAt(1).isEmpty());
    EXPECT_EQ(capture->samples(), 0);
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  0.000 0.000 0.000\r\n"));
}

TEST_F(TextCaptureTest, RunningAverageLeavesFailedScansOut)
{
    // A scan that failed carries the data it was sent with, not the slave's: it is not averaged in.
    setMode(CCaptureSettings::RunningAverage, 60);
    scan.data[0] = 10;
    EXPECT_TRUE(lineAt(1).isEmpty());
    scan.completionCode = Completion::Timeout;
    scan.data[0] = 0;
    EXPECT_TRUE(lineAt(2).isEmpty());
    EXPECT_EQ(capture->samples(), 1);
    scan.completionCode = Completion::Success;
    scan.data[0] = 30;
    EXPECT_TRUE(lineAt(3).isEmpty());
    // Only 10 and 30 are counted, so (10 + 30) / 2 = 20, and the time-out scan's 0 is left out.
    EXPECT_EQ(lineAt(60), QByteArray("2024-05-06 07:09:09 40001:  20.000 0.000 65535.000\r\n"));
}

TEST_F(TextCaptureTest, RunningAverageOfAPeriodWithoutAnswersWritesTheStatus)
{
    // Periods in which no scan was answered: the line gives the status text, not averages of nothing.
    struct Case
    {
        const char* what;
        qint32 during;  // the code of the scans inside the period
        qint32 trigger; // the code of the scan that writes the line
        const char* tail;
    };
    const Case cases[] = {
        {"all time-outs", Completion::Timeout, Completion::Timeout, "** MODBUS Message TIME-OUT **"},
        {"exceptions, then a time-out", 2, Completion::Timeout, "** MODBUS Message TIME-OUT **"},
        {"time-outs, then an answer", Completion::Timeout, Completion::Success,
         "** MODBUS Message TIME-OUT **"},
        {"exceptions", 2, 2,
         "** MODBUS Exception Response from Slave Device ** (exception code 02: illegal data address)"},
    };
    // at moves each case into the next 60-second period.
    qint64 at = 0;
    for (const Case& c : cases) {
        setMode(CCaptureSettings::RunningAverage, 60);
        scan.completionCode = c.during;
        EXPECT_TRUE(lineAt(at + 10).isEmpty()) << c.what;
        EXPECT_TRUE(lineAt(at + 20).isEmpty()) << c.what;
        scan.completionCode = c.trigger;
        const QByteArray line = lineAt(at + 60);
        // The text belongs to the latest failed code in the period, the trigger included. So the
        // time-outs-then-answer case still writes the time-out.
        EXPECT_TRUE(line.endsWith(QByteArray(" 40001: ") + c.tail + "\r\n")) << c.what << ": " << line.data();
        at += 60;
    }

    // The next period with answers writes averages again.
    scan.completionCode = Completion::Success;
    EXPECT_TRUE(lineAt(at + 10).isEmpty());
    // A single answered scan in the period brings averages back, and they equal the fixture's
    // values.
    EXPECT_TRUE(lineAt(at + 60).endsWith(" 40001:  12.000 0.000 65535.000\r\n"));
}

TEST_F(TextCaptureTest, StartReplacesTheFileAndWritesLinesOnScans)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    DocumentSetup::capture(*doc, [&](CCaptureSettings& c) { c.path = path; });
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous capture\r\n");
    }
    // A sample is folded in before start so the test can show that start clears it.
    setMode(CCaptureSettings::RunningAverage, 300);
    EXPECT_TRUE(lineAt(1).isEmpty());
    EXPECT_EQ(capture->samples(), 1);
    setMode(CCaptureSettings::EachScan, 0);
    // start must leave lastCaptureTime where construction put it.
    const qint64 constructed = capture->lastCaptureTime();
    ASSERT_TRUE(capture->start());
    EXPECT_EQ(doc->capture().on, 1);
    EXPECT_EQ(capture->samples(), 0);
    EXPECT_EQ(capture->lastCaptureTime(), constructed);
    capture->onScan(scan);
    clock.seconds += 2;
    scan.completionCode = 263;
    capture->onScan(scan);
    capture->stop();
    EXPECT_EQ(doc->capture().on, 0);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // start truncated the file, so the previous capture's line is gone and only the two new lines
    // remain.
    EXPECT_EQ(f.readAll(), QByteArray("2024-05-06 07:08:09 40001:  00012 00000 65535\r\n"
                                      "2024-05-06 07:08:11 40001: ** MODBUS Message TIME-OUT **\r\n"));
}

TEST_F(TextCaptureTest, ReopeningGoesOnAtTheEndOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier session\r\n");
    }
    DocumentSetup::capture(*doc, [&](CCaptureSettings& c) { c.path = path; });
    // reopen appends, so the earlier session's line stays ahead of the new one.
    ASSERT_TRUE(capture->reopen());
    EXPECT_EQ(doc->capture().on, 1);
    capture->onScan(scan);
    capture->stop();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier session\r\n"
                                      "2024-05-06 07:08:09 40001:  00012 00000 65535\r\n"));
}

TEST_F(TextCaptureTest, FileThatCannotBeCreatedLeavesCaptureOff)
{
    QTemporaryDir dir;
    DocumentSetup::capture(*doc, [&](CCaptureSettings& c) {
        // The missing folders make the open fail, so both start and reopen return false and leave
        // on at 0.
        c.path = dir.filePath(QStringLiteral("no/such/folder/capture.txt"));
    });
    EXPECT_FALSE(capture->start());
    EXPECT_EQ(doc->capture().on, 0);
    EXPECT_FALSE(capture->reopen());
    EXPECT_EQ(doc->capture().on, 0);
}

} // namespace

// A line that cannot be written (a full disk) is known at once: capture goes off and the reason names
// the file. /dev/full takes the open and refuses every write with ENOSPC.
TEST_F(TextCaptureTest, ALineThatCannotBeWrittenStopsCaptureWithTheReason)
{
    // /dev/full exists only on some systems, so the test is skipped elsewhere.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    DocumentSetup::capture(*doc, [&](CCaptureSettings& c) { c.path = QStringLiteral("/dev/full"); });
    ASSERT_TRUE(capture->start());
    EXPECT_TRUE(doc->capture().on);
    // onScan returns false when the write fails. Capture then turns off and closes the file.
    EXPECT_FALSE(capture->onScan(scan));
    EXPECT_FALSE(doc->capture().on);
    EXPECT_FALSE(capture->isOpen());
    // error() starts with the path and a colon, followed by the system's reason.
    EXPECT_TRUE(capture->error().startsWith(QStringLiteral("/dev/full: "))) << capture->error().toStdString();
    EXPECT_TRUE(capture->error().contains(QStringLiteral("space"))) << capture->error().toStdString();
}

namespace {

TEST_F(TextCaptureTest, NamedPointsGetAHeaderRowAndAreCapturedScaled)
{
    DocumentSetup::define(*doc, [&](CModbusMsg& d) {
        d.functionCode = scan.functionCode;
        d.address = scan.address;
        d.quantity = scan.quantity;
    });
    CPointMap map;
    // Point 1 is named, with a unit and a 0.5 factor, so 12 is written as 6.0. Point 2 has no
    // entry and keeps the default form. Point 3's entry writes 65535 as -1.
    map.set(1, {QStringLiteral("Flow \"A\""), CPointInfo::WindowFormat, 0.5, 0.0, QStringLiteral("m3/h"), 1});
    map.set(3, {QString(), DisplayFormat::Integer, 1.0, 0.0, QString(), -1});
    doc->setPointMap(map);
    // The header fills the timestamp's width with spaces, quotes each column, doubles any quote
    // inside a name and adds the unit in brackets. An unnamed point is headed by its own label.
    EXPECT_EQ(capture->headerLine(),
              QByteArray("                    40001:  \"Flow \"\"A\"\" [m3/h]\" \"40002\" \"40003\"\r\n"));
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:  6.0 00000 -1\r\n"));

    QTemporaryDir dir;
    DocumentSetup::capture(*doc,
                           [&](CCaptureSettings& c) { c.path = dir.filePath(QStringLiteral("c.txt")); });
    ASSERT_TRUE(capture->start());
    capture->stop();
    QFile f(dir.filePath(QStringLiteral("c.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // start writes the header first, so with no scans the file holds only the header.
    EXPECT_EQ(f.readAll(), capture->headerLine());
}

} // namespace
