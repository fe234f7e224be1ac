/*
 * Drives the bus scan, the register sweep and the scan dialog against a scripted fake library,
 * with no time passing. A test opens one connection, starts a job, and then lets serve answer each
 * request the library was handed until the connection goes idle. The job sees each answer through
 * requestDone and decides what to send next. The tests then inspect the recorded requests, the
 * slaves found, or the sweep's ranges and lines. The identification parser and the probe framing
 * are checked on their own, without a connection.
 */
#include "link/BusScan.h"

#include "link/BusScanDlg.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/DeviceIdent.h"
#include "link/LinkProbe.h"
#include "link/RegisterSweep.h"

#include "link/Checksum.h"
#include "link/StatusText.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Each int is truncated to a char, so bytes above 0x7f can be listed as plain numbers.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

// A connection over the scripted library whose slaves are played by a function: it gets each request
// the library was handed and answers it. No time passes: a time-out is an answer like any other.
class ScriptedBus : public ::testing::Test
{
public:
    struct Reply
    {
        // Judged by the cases below: 0 means data, a small positive value is a Modbus exception
        // code (2 illegal data address, 11 gateway without an answer), and anything else is an
        // MB_ERR_ code.
        int result = 0;
        std::vector<quint16> words;
        QByteArray frame; // transparent answers: unit id + PDU (modbus/TCP) or the serial frame
    };
    using Slaves = std::function<Reply(const FakeLibrary::Sent&)>;

protected:
    // lib is declared before list, so it is built first and can be handed to the list here.
    ScriptedBus() : list(lib) {}

    // The 100 given to add is the connection's handle, which appears as the first member of each
    // lib.timeouts pair.
    CConnect* open(bool tcp, int protocol = MB_PROTOCOL_RTU)
    {
        CConnectionSettings s;
        s.name = QStringLiteral("PLC");
        s.isTcp = tcp ? 1 : 0;
        s.protocol = protocol;
        connection = list.add(s, 100);
        return connection;
    }

    // Answers what was sent, in turn, until nothing more goes out or `stop` says so.
    void serve(const Slaves& slaves, const std::function<bool()>& stop = {})
    {
        // The guard bounds a job that never goes idle; when it runs out, the test fails instead of
        // hanging.
        for (int guard = 0; guard < 100000; ++guard) {
            // Queued events run before anything is checked, so whatever the job posted after the
            // last answer has happened by the time busyness is read.
            QCoreApplication::processEvents();
            // stop is asked before any answer is made, so a test can halt while a request is still
            // out; the cancel tests rely on this.
            if (stop && stop())
                return;
            if (!connection->isBusy())
                return;
            // Only the newest request is answered, one per round.
            const FakeLibrary::Sent& sent = lib.sent.back();
            const Reply r = slaves(sent);
            FakeLibrary::Answer a;
            a.result = r.result;
            // The answer carries the header of the request it answers.
            a.header = sent.header;
            a.words = r.words;
            a.frame = std::vector<quint8>(r.frame.begin(), r.frame.end());
            lib.answers.push_back(a);
            connection->requestDone(0, MB_MAX_TRAFFIC_ENTRIES); // no traffic fetched
        }
        FAIL() << "the scan did not end";
    }

    FakeLibrary lib;
    CConnectionList list;
    CConnect* connection = nullptr;
};

using BusScanTest = ScriptedBus;

TEST_F(BusScanTest, EveryIdThatAnswersIsFoundInOrderWithHowItAnswered)
{
    // true opens modbus/TCP, where id 0 is an ordinary unit id.
    open(true);
    CBusScan scan(list, 7);
    QList<int> order;
    int progressed = 0;
    int finished = 0;
    QString error = QStringLiteral("unset");
    // Each found slave is signalled as it answers, so order records the order of the ids that
    // counted.
    QObject::connect(&scan, &CBusScan::slaveFound, [&](const CBusScan::Found& f) { order << f.slave; });
    QObject::connect(&scan, &CBusScan::progress, [&](int done, int total) {
        progressed = done;
        EXPECT_EQ(total, 6);
    });
    QObject::connect(&scan, &CBusScan::finished, [&](const QString& e) {
        ++finished;
        error = e;
    });
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = 0; // an ordinary unit id on modbus/TCP
    // Ids 0 to 5 make six reads, the total the progress signal must report.
    s.last = 5;
    s.pointType = 4;
    s.address = 65536;
    s.timeoutMs = 100;
    QString why;
    ASSERT_TRUE(scan.start(s, why)) << why.toStdString();
    // Slaves 2, 3 and 5 count as found: data, an exception and a checksum error all show that
    // something answered. Slave 4's code 11, and the time-outs of 0 and 1, do not count.
    serve([](const FakeLibrary::Sent& sent) -> Reply {
        switch (sent.header.slave) {
        case 2:
            return {0, {42}, {}};
        case 3:
            return {2, {}, {}}; // illegal data address: a device is there
        case 4:
            return {11, {}, {}}; // the gateway: no answer from that device
        case 5:
            return {MB_ERR_CHECKSUM, {}, {}};
        default:
            return {MB_ERR_TIMEOUT, {}, {}};
        }
    });
    // Every id is asked exactly once with a single function 4 read, whatever it answered.
    ASSERT_EQ(lib.sent.size(), 6u);
    for (size_t i = 0; i < lib.sent.size(); ++i) {
        EXPECT_EQ(lib.sent[i].op, "poll");
        EXPECT_EQ(lib.sent[i].header.slave, i);
        EXPECT_EQ(lib.sent[i].header.function, 4);
        EXPECT_EQ(lib.sent[i].header.address, 0) << "65536 is held as 0";
        EXPECT_EQ(lib.sent[i].header.quantity, 1);
    }
    EXPECT_EQ(order, (QList<int>{2, 3, 5}));
    ASSERT_EQ(scan.found().size(), 3);
    EXPECT_EQ(scan.found()[0].answerName(), QStringLiteral("data"));
    EXPECT_EQ(scan.found()[1].answerName(), QStringLiteral("exception"));
    EXPECT_EQ(scan.found()[1].answerText(), QStringLiteral("exception 02 (illegal data address)"));
    EXPECT_EQ(scan.found()[2].answerName(), QStringLiteral("error"));
    // Handle 100 first gets the scan's 100 ms; at the end it gets 0 back, which is the
    // connection's own setting here.
    EXPECT_EQ(lib.timeouts, (std::vector<std::pair<MbHandle, int>>{{100, 100}, {100, 0}}))
        << "the scan's time-out while it runs, the connection's own afterwards";
    EXPECT_EQ(progressed, 6);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(scan.isRunning());
}

TEST_F(BusScanTest, SettingsAreCheckedBeforeAnythingIsSent)
{
    // Each case below breaks exactly one rule: id 0 on a serial line, first after last, an id
    // above 255, point type 5, address 65537, or a connection name that does not exist.
    open(false); // serial framing: 0 is the broadcast
    CBusScan scan(list, 7);
    const struct
    {
        const char* what;
        int first, last, type, address;
        const char* connection;
    } cases[] = {
        {"broadcast id", 0, 3, 3, 1, "PLC"},     {"first after last", 5, 4, 3, 1, "PLC"},
        {"id above 255", 250, 256, 3, 1, "PLC"}, {"point type", 1, 3, 5, 1, "PLC"},
        {"address", 1, 3, 3, 65537, "PLC"},      {"no such connection", 1, 3, 3, 1, "Other"},
    };
    // The same scan object is reused across the cases because none of them starts.
    for (const auto& c : cases) {
        CBusScan::Settings s;
        s.connection = QLatin1String(c.connection);
        s.first = c.first;
        s.last = c.last;
        s.pointType = quint8(c.type);
        s.address = c.address;
        QString error;
        EXPECT_FALSE(scan.start(s, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // No case reached the library.
    EXPECT_TRUE(lib.sent.empty());
}

TEST_F(BusScanTest, CancelEndsAtOnceWithWhatWasFoundAndTheLateAnswerIsLetGo)
{
    open(true);
    CBusScan scan(list, 7);
    int finished = 0;
    QObject::connect(&scan, &CBusScan::finished, [&](const QString&) { ++finished; });
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    QString why;
    // Default settings start at id 1, so when the third request is out, ids 1 and 2 have answered.
    ASSERT_TRUE(scan.start(s, why));
    // Ids 1 and 2 answer; the scan is cancelled while the read of id 3 is out.
    serve(
        [](const FakeLibrary::Sent&) -> Reply {
            return {0, {1}, {}};
        },
        [&] { return lib.sent.size() == 3; });
    // finished is emitted once, straight away, without waiting for id 3's read; done counts only
    // the two ids that answered.
    scan.cancel();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(scan.wasCancelled());
    EXPECT_EQ(scan.found().size(), 2);
    EXPECT_EQ(scan.done(), 2);
    // The read that was out comes back: nothing more is sent, nothing more is found.
    lib.answers.push_back({0, lib.sent.back().header, {1}, {}});
    connection->requestDone(0, MB_MAX_TRAFFIC_ENTRIES);
    QCoreApplication::processEvents();
    EXPECT_EQ(lib.sent.size(), 3u);
    EXPECT_EQ(scan.found().size(), 2);
    EXPECT_EQ(finished, 1);

    // A new scan on the same connection goes on from there.
    s.first = s.last = 9;
    ASSERT_TRUE(scan.start(s, why));
    // Only id 9 is asked, and the found list holds just it: the earlier two are not carried over.
    serve([](const FakeLibrary::Sent&) -> Reply { return {0, {1}, {}}; });
    ASSERT_EQ(scan.found().size(), 1);
    EXPECT_EQ(scan.found()[0].slave, 9);
}

// Cancel and scan again at once: the read the first scan left out comes back to the new scan's probe,
// which must not take it for the answer to its own first read.
TEST_F(BusScanTest, AScanStartedAgainAtOnceIsNotAnsweredByTheOldRead)
{
    open(true);
    CBusScan scan(list, 7);
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = 1;
    s.last = 3;
    QString why;
    // Only the first read, of id 1, is out when the scan is cancelled.
    ASSERT_TRUE(scan.start(s, why));
    ASSERT_EQ(lib.sent.size(), 1u);
    scan.cancel();
    s.first = s.last = 9;
    ASSERT_TRUE(scan.start(s, why));
    EXPECT_EQ(lib.sent.size(), 1u) << "the new read waits behind the old one";
    // Slave 1's read comes back with data; then slave 9 is asked and does not answer.
    serve([](const FakeLibrary::Sent& sent) -> Reply {
        // id 1 answers with data and id 9 times out, so any slave found could only come from the
        // old read.
        return sent.header.slave == 1 ? Reply{0, {1}, {}} : Reply{MB_ERR_TIMEOUT, {}, {}};
    });
    ASSERT_EQ(lib.sent.size(), 2u);
    EXPECT_EQ(lib.sent[1].header.slave, 9);
    EXPECT_FALSE(scan.isRunning());
    EXPECT_TRUE(scan.found().isEmpty()) << "slave 1's answer is no answer of slave 9";
}

TEST_F(BusScanTest, ALinkThatGoesEndsTheScanWithAReason)
{
    open(true);
    CBusScan scan(list, 7);
    QString error;
    QObject::connect(&scan, &CBusScan::finished, [&](const QString& e) { error = e; });
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    QString why;
    ASSERT_TRUE(scan.start(s, why));
    // Ids 1 and 2 time out and the scan goes on. Id 3 reports the connection gone, which stops the
    // scan after three requests with a reason that says it is not open.
    serve([](const FakeLibrary::Sent& sent) -> Reply {
        return {sent.header.slave < 3 ? MB_ERR_TIMEOUT : MB_ERR_NOT_CONNECTED, {}, {}};
    });
    EXPECT_EQ(lib.sent.size(), 3u);
    EXPECT_FALSE(scan.isRunning());
    EXPECT_TRUE(error.contains(QStringLiteral("not open"))) << error.toStdString();
}

// A slave that tells its identification over two pages, and its slave id, on modbus/TCP.
TEST_F(BusScanTest, IdentificationFollowsMoreFollowsAndFallsBackToSmallerCategories)
{
    open(true);
    CBusScan scan(list, 7);
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = s.last = 3;
    // identify makes every slave that answers the read also get the identification requests, sent
    // as raw frames.
    s.identify = true;
    QString why;
    ASSERT_TRUE(scan.start(s, why));
    QList<QByteArray> asked;
    serve([&](const FakeLibrary::Sent& sent) -> Reply {
        // The read gets exception 2, enough for the slave to count as found.
        if (sent.op == "poll")
            return {2, {}, {}};
        const QByteArray frame(reinterpret_cast<const char*>(sent.frame.data()),
                               qsizetype(sent.frame.size()));
        asked << frame.toHex();
        // The probe frame is unit id, PDU and a 2-byte CRC; mid(1, size - 3) keeps just the PDU,
        // for example 2B 0E 03 00 out of a 7-byte frame.
        const QByteArray pdu = frame.mid(1, frame.size() - 3); // the CRC goes on modbus/TCP
        if (pdu == bytes({0x2B, 0x0E, 0x03, 0x00}))
            return {0, {}, bytes({0x03, 0xAB, 0x03})}; // extended: not known here
        if (pdu == bytes({0x2B, 0x0E, 0x02, 0x00}))
            return {0,
                    {},
                    bytes({0x03, 0x2B, 0x0E, 0x02, 0x82, 0xFF, 0x02, 0x02, 0x00, 0x03, 'A', 'c', 'm', 0x01,
                           0x02, 'X', '1'})};
        // Page 2, asked from object 2: more follows 0, two objects: 2 "1.2" and 5, whose value "M"
        // is followed by the control byte 0x07.
        if (pdu == bytes({0x2B, 0x0E, 0x02, 0x02}))
            return {0,
                    {},
                    bytes({0x03, 0x2B, 0x0E, 0x02, 0x82, 0x00, 0x00, 0x02, 0x02, 0x03, '1', '.', '2', 0x05,
                           0x02, 'M', 0x07})};
        // Report Slave ID: byte count 3, then 07 FF 5A; the 0xFF after the id shows as run
        // indicator on.
        if (pdu == bytes({0x11}))
            return {0, {}, bytes({0x03, 0x11, 0x03, 0x07, 0xFF, 'Z'})};
        return {MB_ERR_TIMEOUT, {}, {}};
    });
    EXPECT_EQ(asked.size(), 4) << "extended, regular, regular from object 2, slave id";
    ASSERT_EQ(scan.found().size(), 1);
    const CBusScan::Found& f = scan.found()[0];
    EXPECT_EQ(f.code, 2);
    EXPECT_TRUE(f.identAsked);
    EXPECT_TRUE(f.ident.hasIdentification());
    EXPECT_EQ(f.ident.conformity, 0x82);
    // Unprintable bytes are escaped: 0x07 appears as a backslash-x escape in the lines and as a
    // u0007 escape in the JSON, and as a dot in the slave id text.
    EXPECT_EQ(f.ident.lines(),
              (QStringList{QStringLiteral("VendorName: Acm"), QStringLiteral("ProductCode: X1"),
                           QStringLiteral("MajorMinorRevision: 1.2"), QStringLiteral("ModelName: M\\x07"),
                           QStringLiteral("SlaveId: 07 FF 5A \"..Z\", run indicator on")}));
    EXPECT_EQ(f.ident.json(),
              QByteArray(R"({"VendorName":"Acm","ProductCode":"X1","MajorMinorRevision":"1.2",)"
                         R"("ModelName":"M\u0007","slaveId":"07FF5A"})"));
}

TEST_F(BusScanTest, ASlaveThatTellsNothingIsStillFound)
{
    open(true);
    CBusScan scan(list, 7);
    CBusScan::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = s.last = 1;
    s.identify = true;
    QString why;
    ASSERT_TRUE(scan.start(s, why));
    int raw = 0;
    serve([&](const FakeLibrary::Sent& sent) -> Reply {
        if (sent.op == "poll")
            return {0, {5}, {}};
        ++raw;
        // Category 3 times out. A time-out, unlike a wrong answer, does not lead to category 2, so
        // only Report Slave ID follows: two raw requests in all.
        return {MB_ERR_TIMEOUT, {}, {}};
    });
    EXPECT_EQ(raw, 2) << "a time-out does not try smaller categories; Report Slave ID is still asked";
    ASSERT_EQ(scan.found().size(), 1);
    EXPECT_EQ(scan.found()[0].ident.identCode, MB_ERR_TIMEOUT);
    EXPECT_EQ(scan.found()[0].ident.slaveIdCode, MB_ERR_TIMEOUT);
    EXPECT_TRUE(scan.found()[0].ident.lines().isEmpty());
}

TEST(DeviceIdent, AnswersAreReadOnlyAsFarAsTheyHoldBytes)
{
    const struct
    {
        const char* what;
        QByteArray pdu;
        bool ok;
        int objects;
    } cases[] = {
        {"no object", bytes({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x00}), true, 0},
        {"one object", bytes({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 'V'}), true, 1},
        {"object cut short", bytes({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x05, 'V'}), false, 0},
        {"object count beyond the bytes", bytes({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00}),
         false, 0},
        {"head cut short", bytes({0x2B, 0x0E, 0x01}), false, 0},
        {"another MEI type", bytes({0x2B, 0x0D, 0x01, 0x01, 0x00, 0x00, 0x00}), false, 0},
        {"another function", bytes({0x03, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x00}), false, 0},
    };
    // After 2B 0E come read code, conformity, more follows, next object and object count, then id,
    // length and bytes per object. "Object cut short" claims 5 bytes with 1 present; "beyond the
    // bytes" claims 2 objects but holds only one empty one.
    for (const auto& c : cases) {
        CDeviceIdent::Page page;
        QString error;
        EXPECT_EQ(CDeviceIdent::readIdentAnswer(c.pdu, page, error), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(int(page.objects.size()), c.objects) << c.what;
        else
            EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    QByteArray data;
    QString error;
    // Count 2 and data 01 00: the second byte 00 gives run indicator off, and both bytes print as
    // dots.
    EXPECT_TRUE(CDeviceIdent::readSlaveIdAnswer(bytes({0x11, 0x02, 0x01, 0x00}), data, error));
    EXPECT_EQ(CDeviceIdent::slaveIdText(data), QStringLiteral("01 00 \"..\", run indicator off"));
    EXPECT_FALSE(CDeviceIdent::readSlaveIdAnswer(bytes({0x11, 0x05, 0x01}), data, error))
        << "count too large";
    // Names exist for ids up to 6. Id 7 and the private 0x80 fall back to hex, and a private
    // object's value is shown as hex bytes.
    EXPECT_EQ(CDeviceIdent::objectName(6), QStringLiteral("UserApplicationName"));
    EXPECT_EQ(CDeviceIdent::objectName(0x80), QStringLiteral("0x80"));
    EXPECT_EQ(CDeviceIdent::objectName(7), QStringLiteral("0x07"));
    EXPECT_EQ(CDeviceIdent::valueText(0x80, bytes({0x0A, 0xBC})), QStringLiteral("0A BC"));
}

TEST(LinkProbe, FramesInEachFraming)
{
    const QByteArray pdu = bytes({0x2B, 0x0E, 0x01, 0x00});
    const struct
    {
        const char* what;
        int protocol;
        bool tcp;
        QByteArray frame;
    } cases[] = {
        {"RTU", MB_PROTOCOL_RTU, false, {}},
        {"modbus/TCP: the library swaps the CRC for its header", -1, true, {}},
        {"ASCII", MB_PROTOCOL_ASCII, false, QByteArray(":012B0E0100C5\r\n")},
        {"Enron ASCII", MB_PROTOCOL_DANIELS_ASCII, false, QByteArray(":012B0E0100C5\r\n")},
    };
    for (const auto& c : cases) {
        const QByteArray frame = CLinkProbe::frame(1, pdu, c.protocol, c.tcp);
        if (!Protocol::isAsciiFraming(c.protocol)) {
            // Non-ASCII framings, the TCP case's -1 included, are built as slave, PDU and CRC, low
            // byte first.
            EXPECT_EQ(frame.left(5), QByteArray::fromHex("012b0e0100")) << c.what;
            const quint16 crc = CChecksum::crc16(reinterpret_cast<const quint8*>(frame.constData()), 5);
            EXPECT_EQ(frame.mid(5), bytes({crc & 0xFF, crc >> 8})) << c.what;
        } else {
            // The LRC is the two's complement of the byte sum: 01+2B+0E+01+00 is 0x3B, and 0x100 -
            // 0x3B is 0xC5.
            EXPECT_EQ(frame, c.frame) << c.what;
        }
        quint8 slave = 0;
        QByteArray back;
        // Over modbus/TCP the unit id and PDU arrive without a CRC, so only the first 5 bytes are
        // handed back.
        if (c.tcp)
            ASSERT_TRUE(CLinkProbe::unframe(frame.left(5), c.protocol, c.tcp, slave, back)) << c.what;
        else
            ASSERT_TRUE(CLinkProbe::unframe(frame, c.protocol, c.tcp, slave, back)) << c.what;
        EXPECT_EQ(slave, 1) << c.what;
        EXPECT_EQ(back, pdu) << c.what;
    }
    quint8 slave = 0;
    QByteArray back;
    QByteArray bad = CLinkProbe::frame(1, pdu, MB_PROTOCOL_RTU, false);
    // Index 6 is the CRC's high byte; one flipped bit must make the frame fail.
    bad[6] = char(bad[6] ^ 1);
    EXPECT_FALSE(CLinkProbe::unframe(bad, MB_PROTOCOL_RTU, false, slave, back)) << "a CRC that does not fit";
    EXPECT_FALSE(CLinkProbe::unframe(QByteArray(":012B0E0100C6\r\n"), MB_PROTOCOL_ASCII, false, slave, back))
        << "an LRC that does not fit";
    // A non-hex digit, a frame cut before its end, and a TCP frame holding only a unit id each
    // fail.
    EXPECT_FALSE(CLinkProbe::unframe(QByteArray(":012G\r\n"), MB_PROTOCOL_ASCII, false, slave, back));
    EXPECT_FALSE(CLinkProbe::unframe(QByteArray(":01"), MB_PROTOCOL_ASCII, false, slave, back));
    EXPECT_FALSE(CLinkProbe::unframe(QByteArray("\x01", 1), -1, true, slave, back));
}

// The sweep against a slave whose map is given as ranges: reads that touch an address outside them are
// refused with the given exception.
struct MapSlave
{
    QList<QPair<int, int>> readable;
    // Code returned for refused reads; 2 is illegal data address.
    int refusal = 2;
    int reads = 0;

    ScriptedBus::Reply operator()(const FakeLibrary::Sent& sent)
    {
        ++reads;
        // Wire address 0 is read as 65536, the top of the map, as in the scan test.
        const int first = sent.header.address == 0 ? 65536 : sent.header.address;
        const int last = first + sent.header.quantity - 1;
        for (const auto& [a, b] : std::as_const(readable)) {
            // A read counts only when all of it lies inside one range, so one spanning two
            // touching ranges is refused.
            if (first >= a && last <= b)
                return {0, std::vector<quint16>(sent.header.quantity, 0), {}};
        }
        return {refusal, {}, {}};
    }
};

using RegisterSweepTest = ScriptedBus;

TEST_F(RegisterSweepTest, FindsExactlyTheRangesThatCanBeRead)
{
    open(true);
    const struct
    {
        const char* what;
        int type;
        int first, last;
        QList<QPair<int, int>> readable;
        QStringList lines;
    } cases[] = {
        {"one block of 100 registers",
         3,
         1,
         300,
         {{1, 100}},
         {QStringLiteral("40001-40100 readable"), QStringLiteral("40101-40300 illegal data address")}},
        {"two islands",
         4,
         1,
         400,
         {{10, 20}, {251, 400}},
         {QStringLiteral("30001-30009 illegal data address"), QStringLiteral("30010-30020 readable"),
          QStringLiteral("30021-30250 illegal data address"), QStringLiteral("30251-30400 readable")}},
        {"coils, read in blocks of 2000",
         1,
         1,
         5000,
         {{1, 4500}},
         {QStringLiteral("00001-04500 readable"), QStringLiteral("04501-05000 illegal data address")}},
        {"the top of the address space",
         3,
         65530,
         65536,
         {{65530, 65536}},
         {QStringLiteral("465530-465536 readable")}},
    };
    // The prefix follows the point type: 1 gives 0xxxx, 3 gives 4xxxx and 4 gives 3xxxx. Above
    // 9999 the number takes six digits, as in 465536.
    for (const auto& c : cases) {
        lib.sent.clear();
        CRegisterSweep sweep(list, 9);
        CRegisterSweep::Settings s;
        s.connection = QStringLiteral("PLC");
        s.slave = 4;
        s.pointType = quint8(c.type);
        s.first = c.first;
        s.last = c.last;
        QString why;
        ASSERT_TRUE(sweep.start(s, why)) << c.what;
        MapSlave slave{c.readable};
        // std::ref makes serve call this very MapSlave, so its read count survives for the
        // comparison with requests().
        serve(std::ref(slave));
        EXPECT_FALSE(sweep.isRunning()) << c.what;
        EXPECT_TRUE(sweep.isComplete()) << c.what;
        EXPECT_EQ(sweep.lines(), c.lines) << c.what;
        EXPECT_EQ(sweep.requests(), slave.reads) << c.what;
        for (const FakeLibrary::Sent& sent : lib.sent) {
            EXPECT_EQ(sent.header.slave, 4) << c.what;
            EXPECT_EQ(sent.header.function, c.type) << c.what;
            // No read exceeds the type's block, for example 2000 for coils.
            EXPECT_LE(sent.header.quantity, CRegisterSweep::maxBlock(c.type, -1)) << c.what;
        }
    }
}

TEST_F(RegisterSweepTest, TheRequestLimitLeavesWhatItSkippedMarked)
{
    open(true);
    CRegisterSweep sweep(list, 9);
    CRegisterSweep::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = 1;
    s.last = 1000;
    // Five reads are not enough to settle 1-1000 when only 1-100 answers, so the sweep ends early.
    s.maxRequests = 5;
    QString why;
    ASSERT_TRUE(sweep.start(s, why));
    MapSlave slave{{{1, 100}}};
    serve(std::ref(slave));
    EXPECT_EQ(slave.reads, 5);
    EXPECT_FALSE(sweep.isComplete());
    const QStringList lines = sweep.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("not tried (request limit)")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("not split further"))) << lines.join('|').toStdString();
    // Nothing is reported that was not seen.
    for (const CRegisterSweep::Range& r : sweep.ranges())
        EXPECT_NE(r.state, CRegisterSweep::Range::Readable);
}

TEST_F(RegisterSweepTest, SilenceAndGarbledAnswersAreToldApartFromRefusals)
{
    open(true);
    CRegisterSweep sweep(list, 9);
    CRegisterSweep::Settings s;
    s.connection = QStringLiteral("PLC");
    s.first = 1;
    s.last = 4;
    QString why;
    ASSERT_TRUE(sweep.start(s, why));
    // Reads that reach past address 2 time out. Addresses 1-2 answer, 3 gets a checksum error and
    // 4 times out.
    serve([](const FakeLibrary::Sent& sent) -> ScriptedBus::Reply {
        const int first = sent.header.address;
        const int last = first + sent.header.quantity - 1;
        if (last <= 2)
            return {0, std::vector<quint16>(sent.header.quantity), {}};
        if (first == 3 && last == 3)
            return {MB_ERR_CHECKSUM, {}, {}};
        return {MB_ERR_TIMEOUT, {}, {}};
    });
    EXPECT_TRUE(sweep.isComplete());
    // A checksum error shows its status text, and a time-out shows as "no answer", both apart from
    // the refusal wording.
    EXPECT_EQ(sweep.lines(), (QStringList{QStringLiteral("40001-40002 readable"),
                                          QStringLiteral("40003 ") + StatusText::text(MB_ERR_CHECKSUM),
                                          QStringLiteral("40004 no answer")}));
}

TEST_F(RegisterSweepTest, CancelStopsTheSweep)
{
    open(true);
    CRegisterSweep sweep(list, 9);
    int finished = 0;
    QObject::connect(&sweep, &CRegisterSweep::finished, [&](const QString&) { ++finished; });
    CRegisterSweep::Settings s;
    s.connection = QStringLiteral("PLC");
    QString why;
    ASSERT_TRUE(sweep.start(s, why));
    // The whole map is readable, so every read succeeds until the tenth is out.
    MapSlave slave{{{1, 65536}}};
    serve(std::ref(slave), [&] { return lib.sent.size() == 10; });
    sweep.cancel();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(sweep.isComplete());
    lib.answers.push_back({0, lib.sent.back().header, {}, {}});
    connection->requestDone(0, MB_MAX_TRAFFIC_ENTRIES);
    QCoreApplication::processEvents();
    EXPECT_EQ(lib.sent.size(), 10u);
    // Nine answered reads of 125 registers cover 1 to 1125; the late answer to the tenth read adds
    // nothing.
    EXPECT_EQ(sweep.ranges().front().last, 9 * 125) << "what was read before the cancel is kept";
}

} // namespace

namespace {

using BusScanDlgTest = ScriptedBus;

TEST_F(BusScanDlgTest, FieldsAreCheckedThroughThePrompterAndTheFocusGoesBack)
{
    open(false);
    ScriptedPrompter prompter;
    qint32 ids = 50;
    CBusScanDlg dlg(list, prompter, [&] { return ++ids; });
    dlg.open(QString());
    ASSERT_EQ(dlg.connections, QStringList{QStringLiteral("PLC")});
    EXPECT_EQ(dlg.timeoutText, QStringLiteral("2000")) << "the connection's own time-out";
    // "1-256" parses but exceeds 255, addresses 0 and 65537 lie outside 1 to 65536, and a time-out
    // of 0 or an empty one is refused.
    const struct
    {
        const char* slaves;
        const char* address;
        const char* timeout;
        CBusScanDlg::Field field;
    } cases[] = {
        {"0-10", "1", "100", CBusScanDlg::Field::Slaves}, // the broadcast on a serial line
        {"5-4", "1", "100", CBusScanDlg::Field::Slaves},
        {"1-x", "1", "100", CBusScanDlg::Field::Slaves},
        {"1-256", "1", "100", CBusScanDlg::Field::Slaves},
        {"1-3", "0", "100", CBusScanDlg::Field::Address},
        {"1-3", "65537", "100", CBusScanDlg::Field::Address},
        {"1-3", "1", "0", CBusScanDlg::Field::Timeout},
        {"1-3", "1", "", CBusScanDlg::Field::Timeout},
    };
    // Each case breaks one field: start must fail, mark that field and show exactly one message
    // through the prompter.
    for (const auto& c : cases) {
        prompter.messages.clear();
        dlg.slavesText = QLatin1String(c.slaves);
        dlg.addressText = QLatin1String(c.address);
        dlg.timeoutText = QLatin1String(c.timeout);
        EXPECT_FALSE(dlg.start()) << c.slaves << " " << c.address << " " << c.timeout;
        EXPECT_EQ(dlg.errorField(), c.field) << c.slaves << " " << c.address << " " << c.timeout;
        EXPECT_EQ(prompter.messages.size(), 1);
    }
    EXPECT_TRUE(lib.sent.empty());
}

TEST_F(BusScanDlgTest, ResultsFillTheTableAndExportAsCsv)
{
    open(true);
    ScriptedPrompter prompter;
    qint32 ids = 50;
    CBusScanDlg dlg(list, prompter, [&] { return ++ids; });
    dlg.open(QStringLiteral("PLC"));
    dlg.slavesText = QStringLiteral("1-4");
    dlg.pointType = 4;
    dlg.addressText = QStringLiteral("100");
    dlg.timeoutText = QStringLiteral("250");
    int rowsChanged = 0;
    QObject::connect(&dlg, &CBusScanDlg::rowsChanged, [&] { ++rowsChanged; });
    ASSERT_TRUE(dlg.start());
    EXPECT_TRUE(dlg.isRunning());
    // Slave 2 gives data and slave 4 exception 1; slaves 1 and 3 time out, leaving two rows.
    serve([](const FakeLibrary::Sent& sent) -> Reply {
        if (sent.header.slave == 2)
            return {0, {7}, {}};
        if (sent.header.slave == 4)
            return {1, {}, {}};
        return {MB_ERR_TIMEOUT, {}, {}};
    });
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_GE(rowsChanged, 3) << "emptied at the start, then one per slave found";
    const QList<CBusScanDlg::Row> rows = dlg.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].slave, QStringLiteral("2"));
    EXPECT_EQ(rows[0].answer, QStringLiteral("data"));
    EXPECT_EQ(rows[1].answer, QStringLiteral("exception 01 (illegal function)"));
    EXPECT_EQ(dlg.statusText(), QStringLiteral("Done: 2 slaves found"));

    // Row 1 is slave 4; its block takes the scan's point type and the address as typed, 100.
    const CBusScanDlg::Block b = dlg.blockOf(1);
    EXPECT_EQ(b.connection, QStringLiteral("PLC"));
    EXPECT_EQ(b.slave, 4);
    EXPECT_EQ(b.pointType, 4);
    EXPECT_EQ(b.storedAddress, 100);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.csv"));
    prompter.files.push_back(path);
    ASSERT_TRUE(dlg.exportCsv());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Columns are slave, answer kind, exception code and identification; empty fields stay as bare
    // commas.
    EXPECT_EQ(f.readAll(), QByteArray("slave,answer,exception,identification\n2,data,,\n4,exception,1,\n"));
    // A file that cannot be written is named in the message.
    prompter.files.push_back(dir.filePath(QStringLiteral("no/such/folder/scan.csv")));
    EXPECT_FALSE(dlg.exportCsv());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("no/such/folder")))
        << prompter.messages[0].toStdString();
    // Cancelled file chooser: nothing happens.
    EXPECT_FALSE(dlg.exportCsv());
    EXPECT_EQ(prompter.messages.size(), 1);

    // The sweep of a row's slave uses the scan's point type.
    lib.sent.clear();
    // Row 0 is slave 2. The sweep reads with function 4, following the scan's point type 4, so its
    // lines carry the 3xxxx prefix.
    ASSERT_TRUE(dlg.startSweep(0));
    EXPECT_TRUE(dlg.isSweeping());
    MapSlave slave{{{1, 50}}};
    serve(std::ref(slave));
    EXPECT_FALSE(dlg.isSweeping());
    ASSERT_FALSE(dlg.sweepLines().isEmpty());
    EXPECT_EQ(dlg.sweepLines().front(), QStringLiteral("30001-30050 readable"));
    EXPECT_EQ(lib.sent.front().header.slave, 2);
    EXPECT_EQ(lib.sent.front().header.function, 4);
    EXPECT_TRUE(dlg.sweepStatus().startsWith(QStringLiteral("Slave 2: "))) << dlg.sweepStatus().toStdString();
}

TEST_F(BusScanDlgTest, CancelInTheMiddle)
{
    open(true);
    ScriptedPrompter prompter;
    qint32 ids = 50;
    CBusScanDlg dlg(list, prompter, [&] { return ++ids; });
    dlg.open(QString());
    ASSERT_TRUE(dlg.start());
    // The stop fires when the fourth read is out: three ids have answered with data, out of the
    // dialog's default 247 ids.
    serve(
        [](const FakeLibrary::Sent&) -> Reply {
            return {0, {1}, {}};
        },
        [&] { return lib.sent.size() == 4; });
    dlg.cancel();
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(dlg.statusText(), QStringLiteral("Cancelled after 3 of 247 ids: 3 slaves found"));
}

} // namespace
