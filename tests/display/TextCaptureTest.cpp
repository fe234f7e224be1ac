#include "display/TextCapture.h"

#include "link/ConnectionList.h"
#include "link/ModbusMsg.h"
#include "scan/Clock.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 May6th = 1714979289; // 2024-05-06 07:08:09 UTC

// Time stands still unless a test moves it; local time is UTC.
class FixedClock : public CClock
{
public:
    qint64 now() const override { return seconds; }
    qint64 nowMs() const override { return seconds * 1000; }
    QDateTime localTime(qint64 s) const override { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }

    qint64 seconds = May6th;
};

class TextCaptureTest : public ::testing::Test
{
protected:
    TextCaptureTest()
    {
        CClock::install(&clock);
        CConnectionSettings settings;
        settings.name = QStringLiteral("line1");
        list.add(settings, 100);
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->connectionName = QStringLiteral("line1");
        CModbusMsg& d = doc->pollDefinition;
        d.functionCode = 3;
        d.address = 1;
        d.quantity = 3;
        d.data[0] = 12;
        d.data[1] = 0;
        d.data[2] = 65535;
        d.completionCode = 0;
    }
    ~TextCaptureTest() override
    {
        doc.reset();
        CClock::install(nullptr);
    }

    QByteArray lineAt(qint64 offset)
    {
        return CTextCapture::captureLine(*doc, doc->pollDefinition, May6th + offset);
    }

    FixedClock clock;
    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    std::unique_ptr<CQuorvel64Doc> doc;
};

TEST_F(TextCaptureTest, EachScanWritesValuesWithoutBrackets)
{
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:  00012 00000 65535\r\n"));
    EXPECT_EQ(doc->lastCaptureTime, May6th);
    EXPECT_EQ(lineAt(1), QByteArray("2024-05-06 07:08:10 40001:  00012 00000 65535\r\n"));
}

TEST_F(TextCaptureTest, FailedScanWritesItsStatusText)
{
    doc->pollDefinition.completionCode = 263;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001: ** MODBUS Message TIME-OUT **\r\n"));
    doc->pollDefinition.completionCode = 2;
    EXPECT_EQ(lineAt(1),
              QByteArray("2024-05-06 07:08:10 40001: ** MODBUS Exception Response from Slave Device **\r\n"));
}

TEST_F(TextCaptureTest, LabelUsesStoredAddressAndPointType)
{
    doc->pollDefinition.functionCode = 1;
    doc->pollDefinition.address = 0;
    doc->pollDefinition.quantity = 2;
    doc->pollDefinition.data[0] = 1;
    doc->pollDefinition.data[1] = 0;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 00000:  1 0\r\n"));
}

TEST_F(TextCaptureTest, FloatPairsWriteOneValuePerPair)
{
    doc->displayFormat = CQuorvel64Doc::FloatMsrf;
    CModbusMsg& d = doc->pollDefinition;
    d.quantity = 4;
    d.data[0] = 0x4148;
    d.data[1] = 0;
    d.data[2] = 0xBE80;
    d.data[3] = 0;
    EXPECT_EQ(lineAt(0), QByteArray("2024-05-06 07:08:09 40001:   12.5000  -0.2500\r\n"));
}

TEST_F(TextCaptureTest, SelectedScansWriteOncePerPeriod)
{
    doc->captureMode = 1;
    doc->captureInterval = 300;
    // The period runs from the document's construction.
    EXPECT_TRUE(lineAt(10).isEmpty());
    EXPECT_TRUE(lineAt(299).isEmpty());
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  00012 00000 65535\r\n"));
    EXPECT_EQ(doc->lastCaptureTime, May6th + 300);
    EXPECT_TRUE(lineAt(301).isEmpty());
    EXPECT_TRUE(lineAt(599).isEmpty());
    EXPECT_FALSE(lineAt(600).isEmpty());
}

TEST_F(TextCaptureTest, RunningAverageOfConstantPoints)
{
    doc->captureMode = 2;
    doc->captureInterval = 300;
    doc->pollDefinition.data[1] = 12;
    doc->pollDefinition.data[2] = 12;
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(lineAt(s * 10).isEmpty());
    EXPECT_EQ(doc->captureSamples, 3);
    // The scan that writes the line is not folded in; a failing status is not written.
    doc->pollDefinition.data[0] = 999;
    doc->pollDefinition.completionCode = 263;
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  12.000 12.000 12.000\r\n"));
    EXPECT_EQ(doc->captureSamples, 0);
    EXPECT_EQ(doc->captureAverages[0], 0.0f);
}

TEST_F(TextCaptureTest, RunningAverageOfChangingValues)
{
    doc->captureMode = 2;
    doc->captureInterval = 60;
    const quint16 values[] = {10, 20, 60};
    for (int s = 0; s < 3; ++s) {
        doc->pollDefinition.data[0] = values[s];
        EXPECT_TRUE(lineAt(s).isEmpty());
    }
    EXPECT_EQ(lineAt(60), QByteArray("2024-05-06 07:09:09 40001:  30.000 0.000 65535.000\r\n"));
}

TEST_F(TextCaptureTest, FirstAverageLineWithoutScansHoldsZeros)
{
    doc->captureMode = 2;
    doc->captureInterval = 300;
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  0.000 0.000 0.000\r\n"));
}

TEST_F(TextCaptureTest, NothingAccumulatesWithoutAConnection)
{
    doc->captureMode = 2;
    doc->captureInterval = 300;
    doc->connectionName = QStringLiteral("nowhere");
    EXPECT_TRUE(lineAt(1).isEmpty());
    EXPECT_EQ(doc->captureSamples, 0);
    EXPECT_EQ(lineAt(300), QByteArray("2024-05-06 07:13:09 40001:  0.000 0.000 0.000\r\n"));
}

TEST_F(TextCaptureTest, StartReplacesTheFileAndWritesLinesOnScans)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    doc->capturePath = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile old(doc->capturePath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous capture\r\n");
    }
    doc->captureSamples = 5;
    const qint64 constructed = doc->lastCaptureTime;
    CTextCapture capture(*doc);
    ASSERT_TRUE(capture.start());
    EXPECT_EQ(doc->captureOn, 1);
    EXPECT_EQ(doc->captureSamples, 0);
    EXPECT_EQ(doc->lastCaptureTime, constructed);
    capture.onScan(doc->pollDefinition);
    clock.seconds += 2;
    doc->pollDefinition.completionCode = 263;
    capture.onScan(doc->pollDefinition);
    capture.stop();
    EXPECT_EQ(doc->captureOn, 0);

    QFile f(doc->capturePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2024-05-06 07:08:09 40001:  00012 00000 65535\r\n"
                                      "2024-05-06 07:08:11 40001: ** MODBUS Message TIME-OUT **\r\n"));
}

TEST_F(TextCaptureTest, FileThatCannotBeCreatedLeavesCaptureOff)
{
    QTemporaryDir dir;
    doc->capturePath = dir.filePath(QStringLiteral("no/such/folder/capture.txt"));
    CTextCapture capture(*doc);
    EXPECT_FALSE(capture.start());
    EXPECT_EQ(doc->captureOn, 0);
    EXPECT_FALSE(capture.reopen());
    EXPECT_EQ(doc->captureOn, 0);
}

} // namespace
