// The headless script runner against a real slave: pymodbus over modbus/TCP and over an RTU line (a
// socat pty pair). The runner is the quorvel64 executable itself, run as a child process.
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <string>
#include <sys/stat.h>

namespace {

// Holding register n = n, input register n = 7n, coil n = n % 2, input n = (n % 3 == 0), where n is
// the 0-based address in the frame: script address a reads n = a - 1.
const QByteArray passingScript = "// every line passes against the test slave\r\n"
                                 "Read holding,1,3,11,2,x000B000A,\r\n"
                                 "Within tolerance,1,3,101,1,x0060,%5\r\n"
                                 "Input registers,1,4,3,2,x0015000E,\r\n"
                                 "Coils,1,1,1,8,xAA,\r\n"
                                 "Inputs,1,2,1,8,x49,\r\n"
                                 "Preset register,1,6,120,,1500,\r\n"
                                 "Read it back,1,3,120,1,1500,\r\n"
                                 "Force coil,1,5,17,,1,\r\n"
                                 "Preset two,1,16,200,2,x00020001,\r\n"
                                 "Read two back,1,3,200,2,x00020001,\r\n"
                                 "Force coils,1,15,301,10,x0305,\r\n"
                                 "Too many,1,3,1,200,,3\r\n"
                                 "Length only,1,3,1,3,,D\r\n"
                                 "END\r\n";

const QByteArray failingScript = "Wrong value,1,3,11,1,x0063,\r\n"
                                 "Unsupported,1,10,1,1,,\r\n"
                                 "Right value,1,3,11,1,x000A,\r\n"
                                 "Wrong exception,1,3,1,1,,2\r\n";

struct RunResult
{
    int exitCode = -1;
    QString output;
};

class ScriptPeerTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return QString::fromStdString(m_dir.file(name)); }

    void writeFile(const char* name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readFile(const char* name)
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    RunResult runScript(const QStringList& args)
    {
        QProcess p; // killed when it goes, also when the test fails
        p.setProcessChannelMode(QProcess::MergedChannels);
        // No pause before each request: the steps follow each other as fast as the slave answers.
        p.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"),
                QStringList{QStringLiteral("script")} + args +
                    QStringList{QStringLiteral("--poll-delay"), QStringLiteral("0")});
        RunResult run;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            run.output = QString::fromLocal8Bit(p.readAll());
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = QString::fromLocal8Bit(p.readAll());
        return run;
    }

    // Counts of test cases and failures in a JUnit report; -1 when it is not well-formed.
    std::pair<int, int> junitCounts(const QByteArray& xml)
    {
        QXmlStreamReader reader(xml);
        int cases = 0;
        int failures = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("testcase"))
                ++cases;
            if (reader.isStartElement() && reader.name() == QLatin1String("failure"))
                ++failures;
        }
        if (reader.hasError())
            return {-1, -1};
        return {cases, failures};
    }

    void expectPassingRun(const QString& connection)
    {
        writeFile("pass.csv", passingScript);
        const RunResult run =
            runScript({path("pass.csv"), QStringLiteral("--connect"), connection, QStringLiteral("--loops"),
                       QStringLiteral("2"), QStringLiteral("--junit"), path("pass.xml"),
                       QStringLiteral("--log"), path("pass.log")});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.output.count(QStringLiteral(": PASSED")), 26) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("#2 Read holding: PASSED")))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("26 passed, 0 failed"))) << run.output.toStdString();
        EXPECT_EQ(junitCounts(readFile("pass.xml")), std::make_pair(26, 0));
        EXPECT_EQ(readFile("pass.log"), QByteArray()); // passed steps are never logged
    }

    // Runs the failing script; returns the log with each record's time line taken out.
    QByteArray expectFailingRun(const QString& connection)
    {
        writeFile("fail.csv", failingScript);
        const RunResult run =
            runScript({path("fail.csv"), QStringLiteral("--connect"), connection, QStringLiteral("--log"),
                       path("fail.log"), QStringLiteral("--junit"), path("fail.xml")});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        const std::string out = run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("#1 Wrong value: FAILED (UNEXPECTED RESPONSE)")))
            << out;
        EXPECT_TRUE(run.output.contains(
            QStringLiteral("#2 Unsupported: FAILED (PARSING ERROR--Unsupported Function)")))
            << out;
        EXPECT_TRUE(run.output.contains(QStringLiteral("#3 Right value: PASSED"))) << out;
        EXPECT_TRUE(run.output.contains(QStringLiteral("#4 Wrong exception: FAILED (UNEXPECTED RESPONSE)")))
            << out;
        EXPECT_EQ(junitCounts(readFile("fail.xml")), std::make_pair(4, 3));

        QByteArray log = readFile("fail.log");
        EXPECT_EQ(log.count("TEST -- FAILED!"), 3);
        // Every record starts with the time of day; drop those lines to compare the rest byte for byte.
        QByteArray rest;
        for (const QByteArray& record : log.split('\n')) {
            if (record.size() == 9 && record[2] == ':' && record[5] == ':' && record.endsWith('\r'))
                continue;
            rest += record + '\n';
        }
        rest.chop(1);
        return rest;
    }

    peers::TempDir m_dir;
};

// The three failure records: the format is 2 (decimal byte lists); with TCP the expected frames carry
// no checksum, and the answers are delivered without one.
QByteArray failureRecords(bool tcp)
{
    const QByteArray wrongExpected = tcp ? "1,3,2,0,99" : "1,3,2,0,99,248,109";
    const QByteArray wrongActual = tcp ? "1,3,2,0,10" : "1,3,2,0,10,56,67";
    const QByteArray excExpected = tcp ? "1,131,2" : "1,131,2,192,241";
    const QByteArray excActual = tcp ? "1,3,2,0,0" : "1,3,2,0,0,184,68";
    return "Wrong value\r\n"
           "     TEST -- FAILED!\r\n"
           "     (UNEXPECTED RESPONSE)\r\n"
           "Script Entry: Node = 1   Function = 3  Address = 11   Quantity = 1\r\n"
           "Control Code = \r\n"
           "Command Data = \r\n"
           "Expected Data = x0063\r\n"
           "Output Buffer = 1,3,0,10,0,1,164,8\r\n"
           "Expected Rcv Buffer = " +
           wrongExpected +
           "\r\n"
           "  Actual Rcv Buffer = " +
           wrongActual +
           "\r\n"
           "\n"
           "Unsupported\r\n"
           "     TEST -- FAILED!\r\n"
           "     (PARSING ERROR--Unsupported Function)\r\n"
           "Script Entry: Node = 1   Function = 10  Address = 11   \r\n"
           "Control Code = \r\n"
           "Command Data = \r\n"
           "Expected Data = \r\n"
           "Output Buffer = \r\n"
           "Expected Rcv Buffer = \r\n"
           "  Actual Rcv Buffer = \r\n"
           "\n"
           "Wrong exception\r\n"
           "     TEST -- FAILED!\r\n"
           "     (UNEXPECTED RESPONSE)\r\n"
           "Script Entry: Node = 1   Function = 3  Address = 1   Quantity = 1\r\n"
           "Control Code = E02\r\n"
           "Command Data = \r\n"
           "Expected Data = Exception 02 Response\r\n"
           "Output Buffer = 1,3,0,0,0,1,132,10\r\n"
           "Expected Rcv Buffer = " +
           excExpected +
           "\r\n"
           "  Actual Rcv Buffer = " +
           excActual +
           "\r\n"
           "\n";
}

QString tcpConnection(const peers::PymodbusSlave& slave)
{
    return QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(slave.port());
}

QString rtuConnection(const peers::PtyPair& line)
{
    return QStringLiteral("rtu:%1?baud=115200&timeout=1000").arg(QString::fromStdString(line.masterPath()));
}

TEST_F(ScriptPeerTest, TcpScriptPassesWhole)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    expectPassingRun(tcpConnection(slave));
}

TEST_F(ScriptPeerTest, TcpFailuresAreLogged)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    EXPECT_EQ(expectFailingRun(tcpConnection(slave)), failureRecords(true));
}

TEST_F(ScriptPeerTest, RtuScriptPassesWhole)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    expectPassingRun(rtuConnection(line));
}

TEST_F(ScriptPeerTest, RtuFailuresAreLogged)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    EXPECT_EQ(expectFailingRun(rtuConnection(line)), failureRecords(false));
}

TEST_F(ScriptPeerTest, RtuBadChecksumGetsNoAnswer)
{
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
    writeFile("crc.csv", "Spoilt checksum,1,3,1,1,,C\r\nStill answering,1,3,11,1,x000A,\r\n");
    const RunResult run = runScript({path("crc.csv"), QStringLiteral("--connect"), rtuConnection(line)});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("#1 Spoilt checksum: PASSED")))
        << run.output.toStdString();
}

TEST_F(ScriptPeerTest, AsciiScriptPassesWhole)
{
    // Frames in ASCII form; no bad-checksum entry, which would leave this slave deaf for good.
    peers::PtyPair line;
    peers::PymodbusSlave slave(peers::PymodbusSlave::Ascii, line.slavePath());
    expectPassingRun(
        QStringLiteral("ascii:%1?baud=115200&timeout=1000").arg(QString::fromStdString(line.masterPath())));
}

TEST_F(ScriptPeerTest, CommandLineErrors)
{
    EXPECT_EQ(runScript({QStringLiteral("--help")}).exitCode, 0);
    EXPECT_EQ(runScript({path("none.csv"), QStringLiteral("--connect"), QStringLiteral("tcp://127.0.0.1:1"),
                         QStringLiteral("--loops"), QStringLiteral("0")})
                  .exitCode,
              2);
    const RunResult missing =
        runScript({path("none.csv"), QStringLiteral("--connect"), QStringLiteral("tcp://127.0.0.1:1")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.output.contains(QStringLiteral("FILE OPEN ERROR"))) << missing.output.toStdString();
}

// A script from something that is not a regular file (a FIFO would block the open, a device give
// endless input) is refused like a missing one.
TEST_F(ScriptPeerTest, ScriptThatIsNoRegularFileIsRefused)
{
    const QString fifo = path("fifo.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& script : {fifo, QStringLiteral("/dev/zero")}) {
        const RunResult run =
            runScript({script, QStringLiteral("--connect"), QStringLiteral("tcp://127.0.0.1:1")});
        EXPECT_EQ(run.exitCode, 2) << script.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("FILE OPEN ERROR: ") + script +
                                        QStringLiteral(": not a regular file")))
            << run.output.toStdString();
    }
}

// Control characters from the script reach neither the terminal nor the report raw: a NUL does not
// cut the line with the verdict, an escape sequence does not drive the terminal.
TEST_F(ScriptPeerTest, ControlCharactersAreEscapedInTheReportLines)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    static const char first[] = "Nul\0here \x1b[31mred\x9b,1,3,11,2,x000B000A,\r\n";
    writeFile("ctl.csv", QByteArray(first, sizeof first - 1) + "Bell\a,1,3,11,1,x0063,\r\n");
    const RunResult run = runScript({path("ctl.csv"), QStringLiteral("--connect"), tcpConnection(slave),
                                     QStringLiteral("--junit"), path("ctl.xml")});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("#1 Nul\\x00here \\x1B[31mred\\x9B: PASSED\n")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("#2 Bell\\x07: FAILED"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("1 passed, 1 failed"))) << run.output.toStdString();
    for (const QChar c : run.output)
        EXPECT_FALSE(c.unicode() < 0x20 && c != QLatin1Char('\n'))
            << "control character " << int(c.unicode());
    const QByteArray xml = readFile("ctl.xml");
    EXPECT_EQ(junitCounts(xml), std::make_pair(2, 1)) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Nul\\x00here \\x1B[31mred\\x9B")) << xml.toStdString();
}

// SIGINT or SIGTERM stop a run after its current step: a pause between steps ends at once, a step whose
// answer is awaited is judged first. The summary and the JUnit report hold what ran, and the exit code
// tells the signal.
TEST_F(ScriptPeerTest, SignalStopsTheRunAfterItsStepWithSummaryAndReport)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    writeFile("loop.csv", "Read holding,1,3,11,2,x000B000A,\r\n");
    struct Case
    {
        int signo;
        bool silentSlave; // the signal comes while an answer is awaited
    };
    for (const Case& c :
         {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGINT, true}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "signal " << c.signo << (c.silentSlave ? ", awaiting an answer" : ""));
        QFile::remove(path("loop.xml"));
        if (c.silentSlave)
            slave.pause();
        QProcess p; // killed when it goes, also when the test fails
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"),
                {QStringLiteral("script"), path("loop.csv"), QStringLiteral("--connect"),
                 QStringLiteral("tcp://127.0.0.1:%1?timeout=3000").arg(slave.port()),
                 QStringLiteral("--loops"), QStringLiteral("100"), QStringLiteral("--delay"),
                 QStringLiteral("300"), QStringLiteral("--junit"), path("loop.xml")});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        QDeadlineTimer ready(20000);
        if (c.silentSlave) {
            // Connected, the first step sent and unanswered (a start slowed by load still has its step
            // out by then); the run ends when the step's time-out does, within 3 s of sending.
            QThread::msleep(2000);
        } else {
            while (out.count("PASSED") < 2 && !ready.hasExpired() && p.state() == QProcess::Running) {
                p.waitForReadyRead(100);
                out += p.readAll();
            }
            ASSERT_GE(out.count("PASSED"), 2) << out.toStdString();
        }
        ::kill(static_cast<pid_t>(p.processId()), c.signo);
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(p.waitForFinished(10000));
        if (c.silentSlave)
            slave.resume();
        EXPECT_LT(took.elapsed(), c.silentSlave ? 4000 : 1000);
        out += p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + c.signo) << out.toStdString();
        const int passed = int(out.count(": PASSED"));
        const int failed = int(out.count(": FAILED"));
        EXPECT_EQ(failed, c.silentSlave ? 1 : 0) << out.toStdString();
        EXPECT_TRUE(
            out.endsWith(QStringLiteral("%1 passed, %2 failed\n").arg(passed).arg(failed).toLocal8Bit()))
            << out.toStdString();
        EXPECT_EQ(junitCounts(readFile("loop.xml")), std::make_pair(passed + failed, failed));
    }
}

} // namespace
