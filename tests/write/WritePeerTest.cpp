// `quorvel64 write` as a user runs it, against pymodbus over loopback TCP and an RTU pty; the slave's
// memory is read back with `quorvel64 poll`. Raw frames with a good and a corrupted checksum go through
// the window's writer over the real library.
#include "app/HeadlessSession.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "peers/FixtureSlave.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "support/ScriptedPrompter.h"
#include "write/MultiDlg.h"
#include "write/ScanWriter.h"
#include "write/ValueListDlg.h"
#include "write/WriteCommands.h"
#include "write/WritePointDlg.h"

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

// A scan window on an Enron line (our fixture: registers from 5001 are 32 bits) polls a block from
// 4995 and presets its first registers; then register 5002 is written from the window. The library
// sends it as a 32-bit register, and both of its words are the ones typed: read back, it holds 7.
TEST(WritePeerTest, EnronSingleWriteSendsTheTypedWordsOnly)
{
    peers::PtyPair line;
    peers::FixtureSlave slave(peers::FixtureSlave::Rtu, line.slavePath(), {.daniel = true});
    CConnectionUri uri;
    QString error;
    ASSERT_TRUE(CConnectionUri::parse(QStringLiteral("enron-rtu:%1?baud=115200&timeout=1000")
                                          .arg(QString::fromStdString(line.masterPath())),
                                      uri, error));
    CHeadlessSession session(-1);
    CConnect* connection = session.open(uri, error);
    ASSERT_NE(connection, nullptr) << error.toStdString();
    CQuorvel64Doc doc(session.host());
    doc.setConnectionName(connection->name());
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.slave = 1;
        d.functionCode = PointType::HoldingRegister;
        d.address = 4995;
        d.quantity = 10;
    });
    ScriptedPrompter prompter;
    CWriteCommands commands(doc, prompter);
    const auto waitForWrite = [&] {
        QElapsedTimer clock;
        clock.start();
        while (commands.writer().isWaiting() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(commands.writer().isWaiting());
        EXPECT_EQ(commands.writer().lastWriteCode(), Completion::Success);
    };

    prompter.on<CMultiDlg>([](CMultiDlg& model) {
        model.countText = QStringLiteral("3");
        QString message;
        CMultiDlg::Field field = CMultiDlg::Field::None;
        return model.validate(message, field);
    });
    prompter.on<CValueListDlg>([](CValueListDlg& model) {
        QString caption, message;
        int row = 0;
        for (const char* text : {"4369", "8738", "13107"}) // 0x1111 0x2222 0x3333
            EXPECT_TRUE(model.takeRowText(row++, QLatin1String(text), caption, message));
        return true;
    });
    prompter.on<CWritePointDlg>([](CWritePointDlg& model) {
        model.value = QStringLiteral("7");
        QString message;
        CWritePointDlg::Field field = CWritePointDlg::Field::None;
        return model.validate(message, field);
    });
    commands.presetRegisters();
    waitForWrite();
    commands.writePoint(7); // register 5002
    waitForWrite();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();

    // Reads back through the window: register 5002 alone (32 bits, low word first), then the preset
    // 16-bit registers.
    const auto readBack = [&](quint16 address, quint16 quantity, int words) {
        DocumentSetup::define(doc, [&](CModbusMsg& d) {
            d.address = address;
            d.quantity = quantity;
        });
        // Waits for this poll's answer: the definition keeps the last poll's code until then.
        const qint32 answered = doc.responseCount();
        EXPECT_EQ(doc.issueScanPoll(), CQuorvel64Doc::PollOutcome::Pending);
        QElapsedTimer clock;
        clock.start();
        while (doc.responseCount() == answered && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(doc.definition().completionCode, Completion::Success);
        return std::vector<quint16>(doc.definition().data.begin(), doc.definition().data.begin() + words);
    };
    EXPECT_EQ(readBack(5002, 1, 2), (std::vector<quint16>{7, 0}));
    EXPECT_EQ(readBack(4995, 3, 3), (std::vector<quint16>{0x1111, 0x2222, 0x3333}));
}

// A raw command longer than the connection's framing carries is refused before anything is sent, with
// that framing's limit; no connection is made (nothing listens on the port).
TEST(WritePeerTest, RawCommandsBeyondTheFramingAreRefusedBeforeSending)
{
    struct Case
    {
        const char* connection;
        int bytes;
        const char* limit;
    };
    for (const Case& c :
         {Case{"ascii+tcp://127.0.0.1:9", 300, "257"}, Case{"tcp://127.0.0.1:9", 300, "254"},
          Case{"ascii+tcp://127.0.0.1:9", 258, "257"}, Case{"tcp://127.0.0.1:9", 255, "254"}}) {
        SCOPED_TRACE(std::string(c.connection) + " " + std::to_string(c.bytes));
        const QString raw = QStringLiteral("0110") + QString(2 * (c.bytes - 2), QLatin1Char('0'));
        const auto run = quorvel(QStringLiteral("write"),
                                 {QString::fromLatin1(c.connection), QStringLiteral("--raw"), raw});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(std::string("at most ") + c.limit + " bytes"), std::string::npos) << run.err;
    }
}

// Every headless command quotes the user's text in its messages with control characters escaped: an
// escape sequence in a connection text never reaches the terminal.
TEST(WritePeerTest, EveryCommandEscapesTheUsersTextInItsMessages)
{
    // An unknown scheme: every command quotes the whole text back, without a look-up.
    const QString hostile = QStringLiteral("carrier\x1b]0;owned\x07\x1b[2J://host");
    struct Case
    {
        const char* command;
        QStringList args;
    };
    const Case cases[] = {
        {"poll",
         {hostile, QStringLiteral("--type=3"), QStringLiteral("--address=1"), QStringLiteral("--length=1")}},
        {"write",
         {hostile, QStringLiteral("--type"), QStringLiteral("register"), QStringLiteral("--address"),
          QStringLiteral("1"), QStringLiteral("5")}},
        {"find",
         {hostile, QStringLiteral("--slave"), QStringLiteral("1"), QStringLiteral("--type"),
          QStringLiteral("3"), QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--length"),
          QStringLiteral("1"), QStringLiteral("5")}},
        {"dump", {QStringLiteral("/nonexistent/\x1b]0;owned\x07")}},
    };
    for (const Case& c : cases) {
        const auto run = quorvel(QString::fromLatin1(c.command), c.args);
        EXPECT_NE(run.exitCode, 0) << c.command;
        EXPECT_FALSE(run.err.empty()) << c.command;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.command << ": " << run.err;
        EXPECT_EQ(run.err.find('\x07'), std::string::npos) << c.command << ": " << run.err;
        EXPECT_NE(run.err.find("\\x1B]0;owned\\x07"), std::string::npos) << c.command << ": " << run.err;
    }
}
