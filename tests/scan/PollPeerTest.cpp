// `quorvel64 poll` against a real slave (pymodbus over loopback TCP), run as the executable a user runs.
#include "peers/FixtureSlave.h"
#include "peers/FreePort.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

struct PollRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

PollRun poll(const QStringList& args)
{
    QProcess process; // killed by its destructor should a test fail half-way
    process.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), QStringList{QStringLiteral("poll")} + args);
    PollRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString tcp(const peers::PymodbusSlave& slave, const char* query = "")
{
    return QStringLiteral("tcp://127.0.0.1:%1%2").arg(slave.port()).arg(QLatin1String(query));
}

class PollPeerTest : public ::testing::Test
{
protected:
    peers::PymodbusSlave slave{peers::PymodbusSlave::Tcp};
};

// Holding register n of the slave holds n: registers 16712 … 16715 are 0x4148 … 0x414B.
TEST_F(PollPeerTest, HoldingRegistersAsFloatInBothRegisterOrders)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"float-msrf", "416713:  12.5159\n416714:\n416715:  12.6409\n416716:\n"},
        {"float-lsrf", "416713:  12.5784\n416714:\n416715:  12.7034\n416716:\n"},
        {"hex", "416713: <4148H>\n416714: <4149H>\n416715: <414AH>\n416716: <414BH>\n"},
    };
    for (const Case& c : cases) {
        const PollRun run =
            poll({tcp(slave), QStringLiteral("--type"), QStringLiteral("3"), QStringLiteral("--address"),
                  QStringLiteral("16713"), QStringLiteral("--length"), QStringLiteral("4"),
                  QStringLiteral("--format"), QLatin1String(c.format), QStringLiteral("--count"),
                  QStringLiteral("2"), QStringLiteral("--rate"), QStringLiteral("0")});
        EXPECT_EQ(run.exitCode, 0) << c.format << ": " << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), std::string(c.expected) + c.expected) << c.format;
    }
}

TEST_F(PollPeerTest, CoilsAndInputRegistersWithHexAddresses)
{
    PollRun run = poll({tcp(slave), QStringLiteral("--type=1"), QStringLiteral("--address=1"),
                        QStringLiteral("--length=4"), QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "00001: <0>\n00002: <1>\n00003: <0>\n00004: <1>\n");

    // Input register n holds 7n: the block from register 10 (frame address 9) shows 63, 70.
    run =
        poll({tcp(slave), QStringLiteral("--type=4"), QStringLiteral("--address=10"),
              QStringLiteral("--length=2"), QStringLiteral("--hex-addresses"), QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), " 000AH: <00063>\n 000BH: <00070>\n");
}

TEST_F(PollPeerTest, SilentSlaveTimesOut)
{
    slave.pause();
    const PollRun run =
        poll({tcp(slave, "?timeout=300"), QStringLiteral("--type=3"), QStringLiteral("--address=1"),
              QStringLiteral("--length=2"), QStringLiteral("--count=2"), QStringLiteral("--rate=10")});
    slave.resume();
    EXPECT_EQ(run.exitCode, 1);
    const std::string timeout = "** MODBUS Message TIME-OUT **\n40001: <00000>\n40002: <00000>\n";
    EXPECT_EQ(run.out.toStdString(), timeout + timeout);
    EXPECT_EQ(run.err.toStdString(), "quorvel64 poll: last poll failed: ** MODBUS Message TIME-OUT **\n");
}

TEST_F(PollPeerTest, CaptureFileGetsOneLinePerScan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    const PollRun run = poll({tcp(slave), QStringLiteral("--type=3"), QStringLiteral("--address=1"),
                              QStringLiteral("--length=3"), QStringLiteral("--count=2"),
                              QStringLiteral("--rate=0"), QStringLiteral("--capture"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 40001:  00000 00001 00002\r\n"));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    for (const QString& l : lines)
        EXPECT_TRUE(line.match(l + QStringLiteral("\r\n")).hasMatch()) << l.toStdString();
}

// Holding register 42306 holds 2305, 42307 holds 2306.
TEST_F(PollPeerTest, MapGivesNamesScaledValuesAndUnits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString map = dir.filePath(QStringLiteral("map.csv"));
    QFile f(map);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("address,name,format,factor,offset,unit,decimals\r\n"
            "42306,Line voltage L1,,0.1,0,V,\r\n"
            "42307,Frequency,,0.01,,Hz,1\r\n");
    f.close();
    const QStringList args{tcp(slave),
                           QStringLiteral("--type=3"),
                           QStringLiteral("--address=2306"),
                           QStringLiteral("--length=3"),
                           QStringLiteral("--count=1"),
                           QStringLiteral("--map"),
                           map};
    PollRun run = poll(args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "42306 Line voltage L1  230.5 V\n42307 Frequency        23.1 Hz\n42308: <02307>\n");

    run = poll(args + QStringList{QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(R"("names":["Line voltage L1","Frequency",""])")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(R"("values":[230.5,23.06,2307])")) << run.out.toStdString();

    // A map that does not fit the block is a bad command line: every bad row, nothing polled.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("address,name\n42306,A\n42309,B\n42310\n");
    f.close();
    run = poll(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.toStdString(),
              "quorvel64 poll: " + map.toStdString() +
                  ": line 3: address 42309 is outside the window's block, 42306 to 42308\n"
                  "quorvel64 poll: " +
                  map.toStdString() + ": line 4: 1 field where the header has 2\n");
}

// A capture that cannot be written ends the poll with exit 1 and one message with the path and the
// reason, however many polls were asked for.
TEST_F(PollPeerTest, CaptureOnAFullDiskEndsThePoll)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const PollRun run =
        poll({tcp(slave), QStringLiteral("--type=3"), QStringLiteral("--address=1"),
              QStringLiteral("--length=3"), QStringLiteral("--count=5"), QStringLiteral("--rate=0"),
              QStringLiteral("--capture"), QStringLiteral("/dev/full")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.count("capture failed: /dev/full: "), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.toStdString();
}

TEST(PollCommand, Ipv6Slave)
{
    if (!peers::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp6);
    const PollRun run = poll({QStringLiteral("tcp://[::1]:%1").arg(slave.port()), QStringLiteral("--type=3"),
                              QStringLiteral("--address=65535"), QStringLiteral("--length=2"),
                              QStringLiteral("--format=ulong-msrf"), QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Registers 65534 and 65535 hold 0xFFFE and 0xFFFF.
    EXPECT_EQ(run.out.toStdString(), "465535: <4294901759>\n465536:\n");
}

TEST(PollCommand, RtuSlaveOnASerialLine)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    const PollRun run = poll(
        {QStringLiteral("rtu:%1?baud=115200&timeout=1000").arg(QString::fromStdString(line.masterPath())),
         QStringLiteral("--slave=5"), QStringLiteral("--type=2"), QStringLiteral("--address=1"),
         QStringLiteral("--length=4"), QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Input n is on when n is a multiple of 3.
    EXPECT_EQ(run.out.toStdString(), "10001: <1>\n10002: <0>\n10003: <0>\n10004: <1>\n");
}

TEST(PollCommand, NoServerGivesOneLineErrorAndExit3)
{
    const int port = peers::freeTcpPort();
    ASSERT_NE(port, 0);
    const PollRun run =
        poll({QStringLiteral("tcp://127.0.0.1:%1?timeout=500").arg(port), QStringLiteral("--type=3"),
              QStringLiteral("--address=1"), QStringLiteral("--length=1"), QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("quorvel64 poll: cannot connect to 127.0.0.1:")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1);
}

TEST(PollCommand, BadCommandLinesExitWith2)
{
    const std::vector<QStringList> cases = {
        {QStringLiteral("tcp://127.0.0.1"), QStringLiteral("--type=9"), QStringLiteral("--address=1"),
         QStringLiteral("--length=1")},
        {QStringLiteral("serial:/dev/null"), QStringLiteral("--type=3"), QStringLiteral("--address=1"),
         QStringLiteral("--length=1")},
        {QStringLiteral("--type=3")},
    };
    for (const QStringList& args : cases) {
        const PollRun run = poll(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.startsWith("quorvel64 poll: "));
        EXPECT_EQ(run.err.count('\n'), 1);
    }
    const PollRun help = poll({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: quorvel64 poll CONNECTION"));
}

// A poll that runs until something ends it: started, and once it has printed `lines` lines of output
// handed to the test. Killed by QProcess's destructor should the test fail half-way.
class RunningPoll
{
public:
    explicit RunningPoll(const QStringList& args)
    {
        m_process.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"),
                        QStringList{QStringLiteral("poll")} + args);
        m_process.waitForStarted(10000);
    }
    bool waitForOutput(int lines, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (m_out.count('\n') < lines && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_out += m_process.readAllStandardOutput();
        }
        return m_out.count('\n') >= lines;
    }
    // Waits for the end; -1 unless it ended by itself within `ms`, with an exit code.
    int waitForExit(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Reading as it goes, so a poll that floods its output is not stopped by a full pipe.
            m_process.waitForReadyRead(50);
            keep(m_process.readAllStandardOutput());
        }
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        keep(m_process.readAllStandardOutput());
        m_err = m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void signal(int signo) { ::kill(static_cast<pid_t>(m_process.processId()), signo); }
    qint64 pid() const { return m_process.processId(); }
    int lines() const { return int(m_out.count('\n')); }
    const QByteArray& err() const { return m_err; }
    qint64 bytesAfterStart() const { return m_outBytes; }
    // The output after the first lines that waitForOutput() saw, up to 64 KiB.
    const QByteArray& laterOutput() const { return m_later; }

private:
    void keep(const QByteArray& bytes)
    {
        m_outBytes += bytes.size();
        if (m_later.size() < 64 * 1024)
            m_later += bytes;
    }
    QByteArray m_later;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    qint64 m_outBytes = 0;
};

// The slave goes away while a poll runs: whatever the scan rate, the poll says the link is lost and
// ends with exit 1 at once, without polling the missing device again and again.
TEST(PollCommand, LostLinkEndsThePollAtEveryRate)
{
    for (const char* rate : {"0", "100"}) {
        SCOPED_TRACE(rate);
        peers::FixtureSlave slave(peers::FixtureSlave::Tcp);
        RunningPoll poll({QStringLiteral("tcp://127.0.0.1:%1?timeout=500").arg(slave.port()),
                          QStringLiteral("--type=3"), QStringLiteral("--address=1"),
                          QStringLiteral("--length=1"),
                          QStringLiteral("--rate=%1").arg(QLatin1String(rate))});
        ASSERT_TRUE(poll.waitForOutput(3));
        slave.stop();
        EXPECT_EQ(poll.waitForExit(10000), 1);
        EXPECT_TRUE(poll.err().contains("quorvel64 poll: connection ")) << poll.err().toStdString();
        EXPECT_TRUE(poll.err().contains(" lost")) << poll.err().toStdString();
        // A few polls may complete as "not connected" before the link's end is reported; not thousands.
        EXPECT_LT(poll.bytesAfterStart(), 64 * 1024);
    }
}

// SIGINT and SIGTERM end a poll promptly also when it polls as fast as it can, and also when every poll
// fails at once.
TEST(PollCommand, SignalsEndAPollAtRateZero)
{
    peers::FixtureSlave slave(peers::FixtureSlave::Tcp);
    struct Case
    {
        int signo;
        int address; // register 9010 is frame address 9009: the fixture answers exception 04
        int exitCode;
    };
    for (const Case& c :
         {Case{SIGINT, 1, 0}, Case{SIGTERM, 1, 0}, Case{SIGINT, 9010, 1}, Case{SIGTERM, 9010, 1}}) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signo << " address " << c.address);
        RunningPoll poll({QStringLiteral("tcp://127.0.0.1:%1?timeout=500").arg(slave.port()),
                          QStringLiteral("--type=3"), QStringLiteral("--address=%1").arg(c.address),
                          QStringLiteral("--length=1"), QStringLiteral("--rate=0")});
        ASSERT_TRUE(poll.waitForOutput(20));
        poll.signal(c.signo);
        EXPECT_EQ(poll.waitForExit(5000), c.exitCode) << poll.err().toStdString();
    }
}

// The serial device goes away while a poll runs, and comes back: the poll says the connection is lost
// and ends with exit 1, as for a TCP link, instead of polling a dead descriptor for ever.
TEST(PollCommand, LostSerialDeviceEndsThePoll)
{
    peers::PtyPair line;
    auto slave = std::make_unique<peers::FixtureSlave>(peers::FixtureSlave::Rtu, line.slavePath());
    RunningPoll poll(
        {QStringLiteral("rtu:%1?baud=115200&timeout=300").arg(QString::fromStdString(line.masterPath())),
         QStringLiteral("--type=3"), QStringLiteral("--address=1"), QStringLiteral("--length=1"),
         QStringLiteral("--rate=50")});
    ASSERT_TRUE(poll.waitForOutput(3));
    slave.reset();
    line.stop();
    line.start(); // the device is back under the same name
    EXPECT_EQ(poll.waitForExit(10000), 1);
    EXPECT_TRUE(poll.err().contains("quorvel64 poll: connection ")) << poll.err().toStdString();
    EXPECT_TRUE(poll.err().contains(" lost")) << poll.err().toStdString();
    EXPECT_LT(poll.bytesAfterStart(), 64 * 1024);
}

// With --reconnect a lost link does not end the poll: the slave stops, comes back 5 s later on the same
// port, and the poll goes on until its count and ends with the exit status of its last poll.
TEST(PollCommand, ReconnectGoesOnAcrossALostLink)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    RunningPoll poll({QStringLiteral("tcp://127.0.0.1:%1?timeout=500").arg(slave.port()),
                      QStringLiteral("--type=3"), QStringLiteral("--address=8"), QStringLiteral("--length=1"),
                      QStringLiteral("--rate=100"), QStringLiteral("--reconnect"), QStringLiteral("500"),
                      QStringLiteral("--count"), QStringLiteral("40")});
    ASSERT_TRUE(poll.waitForOutput(3));
    slave.stop();
    EXPECT_EQ(poll.waitForExit(5000), -1)
        << "the poll goes on without its slave: " << poll.err().toStdString();
    slave.restart();
    EXPECT_EQ(poll.waitForExit(60000), 0) << poll.err().toStdString();
    const QString err = QString::fromLocal8Bit(poll.err());
    EXPECT_TRUE(err.contains(QStringLiteral("lost; reconnecting"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral(" is back"))) << err.toStdString();
    EXPECT_TRUE(poll.laterOutput().contains("** Device NOT CONNECTED! **")) << "the gap shows";
    EXPECT_TRUE(poll.laterOutput().endsWith("40008: <00007>\n"))
        << poll.laterOutput().right(200).toStdString();
    EXPECT_LT(poll.bytesAfterStart(), 64 * 1024) << "no flood of failed polls while the link is away";
}

// The same for a serial line whose device goes away and comes back under the same name, at rate 0.
TEST(PollCommand, ReconnectOpensASerialDeviceThatComesBack)
{
    peers::PtyPair line;
    auto slave = std::make_unique<peers::PymodbusSlave>(peers::PymodbusSlave::Rtu, line.slavePath());
    RunningPoll poll({QStringLiteral("rtu:%1?baud=115200&timeout=300&reconnect=200")
                          .arg(QString::fromStdString(line.masterPath())),
                      QStringLiteral("--type=3"), QStringLiteral("--address=8"), QStringLiteral("--length=1"),
                      QStringLiteral("--rate=0"), QStringLiteral("--count=60")});
    ASSERT_TRUE(poll.waitForOutput(3));
    slave.reset();
    line.stop();
    EXPECT_EQ(poll.waitForExit(2000), -1) << poll.err().toStdString();
    line.start(); // the device is back under the same name
    slave = std::make_unique<peers::PymodbusSlave>(peers::PymodbusSlave::Rtu, line.slavePath());
    EXPECT_EQ(poll.waitForExit(60000), 0) << poll.err().toStdString();
    EXPECT_TRUE(poll.err().contains(" is back")) << poll.err().toStdString();
    EXPECT_TRUE(poll.laterOutput().endsWith("40008: <00007>\n"))
        << poll.laterOutput().right(200).toStdString();
    EXPECT_LT(poll.bytesAfterStart(), 64 * 1024);
}

} // namespace

// One program per line: a second poll of the same serial line is refused at once with exit 3 and a
// message that names the first, which goes on polling undisturbed.
TEST(PollCommand, SecondPollOfASerialLineIsRefusedWhileTheFirstGoesOn)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    const QString device = QString::fromStdString(line.masterPath());
    const QStringList args = {QStringLiteral("rtu:%1?baud=115200").arg(device), QStringLiteral("--type=3"),
                              QStringLiteral("--address=1"), QStringLiteral("--length=1"),
                              QStringLiteral("--rate=100")};
    RunningPoll first(args);
    ASSERT_TRUE(first.waitForOutput(2)) << "the first poll does not poll";

    const PollRun second = poll(args);
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_EQ(second.err.toStdString(),
              QStringLiteral("quorvel64 poll: %1 is in use (by process %2, quorvel64)\n")
                  .arg(device)
                  .arg(first.pid())
                  .toStdString());
    EXPECT_TRUE(second.out.isEmpty());

    const int before = first.lines();
    EXPECT_TRUE(first.waitForOutput(before + 3)) << "the first poll stopped";
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(10000), 0);

    // Once the first has ended, the line is free again.
    const PollRun third = poll(QStringList(args) << QStringLiteral("--count=1"));
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
}
