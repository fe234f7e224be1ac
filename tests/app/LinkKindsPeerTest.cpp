// The network links beyond modbus/TCP and Telnet, and `quorvel64 find`, run as the executable a user
// runs: RTU and ASCII over a raw TCP serial server (ser2net in front of a pymodbus slave on a pty), and
// modbus/TCP security against pymodbus's TLS server with certificates made by openssl.
#include "peers/FixtureSlave.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"
#include "peers/TelnetServer.h"
#include "peers/TestPki.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output of one subcommand run. exitCode stays -1 on timeout or on an abnormal exit.
struct CommandRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `quorvel64 <command> <args>` and waits up to 60 s. On timeout it returns at once with
// exitCode -1 and no output.
CommandRun quorvel64(const QString& command, const QStringList& args)
{
    QProcess process; // killed by its destructor should a test fail half-way
    process.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), QStringList{command} + args);
    CommandRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Holding registers 101 and 102 (frame addresses 100, 101) hold 100 and 101.
CommandRun pollTwoRegisters(const QString& connection)
{
    // --address=101 with --length=2 reads holding registers 101 and 102, and --count=1 makes the
    // poll stop after one round, so the process exits.
    return quorvel64(QStringLiteral("poll"),
                     {connection, QStringLiteral("--type=3"), QStringLiteral("--address=101"),
                      QStringLiteral("--length=2"), QStringLiteral("--count=1")});
}

// The expected output of pollTwoRegisters: one line per register, with its 4xxxx label and value.
const std::string kTwoRegisters = "40101: <00100>\n40102: <00101>\n";

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// Each mode gets a fresh pty, slave and ser2net instance. The same poll must then work over both
// framings through the raw TCP server.
TEST(RawTcpPeer, RtuAndAsciiThroughSer2netInRawMode)
{
    struct Case
    {
        peers::PymodbusSlave::Mode slaveMode;
        const char* scheme;
    };
    for (const Case& c :
         {Case{peers::PymodbusSlave::Rtu, "rtu+tcp"}, Case{peers::PymodbusSlave::Ascii, "ascii+tcp"}}) {
        peers::PtyPair line;
        peers::PymodbusSlave slave(c.slaveMode, line.slavePath());
        peers::Ser2net server(line.masterPath(), false);
        const CommandRun run = pollTwoRegisters(
            QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(c.scheme)).arg(server.port()));
        EXPECT_EQ(run.exitCode, 0) << c.scheme << ": " << run.err;
        EXPECT_EQ(run.out, kTwoRegisters) << c.scheme;
    }
}

TEST(RawTcpPeer, RefusedPortSaysSo)
{
    // A port with nothing listening, so the connect is refused. Exit code 3 means the link could
    // not be opened.
    const int port = peers::freeTcpPort();
    const CommandRun run = pollTwoRegisters(QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(port));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << run.err;
}

class TlsPeer : public ::testing::Test
{
protected:
    // The certificates are made once for the whole suite and shared through the static pointer.
    // They are deleted in TearDownTestSuite.
    static void SetUpTestSuite() { pki = new peers::TestPki; }
    static void TearDownTestSuite()
    {
        delete pki;
        pki = nullptr;
    }

    // Options for the TLS slave. With askClient, clientCa is set, so the server requests a client
    // certificate signed by the test CA.
    static peers::PymodbusSlave::Options server(peers::TestPki::Server which, bool askClient = false)
    {
        peers::PymodbusSlave::Options o;
        o.certFile = pki->serverCert(which);
        o.keyFile = pki->serverKey();
        if (askClient)
            o.clientCa = pki->caFile();
        return o;
    }
    static QString uri(const std::string& host, int port, const QString& query)
    {
        return QStringLiteral("tls://%1:%2?%3").arg(q(host)).arg(port).arg(query);
    }
    static QString ca() { return QStringLiteral("ca=") + q(pki->caFile()); }

    static peers::TestPki* pki;
};

peers::TestPki* TlsPeer::pki = nullptr;

TEST_F(TlsPeer, GoodChainPollsByAddressAndByName)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tls, {}, server(peers::TestPki::Good));
    // The good certificate must be accepted when reached by IP address and by host name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const CommandRun run = pollTwoRegisters(uri(host, slave.port(), ca()));
        EXPECT_EQ(run.exitCode, 0) << host << ": " << run.err;
        EXPECT_EQ(run.out, kTwoRegisters) << host;
    }
}

TEST_F(TlsPeer, RefusedServerCertificatesSayWhy)
{
    struct Case
    {
        peers::TestPki::Server cert;
        const char* why;
    };
    // Each refused certificate maps to one exact reason. stdout must be empty, and stderr must be
    // exactly one line naming the address and the reason.
    const Case cases[] = {
        {peers::TestPki::UnknownIssuer, "the server's certificate has an unknown issuer"},
        {peers::TestPki::OtherHost, "the server's certificate is not for host 127.0.0.1"},
        {peers::TestPki::Expired, "the server's certificate has expired"},
    };
    for (const Case& c : cases) {
        peers::PymodbusSlave slave(peers::PymodbusSlave::Tls, {}, server(c.cert));
        const CommandRun run = pollTwoRegisters(uri("127.0.0.1", slave.port(), ca()));
        EXPECT_EQ(run.exitCode, 3) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
        EXPECT_EQ(run.err, "quorvel64 poll: cannot connect to 127.0.0.1:" + std::to_string(slave.port()) +
                               ": " + c.why + "\n");
    }
}

TEST_F(TlsPeer, ServerThatAsksForAClientCertificateGetsIt)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tls, {}, server(peers::TestPki::Good, true));
    const QString files =
        ca() + QStringLiteral("&cert=%1&key=%2").arg(q(pki->clientCert()), q(pki->clientKey()));
    CommandRun run = pollTwoRegisters(uri("127.0.0.1", slave.port(), files));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kTwoRegisters);

    // Without a client certificate, the same server must be refused with a reason that says why.
    run = pollTwoRegisters(uri("127.0.0.1", slave.port(), ca()));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("the server asks for a client certificate"), std::string::npos) << run.err;
}

TEST_F(TlsPeer, FileThatDoesNotLoadIsNamed)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tls, {}, server(peers::TestPki::Good));
    // A CA path that does not exist must be named in the error.
    const std::string missing = pki->dir() + "/missing.pem";
    const CommandRun run =
        pollTwoRegisters(uri("127.0.0.1", slave.port(), QStringLiteral("ca=") + q(missing)));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("cannot load the CA file " + missing), std::string::npos) << run.err;
}

// A file that is a FIFO (or any other file that is not a regular one) is refused at once: opening it
// would wait for a writer, and the poll, and every other link, with it.
TEST_F(TlsPeer, FifoInsteadOfAFileIsRefusedAtOnce)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tls, {}, server(peers::TestPki::Good));
    const std::string fifo = pki->dir() + "/fifo.pem";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        QString query;
        std::string why;
    };
    // One case each for the CA file, client certificate and client key given as the FIFO, plus
    // /dev/zero as the CA file. Each must fail with exit 3 within 5 s, which a blocking open would
    // exceed.
    const Case cases[] = {
        {QStringLiteral("ca=") + q(fifo), "cannot load the CA file " + fifo + ": not a regular file"},
        {ca() + QStringLiteral("&cert=") + q(fifo), "cannot load the client certificate " + fifo},
        {ca() + QStringLiteral("&cert=%1&key=%2").arg(q(pki->clientCert()), q(fifo)),
         "cannot load the client key " + fifo},
        {QStringLiteral("ca=/dev/zero"), "cannot load the CA file /dev/zero: not a regular file"},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const CommandRun run = pollTwoRegisters(uri("127.0.0.1", slave.port(), c.query));
        EXPECT_EQ(run.exitCode, 3) << c.why;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_LT(clock.elapsed(), 5000) << c.why;
    }
    ::unlink(fifo.c_str());
}

TEST(FindCommandPeer, ListsEveryPlaceOfTheValue)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    const QString tcp = QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port());
    const auto find = [&tcp](QStringList args) {
        return quorvel64(QStringLiteral("find"), QStringList{tcp} + args);
    };
    // Holding register n holds n: 300 is at register 301, once (its signed twin is not listed again).
    CommandRun run = find({QStringLiteral("--type"), QStringLiteral("3"), QStringLiteral("--address"),
                           QStringLiteral("290"), QStringLiteral("--length"), QStringLiteral("20"),
                           QStringLiteral("300")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Only one line is printed: the register where the value was found, with its format.
    EXPECT_EQ(run.out, "40301: unsigned <00300>\n");

    // Registers 16713 and 16714 hold 0x4148 and 0x4149: 12.5159 as a float, high register first. The
    // block starts one register earlier, so the value starts between two of a window's pairs; and
    // 16712, 16713 (0x4147, 0x4148) read low register first come within the tolerance as well.
    run = find({QStringLiteral("--type=3"), QStringLiteral("--address=16712"), QStringLiteral("--length=4"),
                QStringLiteral("12.5159"), QStringLiteral("--tolerance"), QStringLiteral("0.0001")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "416712: float-cdab 12.5159\n416713: float-abcd 12.5159\n");

    // --type=4 reads input registers. A value not found gives exit 1 with empty output, not an
    // error.
    run = find({QStringLiteral("--type=4"), QStringLiteral("--address=1"), QStringLiteral("--length=10"),
                QStringLiteral("-5")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");

    run = find({QStringLiteral("--type=1"), QStringLiteral("--address=1"), QStringLiteral("--length=10"),
                QStringLiteral("5")});
    // find rejects coil reads (--type=1) as a usage error with exit 2.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--type must be 3"), std::string::npos) << run.err;
}

// A slave id that the link refuses at once ends find as promptly on network links as on a serial line,
// with the reason.
TEST(FindCommandPeer, SlaveIdTheLinkRefusesEndsAtOnce)
{
    for (const auto mode : {peers::FixtureSlave::RtuOverTcp, peers::FixtureSlave::AsciiOverTcp}) {
        peers::FixtureSlave slave(mode);
        const QString scheme =
            mode == peers::FixtureSlave::RtuOverTcp ? QStringLiteral("rtu+tcp") : QStringLiteral("ascii+tcp");
        // 0, 248 and 255 are slave ids the link refuses. Each must end with exit 4, name the
        // reason, and finish in under 5 s instead of waiting for retries.
        for (const char* id : {"0", "248", "255"}) {
            QElapsedTimer clock;
            clock.start();
            const CommandRun run =
                quorvel64(QStringLiteral("find"),
                          {QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(slave.port()),
                           QStringLiteral("--slave"), QString::fromLatin1(id), QStringLiteral("--type=3"),
                           QStringLiteral("--address=1"), QStringLiteral("--length=2"), QStringLiteral("5")});
            EXPECT_EQ(run.exitCode, 4) << scheme.toStdString() << " " << id << ": " << run.err;
            EXPECT_NE(run.err.find("Invalid Slave"), std::string::npos) << run.err;
            EXPECT_LT(clock.elapsed(), 5000) << scheme.toStdString() << " " << id;
        }
    }
}

// modbus/UDP against pymodbus's UDP server, as a user runs it; with --base 0 the address is the one on
// the wire and the labels count from 0 as well.
TEST(UdpPeer, PollsPymodbusOverUdp)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Udp);
    const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(slave.port());
    CommandRun run = pollTwoRegisters(uri);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kTwoRegisters);

    run = quorvel64(QStringLiteral("poll"), {uri, QStringLiteral("--type=3"), QStringLiteral("--base=0"),
                                             QStringLiteral("--address=100"), QStringLiteral("--length=2"),
                                             QStringLiteral("--count=1")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With --base=0 the label counts from 0, so register 100 prints as 00100 with no 4 prefix.
    EXPECT_EQ(run.out, " 00100: <00100>\n 00101: <00101>\n");
}

// Values written in the later formats come back as written (registers 201 to 204 on the wire).
TEST(UdpPeer, WritesAndReadsSixtyFourBitIntegersAndSwappedFloats)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Udp);
    const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(slave.port());
    struct Case
    {
        const char* format;
        const char* value;
        int length;
        std::string shown;
    };
    // The 64-bit formats take four registers and the float formats two. The poll length matches,
    // and only the first register line carries the value. uint64 uses the largest value,
    // 18446744073709551615.
    const Case cases[] = {
        {"int64-dcba", "-1234567890123", 4, "40201: <      -1234567890123>\n40202:\n40203:\n40204:\n"},
        {"uint64-badc", "18446744073709551615", 4, "40201: <18446744073709551615>\n40202:\n40203:\n40204:\n"},
        {"float-badc", "230.5", 2, "40201:  230.5000\n40202:\n"},
        {"float-msrf", "-0.25", 2, "40201:  -0.2500\n40202:\n"},
    };
    for (const Case& c : cases) {
        // The same --format goes to both write and poll, so the word and byte order must
        // round-trip to the text written.
        const QString format = QStringLiteral("--format=") + QLatin1String(c.format);
        CommandRun run = quorvel64(QStringLiteral("write"),
                                   {uri, QStringLiteral("--type=register"), QStringLiteral("--address=201"),
                                    format, QLatin1String(c.value)});
        EXPECT_EQ(run.exitCode, 0) << c.format << ": " << run.err;
        run = quorvel64(QStringLiteral("poll"),
                        {uri, QStringLiteral("--type=3"), QStringLiteral("--address=201"),
                         QStringLiteral("--length=%1").arg(c.length), format, QStringLiteral("--count=1")});
        EXPECT_EQ(run.exitCode, 0) << c.format << ": " << run.err;
        EXPECT_EQ(run.out, c.shown) << c.format;
    }
}
