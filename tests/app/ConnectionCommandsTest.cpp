/*
 * Tests CConnectionCommands against FakeLibrary, which records each connect, dial, send, close and
 * abort and answers from scripted results. The fixture builds the library, connection list,
 * document host, prompter and commands in that order and replaces host lookup with a scripted
 * resolver. That lets the tests cover, without a network: the connect dialog's choice list,
 * pre-filling from the last settings, validation, the connect paths for every link kind, link and
 * call events, closing, captions, the protocol dialog, the COM-port map and the byte layout of
 * settings and configuration files. Windows take part as CQuorvel64Doc objects attached to the
 * host, which adopt and drop connections by name.
 */
#include "app/ConnectionCommands.h"

#include "link/ConnStatus.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/ProtoDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "app/ConfigFile.h"
#include "app/SettingsFile.h"
#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"
#include "support/SysfsFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <arpa/inet.h>

namespace {

class Commands : public ::testing::Test
{
protected:
    // Members are built in declaration order: lib, list, host, prompter, commands. list takes lib,
    // and commands takes list, host and prompter, so the declarations below must keep that order.
    Commands() : list(lib), host(&list), commands(list, host, prompter)
    {
        // Every looked-up name is appended to resolved. One known name gets a fixed address,
        // "empty.example" fails as an invalid name and any other name as an invalid address; these
        // become "Invalid Machine Name" and "Invalid IP Address" further down.
        commands.setResolver([this](const QString& text, quint32& address) {
            resolved << text;
            if (text == QLatin1String("plc.example")) {
                address = htonl(0x0A000005);
                return CConnector::Failure::None;
            }
            if (text == QLatin1String("empty.example"))
                return CConnector::Failure::InvalidName;
            return CConnector::Failure::InvalidAddress;
        });
    }

    // The dialog as the user confirms it, alias cleared (the default last settings pre-fill the alias
    // with "127.0.0.1", since their name differs from their empty host address).
    CConnectDlg dialog()
    {
        CConnectDlg dlg;
        commands.prepareConnectDialog(dlg);
        dlg.alias.clear();
        return dlg;
    }

    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CConnectionCommands commands;
    QStringList resolved;
};

TEST_F(Commands, ChoicesCountLineDevicesBeforeTheComPorts)
{
    lib.lineDevices = {"Modem A", "Modem B"};
    const CConnectDlg dlg = dialog();
    // 2 network choices, 2 line devices, 32 COM ports and 3 later network kinds make 39 entries:
    // COM1 at index 4, COM32 at 35.
    ASSERT_EQ(dlg.choices().size(), 2 + 2 + 32 + 3);
    EXPECT_EQ(dlg.choices()[0], QStringLiteral("Remote modbusTCP Server"));
    EXPECT_EQ(dlg.choices()[1], QStringLiteral("Remote TELNET Server"));
    EXPECT_EQ(dlg.choices()[2], QStringLiteral("Modem A"));
    EXPECT_EQ(dlg.choices()[4], QStringLiteral("Direct Connection to COM1"));
    EXPECT_EQ(dlg.choices()[35], QStringLiteral("Direct Connection to COM32"));
    // The later network links come after every older choice, which keep their indexes.
    EXPECT_EQ(dlg.choices()[36], QStringLiteral("Remote TCP Serial Server (raw)"));
    EXPECT_EQ(dlg.choices()[37], QStringLiteral("Remote modbusTCP Security Server (TLS)"));
    EXPECT_EQ(dlg.choices()[38], QStringLiteral("Remote modbus/UDP Server"));
}

TEST_F(Commands, UdpConnectsByTextIsMarkedAndPrefillsAgain)
{
    CConnectDlg dlg = dialog();
    // indexOf finds the UDP entry wherever it sits. select, unlike assigning selection, also
    // applies the kind's default port, here 502.
    dlg.select(dlg.indexOf(LinkKind::Udp));
    EXPECT_EQ(dlg.linkKind(), LinkKind::Udp);
    EXPECT_EQ(dlg.servicePort, 502);
    EXPECT_TRUE(dlg.visibility().address);
    EXPECT_TRUE(dlg.visibility().servicePort);
    EXPECT_FALSE(dlg.visibility().tlsFiles);
    dlg.address = QStringLiteral("plc.example");
    dlg.servicePort = 1502;
    dlg.protocol = 0; // UDP carries modbus/TCP frames whatever Protocol Selections says
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(lib.connects.back().kind, "udp");
    EXPECT_EQ(lib.connects.back().host, "plc.example");
    EXPECT_EQ(lib.connects.back().port, 1502);
    // The library gets protocol 1 although 0 was chosen.
    EXPECT_EQ(lib.connects.back().link.protocol, 1);
    const CConnectionSettings udp = list.connections()[0]->settings();
    EXPECT_EQ(udp.kind(), LinkKind::Udp);
    EXPECT_EQ(udp.isTcp, 1) << "older readers see a modbus/TCP link";
    EXPECT_EQ(udp.link.padding, 0x5551) << "the mark files hold";

    // The next dialog is pre-filled from the lastSettings this connect left behind.
    dlg = dialog();
    EXPECT_EQ(dlg.linkKind(), LinkKind::Udp) << "the last settings bring the UDP link back";
    EXPECT_EQ(dlg.servicePort, 1502);
}

TEST_F(Commands, RawTcpAndTlsConnectByTextAndPrefillAgain)
{
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    // An empty file is enough: the CA path only has to be readable.
    QFile(ca).open(QIODevice::WriteOnly);

    CConnectDlg dlg = dialog();
    dlg.select(dlg.indexOf(LinkKind::RawTcp));
    EXPECT_EQ(dlg.linkKind(), LinkKind::RawTcp);
    EXPECT_EQ(dlg.servicePort, 502);
    EXPECT_FALSE(dlg.visibility().ipVersion);
    EXPECT_FALSE(dlg.visibility().tlsFiles);
    dlg.address = QStringLiteral("gateway.example");
    dlg.servicePort = 4001;
    dlg.protocol = 0;
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(lib.connects.back().kind, "raw");
    EXPECT_EQ(lib.connects.back().host, "gateway.example");
    EXPECT_EQ(lib.connects.back().port, 4001);
    EXPECT_EQ(lib.connects.back().link.protocol, 0);
    EXPECT_TRUE(resolved.isEmpty()) << "the library resolves these names";
    const CConnectionSettings raw = list.connections()[0]->settings();
    EXPECT_EQ(raw.kind(), LinkKind::RawTcp);
    EXPECT_EQ(raw.isTelnet, 1);
    EXPECT_EQ(raw.link.padding, 0x5251) << "the mark files hold";

    dlg = dialog();
    EXPECT_EQ(dlg.linkKind(), LinkKind::RawTcp) << "the last settings bring the raw link back";
    EXPECT_EQ(dlg.servicePort, 4001);
    dlg.select(dlg.indexOf(LinkKind::Tls));
    EXPECT_EQ(dlg.servicePort, 4001) << "a port the user chose stays";
    // Only a port still at the modbus/TCP default 502 is replaced by TLS's 802; the 4001 chosen
    // above was kept.
    dlg.select(0);
    dlg.servicePort = 502;
    dlg.select(dlg.indexOf(LinkKind::Tls));
    EXPECT_EQ(dlg.servicePort, 802) << "TLS has its own default port";
    EXPECT_TRUE(dlg.visibility().tlsFiles);
    dlg.address = QStringLiteral("127.0.0.1");
    dlg.tlsCaFile = ca;
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(lib.connects.back().kind, "tls");
    EXPECT_EQ(lib.connects.back().port, 802);
    // The TLS files go to the library as CA, certificate and key, with empty strings for those not
    // set.
    EXPECT_EQ(lib.tlsFiles.back(), (std::vector<std::string>{ca.toStdString(), "", ""}));
    EXPECT_EQ(list.connections()[1]->settings().kind(), LinkKind::Tls);

    dlg = dialog();
    EXPECT_EQ(dlg.linkKind(), LinkKind::Tls);
    EXPECT_EQ(dlg.tlsCaFile, ca);
    dlg.select(0);
    EXPECT_EQ(dlg.servicePort, 502) << "back to the modbus/TCP port";

    // A serial connection made next carries no mark of the TLS link in its link record.
    dlg.select(dlg.lineDeviceCount() + 2);
    ASSERT_EQ(dlg.linkKind(), LinkKind::Serial);
    ASSERT_TRUE(commands.connectWith(dlg));
    // The padding mark is 0 both in the new connection and in lastSettings, so nothing carries
    // over from the TLS settings made before.
    EXPECT_EQ(list.connections()[2]->settings().link.padding, 0);
    EXPECT_EQ(commands.lastSettings().link.padding, 0);
}

TEST_F(Commands, TlsFieldsAreCheckedOnOk)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("client.pem"));
    QFile(cert).open(QIODevice::WriteOnly);
    struct Case
    {
        QString address, ca, cert, key, message;
    };
    // In order: a blank address, a CA path that does not exist, a CA path that is a folder, a key
    // without a certificate, and a certificate alone, which passes.
    const Case cases[] = {
        {QStringLiteral(" "), {}, {}, {}, QStringLiteral("Enter the server's host name or address.")},
        {QStringLiteral("h"),
         dir.filePath(QStringLiteral("none.pem")),
         {},
         {},
         QStringLiteral("Cannot read the file %1.").arg(dir.filePath(QStringLiteral("none.pem")))},
        {QStringLiteral("h"), dir.path(), {}, {}, QStringLiteral("Cannot read the file %1.").arg(dir.path())},
        {QStringLiteral("h"), {}, {}, cert, QStringLiteral("A client key needs its client certificate.")},
        {QStringLiteral("h"), {}, cert, {}, QString()},
    };
    for (const Case& c : cases) {
        CConnectDlg dlg = dialog();
        dlg.select(dlg.indexOf(LinkKind::Tls));
        dlg.address = c.address;
        dlg.tlsCaFile = c.ca;
        dlg.tlsCertFile = c.cert;
        dlg.tlsKeyFile = c.key;
        QString message;
        // validate returns true exactly when no message is expected, and the message must match,
        // empty for the passing case.
        EXPECT_EQ(dlg.validate(message), c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(Commands, TlsLinkThatEndsSaysWhy)
{
    CConnectDlg dlg = dialog();
    dlg.select(dlg.indexOf(LinkKind::Tls));
    dlg.address = QStringLiteral("plc.example");
    dlg.setReconnects(false); // a link that is made again says it in the log, not in a box
    ASSERT_TRUE(commands.connectWith(dlg));
    lib.linkErrorText = "the server's certificate has expired";
    // Ending the new handle removes the connection. The message names the host, its address with
    // TLS port 802, and the library's error text.
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, list.connections()[0]->handle());
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("TCP/IP Connection Terminated!\nplc.example "
                                         "(plc.example:802): the server's certificate has expired")});
}

TEST_F(Commands, PrefillTakesTheAliasOnlyWhenTheNameDiffersFromTheAddress)
{
    CConnectDlg dlg;
    commands.prepareConnectDialog(dlg);
    EXPECT_EQ(dlg.alias, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dlg.selection, 0);
    EXPECT_EQ(dlg.protocol, 1);
    EXPECT_EQ(dlg.timeoutMs, 2000);
    commands.lastSettings().hostAddress = QStringLiteral("127.0.0.1");
    commands.prepareConnectDialog(dlg);
    EXPECT_TRUE(dlg.alias.isEmpty());
    EXPECT_EQ(dlg.address, QStringLiteral("127.0.0.1"));
}

TEST_F(Commands, PrefillFollowsTheLastSettings)
{
    lib.lineDevices = {"Modem A"};
    struct Case
    {
        int isTcp, isTelnet, isModem, port;
        int selection;
    };
    // With one line device the choices are TCP 0, Telnet 1, Modem A 2 and COM1 3. COM32 lands at
    // 34, and port 40 also gives 34.
    for (const Case& c : std::vector<Case>{{1, 0, 0, 1, 0},
                                           {0, 1, 0, 1, 1},
                                           {0, 0, 1, 1, 2},
                                           {0, 0, 0, 1, 3},
                                           {0, 0, 0, 32, 34},
                                           {0, 0, 0, 40, 34}}) {
        CConnectionSettings& last = commands.lastSettings();
        last.isTcp = c.isTcp;
        last.isTelnet = c.isTelnet;
        last.isModem = c.isModem;
        last.portNumber = c.port;
        last.serial.baudRate = 12345; // not offered: shows as 9600
        last.name = QStringLiteral("Meter");
        last.hostAddress = QStringLiteral("Meter");
        const CConnectDlg dlg = dialog();
        EXPECT_EQ(dlg.selection, c.selection) << c.isTcp << c.isTelnet << c.isModem << c.port;
        EXPECT_EQ(CConnectDlg::baudRateTexts()[dlg.baudIndex], QStringLiteral("9600"));
        EXPECT_TRUE(dlg.alias.isEmpty()) << "no alias when the name is the address";
    }
}

TEST_F(Commands, VisibleControlsFollowTheSelection)
{
    lib.lineDevices = {"Modem A"};
    CConnectDlg dlg = dialog();
    // Assigning selection directly changes only what visibility reports. Index 2 is the modem
    // line, whose address label asks for a phone number.
    dlg.selection = 0;
    auto v = dlg.visibility();
    EXPECT_TRUE(v.address && v.servicePort && v.ipVersion && !v.serial);
    EXPECT_EQ(v.addressLabel, QStringLiteral("IP Address:"));
    dlg.selection = 2;
    v = dlg.visibility();
    EXPECT_TRUE(v.address && !v.servicePort && !v.ipVersion && !v.serial);
    EXPECT_EQ(v.addressLabel, QStringLiteral("Phone Number:"));
    dlg.selection = 3;
    dlg.rtsControl = 3;
    v = dlg.visibility();
    EXPECT_TRUE(!v.address && !v.servicePort && !v.ipVersion && v.serial && !v.rtsDelays);
    // Of the two values tried, only 65535 ("Manual") shows the RTS delays; 3 does not.
    dlg.rtsControl = 65535;
    EXPECT_TRUE(dlg.visibility().rtsDelays);
}

TEST_F(Commands, RangeChecksOfTheDialogs)
{
    CConnectDlg dlg = dialog();
    QString message;
    EXPECT_TRUE(dlg.validate(message));
    dlg.servicePort = 0;
    EXPECT_FALSE(dlg.validate(message));
    // Service ports run from 1 to 65535.
    EXPECT_EQ(message, QStringLiteral("Enter an integer between 1 and 65535."));
    dlg.servicePort = 502;
    dlg.rtsOffDelay = 256;
    EXPECT_TRUE(dlg.validate(message)) << "the RTS delays are hidden for modbus/TCP";
    dlg.selection = dlg.lineDeviceCount() + 2; // COM1
    dlg.rtsControl = 65535;                    // "Manual": the delays are shown
    dlg.servicePort = 0;
    CConnectDlg::Field field = CConnectDlg::Field::None;
    EXPECT_FALSE(dlg.validate(message, &field)) << "the hidden service port is not checked";
    // The RTS delays run from 0 to 255, and field names the control that failed.
    EXPECT_EQ(message, QStringLiteral("Enter an integer between 0 and 255."));
    EXPECT_EQ(field, CConnectDlg::Field::RtsOffDelay);

    CProtoDlg proto;
    for (int t : {10, 300000})
        EXPECT_TRUE((proto.timeoutMs = t, proto.validate(message))) << t;
    for (int t : {9, 300001})
        EXPECT_FALSE((proto.timeoutMs = t, proto.validate(message))) << t;
    EXPECT_EQ(message, QStringLiteral("Enter an integer between 10 and 300000."));
}

TEST_F(Commands, SerialConnectionNamesAndCaption)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg = dialog();
    // COM1 is at lineDeviceCount() + 2, so lineDeviceCount() + 1 + 7 is COM7.
    dlg.selection = dlg.lineDeviceCount() + 1 + 7; // COM7
    dlg.protocol = 3;
    dlg.baudIndex = 6;
    ASSERT_TRUE(commands.connectWith(dlg));
    ASSERT_EQ(list.count(), 1);
    // Without an alias, a serial connection is named "COMM" plus its port number. Further down,
    // the library receives protocol 3 as host text and baud index 6 as 9600.
    EXPECT_EQ(list.connections()[0]->name(), QStringLiteral("COMM7"));
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("COMM7"));
    EXPECT_EQ(lib.connects.back().kind, "serial");
    EXPECT_EQ(lib.connects.back().port, 7);
    EXPECT_EQ(lib.connects.back().host, "3");
    EXPECT_EQ(lib.connects.back().serial.baudRate, 9600u);
    EXPECT_EQ(lib.callbacksEnabled.size(), 1u) << "serial links register for completions at once";
    EXPECT_EQ(doc.connectionName(), QStringLiteral("COMM7")) << "and are adopted at once";
    EXPECT_EQ(commands.lastSettings().name, QStringLiteral("COMM7"));
    EXPECT_EQ(commands.lastSettings().portNumber, 7);

    dlg.alias = QStringLiteral("Boiler");
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(list.connections()[1]->name(), QStringLiteral("Boiler"));
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("COMM7"));
}

// Every request finds its connection by name: a second connection of a name in use is refused by the
// dialog's OK (the alias gets the focus) and, should it get past that, by the connector.
TEST_F(Commands, ANameInUseIsRefused)
{
    CConnectDlg first = dialog();
    first.selection = 0; // modbus/TCP
    first.address = QStringLiteral("plc.example");
    first.alias = QStringLiteral("MySlave");
    QString message;
    CConnectDlg::Field field = CConnectDlg::Field::None;
    ASSERT_TRUE(first.validate(message, &field)) << message.toStdString();
    ASSERT_TRUE(commands.connectWith(first));

    struct Case
    {
        const char* what;
        int selection; // -1: COM7
        const char* address;
        const char* alias;
        const char* name;
    };
    const Case cases[] = {
        {"the same alias, another server", 0, "plc2.example", "MySlave", "MySlave"},
        {"a serial port under that alias", -1, "", "MySlave", "MySlave"},
        {"the server's address as its name", 1, "plc.example", "", "plc.example"},
    };
    // A second connection to the same host without an alias is named by its address. The cases
    // then cover an alias in use, a serial port under that alias, and a Telnet link whose address
    // equals an open name.
    ASSERT_TRUE(commands.connectWith([&] {
        CConnectDlg plain = dialog();
        plain.selection = 0;
        plain.address = QStringLiteral("plc.example");
        return plain;
    }()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConnectDlg dlg = dialog();
        // -1 stands for COM7, computed as in the serial test above.
        dlg.selection = c.selection < 0 ? dlg.lineDeviceCount() + 1 + 7 : c.selection;
        dlg.address = QLatin1String(c.address);
        dlg.alias = QLatin1String(c.alias);
        EXPECT_FALSE(dlg.validate(message, &field));
        EXPECT_EQ(field, CConnectDlg::Field::Alias);
        const std::string expected =
            std::string("A connection named \"") + c.name + "\" is open already. Enter another alias.";
        EXPECT_EQ(message.toStdString(), expected);
        prompter.messages.clear();
        // connectWith repeats the refusal through the prompter with the same text, and the list
        // stays at two.
        EXPECT_FALSE(commands.connectWith(dlg));
        EXPECT_EQ(prompter.messages.value(0).toStdString(), expected);
        EXPECT_EQ(list.count(), 2);
    }
    EXPECT_EQ(list.connections()[0]->name(), QStringLiteral("MySlave"));
    EXPECT_EQ(list.connections()[1]->name(), QStringLiteral("plc.example"));

    // The headless and automation connections are refused in words of their own.
    CConnectionSettings twin = list.connections()[0]->settings();
    CConnector::Failure failure = CConnector::Failure::None;
    // The connector itself also refuses a twin of an open connection: it returns null and reports
    // NameInUse.
    EXPECT_EQ(commands.connector().open(twin, &failure), nullptr);
    EXPECT_EQ(failure, CConnector::Failure::NameInUse);
}

TEST_F(Commands, TcpRecordsProtocolOneOverIpv4AndTheChosenOneOverIpv6)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg = dialog();
    dlg.selection = 0;
    dlg.address = QStringLiteral("plc.example");
    dlg.servicePort = 1502;
    dlg.protocol = 3;
    dlg.timeoutMs = 700;
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(lib.connects.back().kind, "tcp");
    EXPECT_EQ(lib.connects.back().ip, htonl(0x0A000005));
    EXPECT_EQ(lib.connects.back().port, 1502);
    // Over IPv4 the library and the stored settings both get protocol 1, whatever was chosen (3
    // here); over IPv6 below, the chosen 3 is kept.
    EXPECT_EQ(lib.connects.back().link.protocol, 1);
    EXPECT_EQ(lib.connects.back().link.message, 0x401u);
    EXPECT_EQ(lib.connects.back().link.window, commands.windowId());
    EXPECT_EQ(lib.connects.back().link.timeoutMs, 700u);
    EXPECT_EQ(list.connections()[0]->settings().protocol, 1);
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("plc.example"));
    EXPECT_TRUE(lib.callbacksEnabled.empty()) << "not registered before the link is established";
    EXPECT_TRUE(doc.connectionName().isEmpty()) << "not adopted before the link is established";

    // Only the established event enables the completion callbacks and lets the document adopt the
    // connection.
    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, list.connections()[0]->handle());
    EXPECT_EQ(lib.callbacksEnabled.size(), 1u);
    EXPECT_EQ(doc.connectionName(), QStringLiteral("plc.example"));

    dlg.ipv6 = 1;
    dlg.address = QStringLiteral("fe80::1");
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(lib.connects.back().kind, "ip6");
    EXPECT_EQ(lib.connects.back().host, "fe80::1");
    EXPECT_EQ(lib.connects.back().link.protocol, 3);
    EXPECT_EQ(list.connections()[1]->settings().protocol, 3);
    EXPECT_EQ(list.connections()[1]->settings().ipv6, 1);
    EXPECT_EQ(resolved, QStringList{QStringLiteral("plc.example")}) << "IPv6 hosts are passed as text";
}

TEST_F(Commands, TelnetKeepsTheChosenProtocolAndNoIpv6Flag)
{
    CConnectDlg dlg = dialog();
    dlg.selection = 1;
    dlg.ipv6 = 1;
    dlg.address = QStringLiteral("::1");
    dlg.protocol = 0;
    ASSERT_TRUE(commands.connectWith(dlg));
    // Telnet over IPv6 connects as "telnet6" but stores isTcp 0 and ipv6 0, and keeps the chosen
    // protocol 0.
    EXPECT_EQ(lib.connects.back().kind, "telnet6");
    const CConnectionSettings& s = list.connections()[0]->settings();
    EXPECT_EQ(s.isTelnet, 1);
    EXPECT_EQ(s.isTcp, 0);
    EXPECT_EQ(s.ipv6, 0);
    EXPECT_EQ(s.protocol, 0);
}

TEST_F(Commands, FailuresShowTheirTextAndKeepTheLastSettings)
{
    struct Case
    {
        int selection;
        const char* address;
        int protocol;
        bool libraryFails;
        const char* message;
    };
    // Each case gives a dialog choice, an address, a protocol, whether the fake library refuses,
    // and the one message expected. With no line devices, selection 3 is COM2; protocol 7 fails
    // although the library is not told to.
    const std::vector<Case> cases = {
        {0, "no.such.host", 1, false, "Invalid IP Address"},
        {0, "empty.example", 1, false, "Invalid Machine Name"},
        {0, "plc.example", 1, true, "modbus/TCP Connection Failed"},
        {1, "plc.example", 1, true, "TelNet Connection Failed"},
        {3, "", 1, true, "Connection Failed!"},
        {3, "", 7, false, "Connection Failed!"},
    };
    for (const Case& c : cases) {
        prompter.messages.clear();
        commands.lastSettings() = CConnectionSettings::lastSettingsDefaults();
        CConnectDlg dlg = dialog();
        dlg.selection = c.selection;
        dlg.address = QString::fromLatin1(c.address);
        dlg.protocol = c.protocol;
        dlg.baudIndex = 0;
        if (c.libraryFails)
            lib.connectResults = {-1};
        EXPECT_FALSE(commands.connectWith(dlg)) << c.message;
        EXPECT_EQ(prompter.messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(commands.lastSettings().name, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(commands.lastSettings().serial.baudRate, c.selection == 3 ? 110u : 19200u)
            << "serial fields are taken before connecting";
        // Cleared so that the next case's library connects again.
        lib.connectResults.clear();
    }
}

// The poll delay of Protocol Selections is the delay of the connection being made: shown as the default
// of the kind chosen (the library's for serial lines, none for modbus/TCP), kept in the connection's
// settings and handed to the library for that link only.
TEST_F(Commands, ProtocolDialogSetsTheConnectionsPollDelay)
{
    // The library's default delay, which serial lines show.
    lib.delay = 250;
    CConnectDlg dlg = dialog();
    dlg.selection = 3; // a COM port
    CProtoDlg proto = commands.protocolDialogFor(dlg);
    EXPECT_EQ(proto.pollDelayMs, 250);
    dlg.selection = 0; // modbus/TCP
    EXPECT_EQ(commands.protocolDialogFor(dlg).pollDelayMs, 0);
    dlg.selection = 3;
    proto.pollDelayMs = 40;
    proto.protocol = 2;
    proto.forceMultipleWrites = 1;
    commands.applyProtocolDialog(proto, dlg);
    // applyProtocolDialog changes only the dialog, never the library default; forcing multiple
    // writes reaches the list only through connectWith.
    EXPECT_EQ(lib.delay, 250) << "the library's default stays";
    EXPECT_EQ(dlg.pollDelayMs, 40);
    EXPECT_EQ(dlg.protocol, 2);
    EXPECT_FALSE(list.forceMultipleWrites()) << "the forcing option is taken only on OK";
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_TRUE(list.forceMultipleWrites());
    ASSERT_EQ(list.count(), 1);
    const CConnect* made = list.connections().back().get();
    EXPECT_EQ(made->settings().pollDelayMs, 40);
    EXPECT_EQ(lib.connectionPollDelay(made->handle()), 40);
    EXPECT_EQ(made->pollDelay(), 40);
    EXPECT_EQ(commands.lastSettings().pollDelayMs, 40) << "QuickConnect repeats it";

    // The default typed back stays the default of whatever kind is chosen.
    proto.pollDelayMs = 250;
    commands.applyProtocolDialog(proto, dlg);
    // Typing back the serial default 250 stores -1, meaning the default of whatever kind is
    // chosen, not a fixed 250.
    EXPECT_EQ(dlg.pollDelayMs, -1);
}

TEST_F(Commands, QuickConnectOnlyWithoutConnections)
{
    commands.lastSettings().hostAddress = QStringLiteral("plc.example");
    EXPECT_TRUE(commands.canQuickConnect());
    ASSERT_TRUE(commands.quickConnect());
    EXPECT_EQ(lib.connects.back().kind, "tcp");
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(commands.canQuickConnect());
    EXPECT_FALSE(commands.quickConnect());
    EXPECT_EQ(lib.connects.size(), 1u);
}

TEST_F(Commands, FirstStartQuickConnectReachesTheDefaultServer)
{
    // The real resolver: the default last settings, with an empty host address, reach the loopback
    // address on port 502.
    commands.setResolver(&CConnector::resolveHost);
    ASSERT_TRUE(commands.quickConnect());
    ASSERT_EQ(lib.connects.size(), 1u);
    EXPECT_EQ(lib.connects[0].kind, "tcp");
    EXPECT_EQ(lib.connects[0].ip, htonl(0x7F000001));
    EXPECT_EQ(lib.connects[0].port, 502);
    EXPECT_EQ(list.connections()[0]->name(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(list.connections()[0]->settings().hostAddress.isEmpty());
}

TEST_F(Commands, LinkTerminatedClosesAndDetaches)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg = dialog();
    dlg.selection = 0;
    dlg.address = QStringLiteral("plc.example");
    dlg.setReconnects(false);
    commands.connectWith(dlg);
    const MbHandle handle = list.connections()[0]->handle();
    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, handle);
    ASSERT_EQ(doc.connectionName(), QStringLiteral("plc.example"));

    lib.linkErrorText = "Connection refused";
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(lib.closed.empty()) << "a terminated link is not closed again";
    EXPECT_TRUE(doc.connectionName().isEmpty());
    EXPECT_EQ(doc.definition().completionCode, 266);
    // Which connection ended, where it went and why.
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("TCP/IP Connection Terminated!\n"
                                         "plc.example (plc.example:502): Connection refused")});
    EXPECT_TRUE(commands.connectionCaption().isEmpty());

    // For a handle nobody has, the message and the cleared caption still come.
    commands.setConnectionCaption(QStringLiteral("x"));
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, 4242);
    EXPECT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(commands.connectionCaption().isEmpty());
    commands.handleEvent(77, 1); // unknown events are ignored
    EXPECT_EQ(prompter.messages.size(), 2);
}

// A serial line has no connection events: when the library answers "not connected" for a request on
// it, its device is gone. The connection is closed and the documents detached as for a TCP link, with a
// message; polling it again and again is over.
TEST_F(Commands, SerialDeviceThatGoesAwayClosesAndDetaches)
{
    CQuorvel64Doc doc(host);
    CConnectDlg dlg = dialog();
    dlg.selection = dlg.lineDeviceCount() + 1 + 3; // COM3
    ASSERT_TRUE(commands.connectWith(dlg));
    ASSERT_EQ(doc.connectionName(), QStringLiteral("COMM3"));

    // The next submit answers MB_ERR_NOT_CONNECTED. The poll itself still completes; the close is
    // posted to the event loop, so the count drops only after processEvents.
    lib.submitResults.push_back(MB_ERR_NOT_CONNECTED);
    EXPECT_EQ(doc.issueScanPoll(), CQuorvel64Doc::PollOutcome::Completed);
    EXPECT_EQ(list.count(), 1) << "closed from the event loop, not from inside the queue";
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(lib.closed.size(), 1u);
    EXPECT_TRUE(doc.connectionName().isEmpty());
    EXPECT_EQ(doc.definition().completionCode, 266);
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("Serial Connection Terminated! (COMM3: the device is gone)")});
    EXPECT_TRUE(commands.connectionCaption().isEmpty());
}

TEST_F(Commands, ModemCallConnectsFailsOrIsHungUp)
{
    lib.lineDevices = {"Modem A", "Modem B"};
    CQuorvel64Doc doc(host);
    CConnectDlg dlg = dialog();
    dlg.selection = 3; // line 2
    dlg.address = QStringLiteral("5551234");
    dlg.protocol = 0;
    dlg.timeoutMs = 3000;
    ASSERT_TRUE(commands.connectWith(dlg));
    ASSERT_EQ(lib.dials.size(), 1u);
    EXPECT_EQ(lib.dials[0].line, 1);
    EXPECT_STREQ(lib.dials[0].record.phoneNumber, "5551234");
    const MbDialRecord record = lib.dials[0].record;
    const quint64 window = record.window;
    const quint32 timeout = record.timeoutMs;
    EXPECT_EQ(window, commands.windowId());
    EXPECT_EQ(timeout, 3000u);
    ASSERT_NE(commands.callStatus(), nullptr);
    EXPECT_EQ(commands.callStatus()->statusText(), QStringLiteral("Dialing"));
    // tick asks the library for the call state; the fake reports Idle.
    commands.callStatus()->tick(lib);
    EXPECT_EQ(commands.callStatus()->statusText(), QStringLiteral("Idle"));
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("5551234"));

    // The connected call becomes a connection named "MODEM" that the document adopts, and
    // lastSettings takes that name.
    commands.handleEvent(MB_EVENT_CALL_CONNECTED, 555);
    EXPECT_EQ(commands.callStatus(), nullptr) << "the event closes the status dialog";
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.connections()[0]->name(), QStringLiteral("MODEM"));
    EXPECT_EQ(list.connections()[0]->settings().isModem, 1);
    EXPECT_EQ(list.connections()[0]->settings().portNumber, 2);
    EXPECT_EQ(commands.lastSettings().name, QStringLiteral("MODEM"));
    EXPECT_EQ(doc.connectionName(), QStringLiteral("MODEM"));

    lib.callStateText = "NO CARRIER";
    // A failed call closes the connection and puts the library's call-state text into the message.
    commands.handleEvent(MB_EVENT_CALL_FAILED, 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(prompter.messages.back(), QStringLiteral("Connection Failed -- NO CARRIER"));
    EXPECT_TRUE(commands.connectionCaption().isEmpty());

    // A repeated modem call dials the number dialled last, not "MODEM".
    ASSERT_TRUE(commands.quickConnect());
    EXPECT_STREQ(lib.dials.back().record.phoneNumber, "5551234");
    // hangUp aborts the pending call through the library, closes the status dialog and clears the
    // caption.
    commands.hangUp();
    EXPECT_EQ(lib.aborted, (std::vector<MbHandle>{900}));
    EXPECT_EQ(commands.callStatus(), nullptr);
    EXPECT_TRUE(commands.connectionCaption().isEmpty());
}

TEST_F(Commands, RefusedDialLeavesNoStatusDialog)
{
    lib.lineDevices = {"Modem A"};
    // A refused dial leaves no status dialog and shows the call-state text, yet the line's port
    // number is already kept in lastSettings.
    lib.dialResult = -1;
    lib.callStateText = "BUSY";
    CConnectDlg dlg = dialog();
    dlg.selection = 2;
    dlg.address = QStringLiteral("1");
    EXPECT_FALSE(commands.connectWith(dlg));
    EXPECT_EQ(commands.callStatus(), nullptr);
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Connection Failed -- BUSY")});
    EXPECT_EQ(commands.lastSettings().portNumber, 1);
}

TEST_F(Commands, ClosingByNameTakesTheFirstButDetachesTheDocument)
{
    CQuorvel64Doc doc(host);
    CConnectionSettings s;
    s.name = QStringLiteral("Twin");
    list.add(s, 1);
    // Two connections share one name, with handles 1 and 2. closeByName closes only the first, but
    // still detaches the document bound to that name.
    list.add(s, 2);
    host.adoptConnection(QStringLiteral("Twin"));
    ASSERT_EQ(doc.connectionName(), QStringLiteral("Twin"));
    EXPECT_TRUE(commands.closeByName(QStringLiteral("Twin")));
    EXPECT_EQ(lib.closed, (std::vector<MbHandle>{1}));
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(doc.connectionName().isEmpty());
    EXPECT_EQ(doc.definition().completionCode, 266);
}

TEST_F(Commands, DisconnectWithAndWithoutConnections)
{
    CQuorvel64Doc first(host);
    CQuorvel64Doc second(host);
    CDisconnectDlg dlg;
    // Without connections the selection is disabled, and finishDisconnect(nullptr) detaches every
    // document and clears the caption.
    commands.prepareDisconnect(dlg);
    EXPECT_FALSE(dlg.isSelectEnabled());
    commands.setConnectionCaption(QStringLiteral("x"));
    commands.finishDisconnect(nullptr);
    EXPECT_EQ(first.definition().completionCode, 266);
    EXPECT_EQ(second.definition().completionCode, 266);
    EXPECT_TRUE(commands.connectionCaption().isEmpty());

    CConnectionSettings a;
    a.name = QStringLiteral("A");
    CConnectionSettings b;
    b.name = QStringLiteral("B");
    list.add(a, 1);
    list.add(b, 2);
    commands.prepareDisconnect(dlg);
    EXPECT_EQ(dlg.names, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // The connection added last is preselected.
    EXPECT_EQ(dlg.selectedName(), QStringLiteral("B"));
    const QString chosen = dlg.selectedName();
    commands.finishDisconnect(&chosen);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.connections()[0]->name(), QStringLiteral("A"));
}

// The status bar names the connection made last; when it closes while another stays open, it names
// that one instead of reading "UNCONNECTED" over windows that still poll.
TEST_F(Commands, CaptionNamesAConnectionStillOpen)
{
    CConnectionSettings serial;
    serial.name = QStringLiteral("Drive");
    serial.portNumber = 4;
    list.add(serial, 1);
    CConnectDlg dlg = dialog();
    dlg.selection = 0;
    dlg.address = QStringLiteral("plc.example");
    dlg.setReconnects(false);
    ASSERT_TRUE(commands.connectWith(dlg));
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("plc.example"));
    // Index 1 is the TCP link. After it ends, the caption falls back to the serial connection
    // still open, shown by its COM number rather than its name "Drive".
    const MbHandle handle = list.connections()[1]->handle();
    commands.handleEvent(MB_EVENT_LINK_TERMINATED, handle);
    EXPECT_EQ(commands.connectionCaption(), QStringLiteral("COMM4"));
    EXPECT_TRUE(prompter.messages.last().contains(QStringLiteral("plc.example (plc.example:502)")));

    const QString drive = QStringLiteral("Drive");
    commands.finishDisconnect(&drive);
    EXPECT_TRUE(commands.connectionCaption().isEmpty());
}

TEST(ResolveHost, DottedAddressesAreConvertedWithoutLookup)
{
    quint32 address = 0;
    // Dotted text converts straight to network byte order; "localhost" resolves to the loopback
    // address.
    EXPECT_EQ(CConnector::resolveHost(QStringLiteral("192.168.1.20"), address), CConnector::Failure::None);
    EXPECT_EQ(address, htonl(0xC0A80114));
    EXPECT_EQ(CConnector::resolveHost(QStringLiteral("localhost"), address), CConnector::Failure::None);
    EXPECT_EQ(address, htonl(0x7F000001));
}

} // namespace

// A window restored with a connection's name polls as soon as the connection is in the list, which for
// a network link is before the library reports it established. The poll waits in the queue until then:
// sent earlier, its completion would come before anyone listens for it, and the window would wait for
// it for ever.
TEST_F(Commands, APollForALinkStillBeingMadeWaitsUntilItIsEstablished)
{
    CQuorvel64Doc doc(host);
    doc.setDefinition(QStringLiteral("plc.example"), 1, PointType::HoldingRegister, 1, 5, 1000);
    CConnectDlg dlg = dialog();
    dlg.selection = 0;
    dlg.address = QStringLiteral("plc.example");
    ASSERT_TRUE(commands.connectWith(dlg));
    // The poll waits in the queue until the link is established; after that exactly one request
    // goes out, with Modbus function 3, the holding-register read.
    doc.issueScanPoll();
    EXPECT_TRUE(lib.sent.empty()) << "not sent before the link is up";

    commands.handleEvent(MB_EVENT_LINK_ESTABLISHED, list.connections()[0]->handle());
    ASSERT_EQ(lib.sent.size(), 1u);
    EXPECT_EQ(lib.sent[0].header.function, 3);
}

// A serial line that does not open: below the fixed text, the COM number and what stands in the way.
TEST_F(Commands, SerialFailureSaysWhatStandsInTheWay)
{
    lib.connectResults = {-1};
    lib.openErrorText = "/dev/ttyUSB0 is in use (by process 1234, minicom)";
    CConnectDlg dlg = dialog();
    // With no line devices, index 4 is COM3. The message joins the fixed text, the COM number and
    // the library's open-error text.
    dlg.select(1 + 3); // COM3
    EXPECT_FALSE(commands.connectWith(dlg));
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral(
                  "Connection Failed!\nCOM3: /dev/ttyUSB0 is in use (by process 1234, minicom)")});
}

// A device chosen in Connection Details: its COM number goes into the profile store and to the library,
// and the files written afterwards hold that number where they always did, and nothing more.
TEST_F(Commands, ChosenDeviceGetsItsComNumberAndFilesKeepTheirBytes)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // The profile store moves to a fresh folder and is cleared, so the COM map starts empty.
    QSettings().clear();
    SysfsFixture f;
    f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    // The fixture presents one USB serial adapter with a by-id link as the only device the dialog
    // lists.
    commands.setSerialPorts(f.ports());
    const QString byId = f.dev() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");

    CConnectDlg dlg = dialog();
    QString message;
    // Choosing the first listed device gives it a COM number, COM1 as the checks below show.
    ASSERT_TRUE(dlg.chooseDevice(dlg.devices.value(0).path, message)) << message.toStdString();
    ASSERT_TRUE(commands.connectWith(dlg));
    ASSERT_EQ(lib.connects.size(), 1u);
    EXPECT_EQ(lib.connects[0].port, 1);
    // The library and the profile store both get the stable by-id path, not the ttyUSB0 node.
    EXPECT_EQ(lib.comPaths[1], byId.toStdString());
    EXPECT_EQ(QSettings().value(QStringLiteral("Ports/COM1")).toString(), byId);
    EXPECT_EQ(commands.lastSettings().portNumber, 1);
    EXPECT_EQ(commands.lastSettings().name, QStringLiteral("COMM1"));

    // The settings file: read back and written again, byte for byte; the COM number is all it keeps
    // of the port (another number changes those four bytes only).
    const QString settingsPath = dir.filePath(QStringLiteral("qv64frm.cfg"));
    CSettingsFile settings;
    settings.lastSettings = commands.lastSettings();
    ASSERT_TRUE(settings.saveFile(settingsPath));
    QFile written(settingsPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    written.close();
    CSettingsFile reread;
    ASSERT_EQ(reread.loadFile(settingsPath), CSettingsFile::Outcome::Loaded);
    EXPECT_EQ(reread.lastSettings.portNumber, 1);
    ASSERT_TRUE(reread.saveFile(settingsPath));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Loading and saving again reproduces the same bytes.
    EXPECT_EQ(written.readAll(), bytes);
    written.close();
    settings.lastSettings.portNumber = 7;
    ASSERT_TRUE(settings.saveFile(settingsPath));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray other = written.readAll();
    written.close();
    ASSERT_EQ(other.size(), bytes.size());
    // Counts the byte positions that differ between the port-1 and port-7 files of equal size.
    int differing = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        differing += bytes[i] != other[i] ? 1 : 0;
    EXPECT_EQ(differing, 1); // 1 → 7 in the low byte of the port number

    // The configuration file: the connection record round-trips byte for byte, and restoring it opens
    // the COM number of the last settings, which the map sends to the adapter's stable name.
    CConfigFile config;
    config.connections << commands.lastSettings();
    const QString configPath = dir.filePath(QStringLiteral("work.tst"));
    ASSERT_TRUE(config.saveFile(configPath));
    QFile configFile(configPath);
    ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
    const QByteArray configBytes = configFile.readAll();
    configFile.close();
    CConfigFile restored;
    ASSERT_EQ(restored.loadFile(configPath), CConfigFile::Outcome::Loaded);
    ASSERT_TRUE(restored.saveFile(configPath));
    ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(configFile.readAll(), configBytes);
    commands.closeByName(QStringLiteral("COMM1"));
    // Restoring reopens COM1, which the map still sends to the by-id path.
    ASSERT_TRUE(commands.restoreConnection(restored.connections.value(0)));
    EXPECT_EQ(lib.connects.back().port, 1);
    EXPECT_EQ(lib.comPaths[1], byId.toStdString());

    // A new start reads the map from the profile store.
    FakeLibrary later;
    CConnectionList laterList(later);
    CDocumentHost laterHost(&laterList);
    CConnectionCommands laterCommands(laterList, laterHost, prompter);
    QSettings profile;
    // A fresh library and command set read the map back from the profile store.
    laterCommands.loadPorts(profile);
    EXPECT_EQ(later.comPaths[1], byId.toStdString());
    EXPECT_EQ(laterCommands.ports().describe(1), QStringLiteral("COM1 = ") + byId);
}

// Protocol Selections shows the RS-485 settings where the driver has them, and says so where not.
TEST_F(Commands, Rs485SettingsWhereTheDriverHasThem)
{
    CConnectDlg dlg = dialog();
    dlg.select(1 + 1); // COM1
    // The fake reports RS-485 support; COM1 is checked as /dev/ttyS0.
    lib.rs485Answer = 1;
    CProtoDlg proto = commands.protocolDialogFor(dlg);
    EXPECT_EQ(proto.rs485, CProtoDlg::Rs485::Supported);
    EXPECT_EQ(lib.rs485Asked, std::vector<std::string>{"/dev/ttyS0"});
    EXPECT_EQ(proto.rs485Enabled, 0);
    proto.rs485Enabled = 1;
    proto.rs485BeforeMs = 3;
    proto.rs485AfterMs = 7;
    commands.applyProtocolDialog(proto, dlg);
    // Enabling RS-485 sets rtsControl 3 and copies the before and after times into the RTS on and
    // off delays; disabling sets rtsControl back to 0.
    EXPECT_EQ(dlg.rtsControl, 3);
    EXPECT_EQ(dlg.serialSettings().rtsOnDelayMs, 3);
    EXPECT_EQ(dlg.serialSettings().rtsOffDelayMs, 7);
    proto = commands.protocolDialogFor(dlg);
    EXPECT_EQ(proto.rs485Enabled, 1);
    proto.rs485Enabled = 0;
    commands.applyProtocolDialog(proto, dlg);
    EXPECT_EQ(dlg.rtsControl, 0);

    lib.rs485Answer = 0;
    dlg.rtsControl = 1;
    proto = commands.protocolDialogFor(dlg);
    EXPECT_EQ(proto.rs485, CProtoDlg::Rs485::Unsupported);
    EXPECT_TRUE(proto.rs485Note().contains(QStringLiteral("/dev/ttyS0 has no RS-485 mode")));
    proto.rs485Enabled = 1;
    commands.applyProtocolDialog(proto, dlg);
    EXPECT_EQ(dlg.rtsControl, 1) << "not editable, not taken";

    lib.rs485Asked.clear();
    dlg.select(0);
    // A network choice is reported as not serial without asking the library.
    EXPECT_EQ(commands.protocolDialogFor(dlg).rs485, CProtoDlg::Rs485::NotSerial);
    EXPECT_TRUE(lib.rs485Asked.empty());
}
