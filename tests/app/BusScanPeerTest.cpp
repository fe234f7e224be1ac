// `quorvel64 scan` and `quorvel64 ident` against pymodbus slaves: a modbus/TCP server holding several
// unit ids (one of them refuses the read), an RTU server with two ids on a pty, a slave whose register
// table holds 100 registers, device identification objects, SIGINT in the middle of a scan, and a
// broadcast write on a serial line.
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Holds the result of one run of the program. exitCode stays -1 if the run timed out or crashed.
struct CommandRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// QV_BINARY_DIR is pasted in as a string literal, so the path is fixed when the test is built.
const QString kProgram = QStringLiteral(QV_BINARY_DIR "/app/quorvel64");

CommandRun runCommand(const QStringList& args)
{
    QProcess process; // killed by its destructor should a test fail half-way
    process.start(kProgram, args);
    CommandRun run;
    // If the program is still running after two minutes, the run comes back with exitCode -1 and
    // empty output.
    if (!process.waitForFinished(120000))
        return run;
    // A crash or a kill counts as -1, so it can never match an expected exit code of 0, 1 or 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QList<QByteArray> lines(const QByteArray& out)
{
    // Splitting "a\nb\n" gives "a", "b" and a trailing empty piece. That piece is dropped, so each
    // printed line is one element. Empty output gives an empty list.
    QList<QByteArray> list = out.split('\n');
    if (!list.isEmpty() && list.back().isEmpty())
        list.removeLast();
    return list;
}

QString tcp(const peers::PymodbusSlave& slave)
{
    // This is the connection string the program takes for a modbus/TCP slave on the loopback port
    // the slave listens on.
    return QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port());
}

// Builds slave options with the unit ids it serves, the ids that refuse the read and the identity
// string. An empty vector or string leaves that part unset.
peers::PymodbusSlave::Options units(std::vector<int> ids, std::vector<int> refusing = {},
                                    std::string identity = {})
{
    peers::PymodbusSlave::Options o;
    o.units = std::move(ids);
    o.refusingUnits = std::move(refusing);
    o.identity = std::move(identity);
    return o;
}

// The value holds name=value pairs separated by semicolons. The ident test expects them back in
// this same order, one "name: value" line each.
const char* const kIdentity =
    "VendorName=Vorlant Test;ProductCode=QV-7;MajorMinorRevision=2.5;ModelName=Bench";

TEST(BusScanPeer, TcpServerWithSeveralUnitsIsFoundInOrderWithTheRefusingOneShown)
{
    // The slave serves units 3, 5 and 17, and unit 5 refuses the read.
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp, {}, units({3, 5, 17}, {5}, kIdentity));
    // Scanning 0-20 with --json prints one JSON line per unit found. Silent ids print nothing, so
    // exactly three lines come back.
    const CommandRun run = runCommand({QStringLiteral("scan"), tcp(slave), QStringLiteral("--slaves=0-20"),
                                       QStringLiteral("--timeout=150"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> found = lines(run.out);
    ASSERT_EQ(found.size(), 3) << run.out.toStdString();
    EXPECT_EQ(found[0], R"({"slave":3,"answer":"data","exception":null})");
    EXPECT_EQ(found[1], R"({"slave":5,"answer":"exception","exception":2})");
    EXPECT_EQ(found[2], R"({"slave":17,"answer":"data","exception":null})");
    // QProcess hands the child pipes, not a terminal, so the progress bar must stay off and stderr
    // empty.
    EXPECT_TRUE(run.err.isEmpty()) << "no progress bar when stderr is no terminal: " << run.err.toStdString();

    // The same with identification, as text.
    const CommandRun ident = runCommand({QStringLiteral("scan"), tcp(slave), QStringLiteral("--slaves=3-5"),
                                         QStringLiteral("--timeout=150"), QStringLiteral("--ident")});
    ASSERT_EQ(ident.exitCode, 0) << ident.err.toStdString();
    const QString text = QString::fromUtf8(ident.out);
    // With --ident, each found unit's line is followed by its identification objects, indented by
    // four spaces.
    EXPECT_TRUE(text.startsWith(QStringLiteral("3 data\n    VendorName: Vorlant Test\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n5 exception 02 (illegal data address)\n")))
        << text.toStdString();
}

TEST(BusScanPeer, IdentificationObjectsArePrintedByName)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp, {}, units({3}, {}, kIdentity));
    // ident prints the identification objects in the order the slave gave them, one "name: value"
    // line each.
    const CommandRun run = runCommand({QStringLiteral("ident"), tcp(slave), QStringLiteral("--slave=3")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> out = lines(run.out);
    ASSERT_GE(out.size(), 4) << run.out.toStdString();
    EXPECT_EQ(out[0], "VendorName: Vorlant Test");
    EXPECT_EQ(out[1], "ProductCode: QV-7");
    EXPECT_EQ(out[2], "MajorMinorRevision: 2.5");
    EXPECT_EQ(out[3], "ModelName: Bench");
    // pymodbus answers Report Slave ID as well.
    EXPECT_TRUE(out.back().startsWith("SlaveId: ")) << run.out.toStdString();

    const CommandRun json = runCommand(
        {QStringLiteral("ident"), tcp(slave), QStringLiteral("--slave=3"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(o.value("slave").toInt(), 3);
    const QJsonObject id = o.value("identification").toObject();
    EXPECT_EQ(id.value("VendorName").toString(), "Vorlant Test");
    EXPECT_EQ(id.value("ModelName").toString(), "Bench");

    // A unit that is not there tells nothing.
    const CommandRun none = runCommand(
        {QStringLiteral("ident"), tcp(slave), QStringLiteral("--slave=4"), QStringLiteral("--timeout=150")});
    // A unit that does not answer gives exit code 1 and no output. The reason goes to stderr.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains("device identification")) << none.err.toStdString();
}

TEST(BusScanPeer, RtuLineWithTwoIds)
{
    peers::PtyPair line;
    // The slave sits on one end of the pty pair and the program opens the other end as its serial
    // device.
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath(), units({2, 9}));
    const QString connection =
        QStringLiteral("rtu:%1?baud=115200").arg(QString::fromStdString(line.masterPath()));
    const CommandRun run = runCommand({QStringLiteral("scan"), connection, QStringLiteral("--slaves=1-10"),
                                       QStringLiteral("--timeout=100"), QStringLiteral("--poll-delay=0")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "2 data\n9 data\n");

    // Slave 0 is the broadcast here: nobody would answer it.
    const CommandRun zero = runCommand({QStringLiteral("scan"), connection, QStringLiteral("--slaves=0-3")});
    // Exit code 2 marks a refused command line. On a serial line, id 0 in the range is rejected
    // outright rather than scanned.
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_TRUE(zero.err.contains("broadcast")) << zero.err.toStdString();
}

TEST(BusScanPeer, SweepReportsExactlyTheBlockOfHoldingRegisters)
{
    peers::PymodbusSlave::Options o;
    // A table of 100 registers means holding registers 40001-40100 exist. Everything above them
    // fails with illegal data address.
    o.size = 100;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp, {}, o);
    // Using --range=1-400 asks for 400 registers. Reported in the 4xxxx numbering, that is
    // 40001-40400, split into a readable block and a refused block.
    const CommandRun run = runCommand({QStringLiteral("scan"), tcp(slave), QStringLiteral("--slave=1"),
                                       QStringLiteral("--map"), QStringLiteral("--range=1-400")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "40001-40100 readable\n40101-40400 illegal data address\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // A bound too small to settle it says so, and claims nothing it did not see.
    const CommandRun bounded = runCommand({QStringLiteral("scan"), tcp(slave), QStringLiteral("--slave=1"),
                                           QStringLiteral("--map"), QStringLiteral("--range=1-400"),
                                           QStringLiteral("--max-requests=3"), QStringLiteral("--json")});
    // Three requests are not enough to see any readable register. The run ends with exit code 1
    // and names the --max-requests limit.
    EXPECT_EQ(bounded.exitCode, 1) << "nothing readable seen in three requests";
    EXPECT_TRUE(bounded.err.contains("--max-requests")) << bounded.err.toStdString();
    for (const QByteArray& l : lines(bounded.out)) {
        const QJsonObject r = QJsonDocument::fromJson(l).object();
        EXPECT_NE(r.value("state").toString(), "readable") << l.toStdString();
        // Any exception block reported under the limit must carry exact=false, because its edges
        // were not pinned down.
        if (r.value("state").toString() == "exception")
            EXPECT_FALSE(r.value("exact").toBool()) << l.toStdString();
    }
}

TEST(BusScanPeer, SigintEndsTheScanWithWhatWasFound)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp, {}, units({1}));
    QProcess process;
    // A 5000 ms time-out keeps the scan waiting on slave 2 for long enough that SIGINT arrives
    // mid-scan.
    process.start(kProgram, {QStringLiteral("scan"), tcp(slave), QStringLiteral("--timeout=5000")});
    ASSERT_TRUE(process.waitForStarted());
    // Slave 1 answers at once; the scan then waits on slave 2.
    QByteArray out;
    // Output is read until the first full line arrives. That gives the slave-1 result before the
    // signal is sent.
    while (!out.contains('\n') && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    ASSERT_EQ(out, "1 data\n");
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << "a slave was found";
    // The interrupt message reports how many ids were tried out of the total, here 1 of 247.
    EXPECT_TRUE(process.readAllStandardError().contains("interrupted after 1 of 247 ids"));
}

TEST(BusScanPeer, BroadcastWriteOnASerialLine)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    const QString connection =
        QStringLiteral("rtu:%1?baud=115200").arg(QString::fromStdString(line.masterPath()));
    // Slave 0 on an RTU line is a broadcast, so the write gets no answer and must still exit 0.
    const CommandRun run = runCommand({QStringLiteral("write"), connection, QStringLiteral("--slave=0"),
                                       QStringLiteral("--type=register"), QStringLiteral("--address=31"),
                                       QStringLiteral("4321")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "broadcast sent (no answer expected)\n");
    // Every slave took it (this one shares its table among all ids).
    const CommandRun read =
        runCommand({QStringLiteral("poll"), connection, QStringLiteral("--slave=1"),
                    QStringLiteral("--type=3"), QStringLiteral("--address=31"), QStringLiteral("--length=1"),
                    QStringLiteral("--count=1"), QStringLiteral("--json")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("4321")) << read.out.toStdString();
}

} // namespace
