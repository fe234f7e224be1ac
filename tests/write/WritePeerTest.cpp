// `quorvel64 write` as a user runs it, against pymodbus over loopback TCP and an RTU pty; the slave's
// memory is read back with `quorvel64 poll`. Raw frames with a good and a corrupted checksum go through
// the window's writer over the real library.
#include "app/HeadlessSession.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"
#include "scan/Quorvel64Doc.h"
#include "write/ScanWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Run
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

Run quorvel(const QString& command, const QStringList& args)
{
    QProcess process; // killed by its destructor should a test fail half-way
    process.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), QStringList{command} + args);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

QStringList split(const char* args)
{
    return QString::fromLatin1(args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Writes and reads back on one connection; each row: the write, then the poll that shows its effect.
void writeAndReadBack(const QString& connection)
{
    struct Case
    {
        const char* write;
        const char* poll;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"--type coil --address 11 1", "--type 1 --address 11 --length 1", "00011: <1>\n"},
        {"--type coil --address 21 0 0 1 1 0", "--type 1 --address 21 --length 5",
         "00021: <0>\n00022: <0>\n00023: <1>\n00024: <1>\n00025: <0>\n"},
        {"--type register --address 31 --format integer -2", "--type 3 --address 31 --length 1 --format hex",
         "40031: <FFFEH>\n"},
        {"--type register --address 41 --format hex 1234 ABCD 0x00ff",
         "--type 3 --address 41 --length 3 --format hex", "40041: <1234H>\n40042: <ABCDH>\n40043: <00FFH>\n"},
        {"--type register --address 51 --format float-msrf 3.5",
         "--type 3 --address 51 --length 2 --format hex", "40051: <4060H>\n40052: <0000H>\n"},
        {"--type register --address 61 --format float-lsrf 3.5",
         "--type 3 --address 61 --length 2 --format hex", "40061: <0000H>\n40062: <4060H>\n"},
        {"--type register --address 71 --format double-msrf -2.5",
         "--type 3 --address 71 --length 4 --format hex",
         "40071: <C004H>\n40072: <0000H>\n40073: <0000H>\n40074: <0000H>\n"},
        {"--type register --address 81 --format double-lsrf -2.5",
         "--type 3 --address 81 --length 4 --format hex",
         "40081: <0000H>\n40082: <0000H>\n40083: <0000H>\n40084: <C004H>\n"},
        // Register 91 holds 90 (0x005A): (0x005A AND 0x00F0) OR (0x0005 AND NOT 0x00F0).
        {"--mask 91 0x00F0 0x0005", "--type 3 --address 91 --length 1 --format hex", "40091: <0055H>\n"},
        // The forcing option sends a single write as function 16.
        {"--type register --address 95 --force-multiple 7", "--type 3 --address 95 --length 1",
         "40095: <00007>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        const Run w = quorvel(QStringLiteral("write"), QStringList{connection} + split(c.write));
        EXPECT_EQ(w.exitCode, 0) << w.err;
        const Run p = quorvel(QStringLiteral("poll"),
                              QStringList{connection} + split(c.poll) + split("--count 1 --rate 0"));
        EXPECT_EQ(p.exitCode, 0) << p.err;
        EXPECT_EQ(p.out, c.expected);
    }

    // The slave refuses a write past its memory (size 1000): exception 02.
    const Run refused =
        quorvel(QStringLiteral("write"), QStringList{connection} + split("--type register --address 2000 1"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(
        refused.err.find(
            "** MODBUS Exception Response from Slave Device ** (exception code 02: illegal data address)"),
        std::string::npos)
        << refused.err;

    // A raw read of registers 1 and 2 (frame addresses 0 and 1 hold 0 and 1).
    const Run raw = quorvel(QStringLiteral("write"),
                            {connection, QStringLiteral("--raw"), QStringLiteral("01 03 00 00 00 02")});
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out.substr(0, 20), "01 03 04 00 00 00 01");
    const Run rawRefused =
        quorvel(QStringLiteral("write"), {connection, QStringLiteral("--raw=0103FFFF0002")});
    EXPECT_EQ(rawRefused.exitCode, 1);
    EXPECT_EQ(rawRefused.out.substr(0, 8), "01 83 02");
}

peers::PymodbusSlave::Options small()
{
    peers::PymodbusSlave::Options o;
    o.size = 1000;
    return o;
}

} // namespace

TEST(WritePeerTest, EveryKindOverTcp)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp, {}, small());
    writeAndReadBack(QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port()));
}

TEST(WritePeerTest, EveryKindOverAnRtuLine)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath(), small());
    writeAndReadBack(
        QStringLiteral("rtu:%1?baud=115200&timeout=1000").arg(QString::fromStdString(line.masterPath())));
}

TEST(WritePeerTest, RawFramesWithGoodAndCorruptedChecksum)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath(), small());
    CConnectionUri uri;
    QString error;
    ASSERT_TRUE(CConnectionUri::parse(
        QStringLiteral("rtu:%1?baud=115200&timeout=500").arg(QString::fromStdString(line.masterPath())), uri,
        error));
    CHeadlessSession session(-1);
    CConnect* connection = session.open(uri, error);
    ASSERT_NE(connection, nullptr) << error.toStdString();
    CQuorvel64Doc doc(session.host());
    doc.setConnectionName(connection->name());
    CScanWriter writer(doc);

    const auto send = [&](const QByteArray& frame) {
        EXPECT_TRUE(writer.sendCommand(frame, connection->name()));
        QElapsedTimer clock;
        clock.start();
        while (writer.isWaiting() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(writer.isWaiting());
    };
    // Register 3 (frame address 2) holds 2: 01 03 00 02 00 01 with its CRC 25 CA.
    send(QByteArray::fromHex("010300020001"
                             "25CA"));
    EXPECT_EQ(writer.lastCommandCode(), Completion::Success);
    EXPECT_EQ(writer.lastResponse().toHex().toStdString(), "0103020002"
                                                           "3985");
    // The same frame with a corrupted CRC: the slave discards it and nothing comes back.
    send(QByteArray::fromHex("010300020001"
                             "25CB"));
    EXPECT_EQ(writer.lastCommandCode(), Completion::Timeout);
    EXPECT_TRUE(writer.lastResponse().isEmpty());
}
