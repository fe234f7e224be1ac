// Lost links made again by themselves: the connection commands over a scripted library, with a clock
// the test sets, so that every wait is checked without waiting.
#include "app/ConnectionCommands.h"

#include "link/Clock.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/LinkKinds.h"
#include "link/Reconnector.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include "link/FakeLibrary.h"
#include "scan/TextCapture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>

namespace {

// 2026-12-13 10:15:02 UTC, shown in UTC.
class SetClock : public CClock
{
public:
    SetClock() { CClock::install(this); }
    ~SetClock() override { CClock::install(nullptr); }
    qint64 now() const override { return ms / 1000; }
    qint64 nowMs() const override { return ms; }
    QDateTime localTime(qint64 seconds) const override
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    void advance(qint64 by) { ms += by; }

    qint64 ms = 1'797'156'902'000LL;
};

TEST(Reconnect, WaitsDoubleFromTheFirstUpToThirtySeconds)
{
    struct Case
    {
        int first;
        std::vector<int> waits; // after 0, 1, 2, ... failed attempts
    };
    const std::vector<Case> cases = {
        {1000, {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}},
        {500, {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}},
        {30000, {30000, 30000}},
        {45000, {45000, 45000}}, // a first wait above the ceiling stays as it is
        {1, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        for (std::size_t failures = 0; failures < c.waits.size(); ++failures)
            EXPECT_EQ(CReconnector::backOffMs(c.first, int(failures)), c.waits[failures])
                << c.first << " after " << failures;
    }
    EXPECT_EQ(CReconnector::backOffMs(1000, 1000000), 30000) << "no overflow after many failures";
}

// Which kinds make a lost link again when the connection leaves it to them, and what a choice of the
// connection's own does; a modem is never dialled again.
TEST(Reconnect, FirstWaitByKindAndChoice)
{
    for (const LinkKindTraits& t : LinkKinds::all()) {
        CConnectionSettings s;
        s.setKind(t.kind);
        ASSERT_EQ(s.kind(), t.kind);
        EXPECT_EQ(s.reconnectFirstMs(), t.reconnects ? 1000 : 0) << t.label;
        s.reconnectMs = 0;
        EXPECT_EQ(s.reconnectFirstMs(), 0) << t.label;
        s.reconnectMs = 700;
        EXPECT_EQ(s.reconnectFirstMs(), t.mayReconnect ? 700 : 0) << t.label;
    }
    EXPECT_FALSE(LinkKinds::traits(LinkKind::Serial).reconnects)
        << "a device that comes back may be another one";
    EXPECT_FALSE(LinkKinds::traits(LinkKind::Modem).mayReconnect) << "a call costs money";
}

class Reconnecting : public ::testing::Test
{
protected:
    Reconnecting() : list(lib), host(&list), commands(list, host, prompter)
    {
        commands.setResolver([](const QString&, quint32& address) {
            address = htonl(0x0A000005);
            return CConnector::Failure::None;
        });
    }

    CReconnector& reconnector() { return commands.connector().reconnector(); }

    // A modbus/TCP connection "plc.example" made through Connection Details with its defaults, and
    // established.
    MbHandle connectTcp(CQuorvel64Doc& doc)
    {
        CConnectDlg dlg;
        commands.prepareConnectDialog(dlg);
        dlg.alias.clear();
        dlg.selection = 0;
        dlg.address = QStringLiteral("plc.example");
        EXPECT_TRUE(dlg.reconnects()) << "on by default for a new modbus/TCP connection";
        EXPECT_TRUE(commands.connectWith(dlg));
        const MbHandle handle = list.connections().back()->handle();
        commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, handle);
        EXPECT_EQ(doc.connectionName(), QStringLiteral("plc.example"));
        return handle;
    }

    SetClock clock;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CConnectionCommands commands;
};

// The slave goes away: no box; the window says when the link was lost and when the next attempt comes;
// the attempts wait 1, 2, 4 s as they fail; when the link is back the window takes its connection
// again and polls, its counters going on from where they were.
TEST_F(Reconnecting, LostTcpLinkIsMadeAgainAndTheWindowPollsOn)
{
    CQuorvel64Doc doc(host);
    MbHandle handle = connectTcp(doc);
    ASSERT_EQ(doc.issueScanPoll(), CQuorvel64Doc::PollOutcome::Pending);
    const qint64 pollsBefore = doc.pollCount();
    const std::size_t connectsBefore = lib.connects.size();

    lib.linkErrorText = "Connection reset by peer";
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(doc.connectionName().isEmpty());
    EXPECT_EQ(doc.definition().completionCode, Completion::NotConnected);
    EXPECT_EQ(doc.linkNote(), QStringLiteral("link lost at 10:15:02 \u2014 reconnecting in 1 s"));
    EXPECT_EQ(commands.reconnectNote(),
              QStringLiteral("plc.example: link lost at 10:15:02 \u2014 reconnecting in 1 s"));
    EXPECT_EQ(doc.issueScanPoll(), CQuorvel64Doc::PollOutcome::NotTaken) << "nothing is sent meanwhile";

    // Not before its time.
    clock.advance(999);
    reconnector().attemptDue();
    EXPECT_EQ(lib.connects.size(), connectsBefore);
    clock.advance(1);
    reconnector().attemptDue();
    ASSERT_EQ(lib.connects.size(), connectsBefore + 1);
    EXPECT_EQ(lib.connects.back().kind, "tcp");
    EXPECT_EQ(lib.connects.back().port, 502);
    EXPECT_EQ(doc.linkNote(), QStringLiteral("link lost at 10:15:02 \u2014 reconnecting now"));

    // The slave is still away: the attempt's link ends, and the waits grow.
    for (int wait : {2000, 4000, 8000}) {
        handle = list.connections().back()->handle();
        lib.linkErrorText = "Connection refused";
        commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
        EXPECT_TRUE(prompter.messages.isEmpty());
        EXPECT_EQ(reconnector().currentWaitMs(QStringLiteral("plc.example")), wait);
        EXPECT_EQ(reconnector().reason(QStringLiteral("plc.example")), QStringLiteral("Connection refused"));
        clock.advance(wait - 1000);
        EXPECT_TRUE(doc.linkNote().endsWith(QStringLiteral("reconnecting in 1 s")))
            << doc.linkNote().toStdString();
        clock.advance(1000);
        reconnector().attemptDue();
    }
    EXPECT_TRUE(doc.linkNote().contains(QStringLiteral("10:15:02"))) << "the time it was lost stays";

    // Back.
    handle = list.connections().back()->handle();
    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, handle);
    EXPECT_FALSE(reconnector().isReconnecting(QStringLiteral("plc.example")));
    EXPECT_EQ(doc.connectionName(), QStringLiteral("plc.example"));
    EXPECT_TRUE(doc.linkNote().isEmpty());
    EXPECT_TRUE(commands.reconnectNote().isEmpty());
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("plc.example")) << "the status bar names it again";
    EXPECT_EQ(doc.issueScanPoll(), CQuorvel64Doc::PollOutcome::Pending);
    EXPECT_EQ(doc.pollCount(), pollsBefore + 1);

    // The log holds the story, line by line.
    const QString log = commands.log().text();
    for (const char* line : {"plc.example (plc.example:502): connected",
                             "plc.example: link lost (Connection reset by peer) \u2014 reconnecting in 1 s",
                             "plc.example: attempt 1 failed (Connection refused) \u2014 next in 2 s",
                             "plc.example: attempt 3 failed (Connection refused) \u2014 next in 8 s"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    }
    EXPECT_TRUE(log.startsWith(QStringLiteral("2026-12-13 10:15:02  "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("closed"))) << "nobody closed it";
}

// With the box cleared, a lost link is closed as before, with its message.
TEST_F(Reconnecting, ConnectionThatDoesNotAskIsNotMadeAgain)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg;
    commands.prepareConnectDialog(dlg);
    dlg.alias.clear();
    dlg.selection = 0;
    dlg.address = QStringLiteral("plc.example");
    dlg.setReconnects(false);
    EXPECT_EQ(dlg.reconnectMs, 0);
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(commands.lastSettings().reconnectMs, 0) << "the choice is kept with the connection";
    const MbHandle handle = list.connections()[0]->handle();
    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, handle);
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_FALSE(reconnector().isReconnecting(QStringLiteral("plc.example")));
    EXPECT_TRUE(doc.linkNote().isEmpty());
}

// The box in Connection Details follows the kind chosen until the user changes it; a modem has none.
TEST_F(Reconnecting, DialogBoxFollowsTheKindUntilChanged)
{
    lib.lineDevices = {"Modem A"};
    CConnectDlg dlg;
    commands.prepareConnectDialog(dlg);
    const std::vector<std::pair<int, bool>> choices = {{0, true},
                                                       {1, true},
                                                       {dlg.indexOf(LinkKind::RawTcp), true},
                                                       {dlg.indexOf(LinkKind::Tls), true},
                                                       {dlg.indexOf(LinkKind::Udp), true},
                                                       {3, false}};
    for (const auto& [index, on] : choices) {
        dlg.select(index);
        EXPECT_EQ(dlg.reconnects(), on) << index;
        EXPECT_TRUE(dlg.visibility().reconnect) << index;
    }
    dlg.select(2); // the modem
    EXPECT_FALSE(dlg.reconnects());
    EXPECT_FALSE(dlg.visibility().reconnect);

    dlg.select(0);
    dlg.setReconnects(true);
    EXPECT_EQ(dlg.reconnectMs, -1) << "the kind's default stays a default";
    dlg.select(3); // a serial line: ticked for it
    dlg.setReconnects(true);
    EXPECT_EQ(dlg.reconnectMs, CConnectionSettings::kReconnectDefaultMs);
}

// A modem call that drops is not dialled again, whatever the last settings say: a call costs money.
TEST_F(Reconnecting, DroppedModemCallIsNotDialledAgain)
{
    lib.lineDevices = {"Modem A"};
    CConnectDlg dlg;
    commands.prepareConnectDialog(dlg);
    dlg.selection = 2;
    dlg.address = QStringLiteral("5551234");
    dlg.reconnectMs = 1000; // as a damaged file might have it
    ASSERT_TRUE(commands.connectWith(dlg));
    commands.handleEvent(MB_EVENT_CALL_CONNECTED, 555);
    ASSERT_EQ(list.count(), 1);
    commands.handleEvent(MB_EVENT_CALL_FAILED, 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(reconnector().names().isEmpty());
    clock.advance(120000);
    reconnector().attemptDue();
    EXPECT_EQ(lib.dials.size(), 1u);
    EXPECT_EQ(prompter.messages.size(), 1) << "the failed call is reported as before";
}

// A serial device that goes away is opened again under its COM number (and so its by-id path) when the
// connection asks for it; while the device is missing, the attempts fail and wait longer.
TEST_F(Reconnecting, SerialDeviceThatComesBackIsOpenedAgain)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg;
    commands.prepareConnectDialog(dlg);
    dlg.alias.clear();
    dlg.selection = dlg.lineDeviceCount() + 1 + 3; // COM3
    dlg.setReconnects(true);
    ASSERT_TRUE(commands.connectWith(dlg));
    ASSERT_EQ(doc.connectionName(), QStringLiteral("COMM3"));

    lib.submitResults.push_back(MB_ERR_NOT_CONNECTED);
    doc.issueScanPoll();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_TRUE(reconnector().isReconnecting(QStringLiteral("COMM3")));

    const std::size_t before = lib.connects.size();
    lib.connectResults.push_back(-1); // still gone
    lib.openErrorText = "/dev/serial/by-id/usb-x: No such file or directory";
    clock.advance(1000);
    reconnector().attemptDue();
    ASSERT_EQ(lib.connects.size(), before + 1);
    EXPECT_EQ(lib.connects.back().port, 3);
    EXPECT_EQ(reconnector().currentWaitMs(QStringLiteral("COMM3")), 2000);
    EXPECT_EQ(reconnector().reason(QStringLiteral("COMM3")),
              QStringLiteral("/dev/serial/by-id/usb-x: No such file or directory"));

    clock.advance(2000);
    reconnector().attemptDue(); // back: usable at once
    EXPECT_EQ(lib.connects.size(), before + 2);
    EXPECT_EQ(lib.connects.back().port, 3);
    EXPECT_FALSE(reconnector().isReconnecting(QStringLiteral("COMM3")));
    EXPECT_EQ(doc.connectionName(), QStringLiteral("COMM3"));
}

// Disconnect lists a link that is being made again and gives it up.
TEST_F(Reconnecting, DisconnectGivesUpALinkBeingMadeAgain)
{
    CQuorvel64Doc doc(host);
    const MbHandle handle = connectTcp(doc);
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    CDisconnectDlg dlg;
    commands.prepareDisconnect(dlg);
    ASSERT_EQ(dlg.names, QStringList{QStringLiteral("plc.example")});
    EXPECT_TRUE(dlg.isSelectEnabled());
    const QString name = dlg.selectedName();
    const std::size_t connects = lib.connects.size();
    commands.finishDisconnect(&name);
    EXPECT_FALSE(reconnector().isReconnecting(name));
    clock.advance(60000);
    reconnector().attemptDue();
    EXPECT_EQ(lib.connects.size(), connects);
    EXPECT_TRUE(commands.log().text().contains(QStringLiteral("plc.example: no longer reconnecting")));
}

// The capture file of a window on the lost link says when it was lost and when it is back, in lines of
// their own.
TEST_F(Reconnecting, CaptureWritesTheLinkStatusLines)
{
    QTemporaryDir dir;
    CQuorvel64Doc doc(host);
    CScanCycle cycle(doc);
    const MbHandle handle = connectTcp(doc);
    CCaptureSettings capture = doc.capture();
    capture.path = dir.filePath(QStringLiteral("c.txt"));
    doc.setCaptureSettings(capture);
    ASSERT_TRUE(cycle.startCapture());
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    clock.advance(1000);
    reconnector().attemptDue();
    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, list.connections().back()->handle());
    cycle.stopCapture();
    QFile file(capture.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(": link lost at 10:15:02 - reconnecting in 1 s\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2026-12-13 10:15:03 00001: link back\r\n")))
        << text.toStdString();
}

} // namespace
