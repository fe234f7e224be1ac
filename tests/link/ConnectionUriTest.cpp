/*
 * Table-driven checks of CConnectionUri::parse. Each accepted text must fill CConnectionSettings
 * and devicePath with exact values, and each rejected text must fail with an error that contains a
 * given word. Serial schemes take a device path. Network schemes take a host, an optional port and
 * brackets around IPv6. Query options are accepted only for the schemes that allow them. Later
 * tests cover the reconnect and poll-delay options and the raw TCP, TLS and UDP link kinds.
 */
#include "link/ConnectionUri.h"

#include <gtest/gtest.h>

namespace {

// Expected results for one accepted text; protocol is compared with both settings.protocol and
// link.protocol, and timeout with both timeout fields.
struct GoodCase
{
    const char* text;
    const char* name;
    int isTcp;
    int isTelnet;
    int ipv6;
    int port;
    int protocol;
    const char* device;
    quint32 baud;
    int parity;
    int stopBits;
    int bits;
    int timeout;
};

TEST(ConnectionUri, AcceptedForms)
{
    // The rows show the mappings: rtu or tcp gives protocol 1, ascii 0, enron-ascii 2 and
    // enron-rtu 3; odd parity gives 1 and even gives 2; an unset port stays 502; a host name such
    // as plc.local sets ipv6 like a bracketed address does, while a dotted IPv4 address leaves it
    // 0.
    const std::vector<GoodCase> cases = {
        {"tcp://127.0.0.1", "127.0.0.1", 1, 0, 0, 502, 1, "", 19200, 0, 0, 8, 2000},
        {"tcp://127.0.0.1:1502?timeout=300", "127.0.0.1", 1, 0, 0, 1502, 1, "", 19200, 0, 0, 8, 300},
        {"tcp://[::1]:5020", "::1", 1, 0, 1, 5020, 1, "", 19200, 0, 0, 8, 2000},
        {"tcp://plc.local", "plc.local", 1, 0, 1, 502, 1, "", 19200, 0, 0, 8, 2000},
        {"telnet://10.1.2.3:2001", "10.1.2.3", 0, 1, 0, 2001, 1, "", 19200, 0, 0, 8, 2000},
        {"telnet://10.1.2.3?framing=ascii", "10.1.2.3", 0, 1, 0, 502, 0, "", 19200, 0, 0, 8, 2000},
        {"rtu:/dev/ttyUSB0", "/dev/ttyUSB0", 0, 0, 0, 502, 1, "/dev/ttyUSB0", 19200, 0, 0, 8, 2000},
        {"ascii:/dev/ttyS1?baud=9600&parity=even&bits=7&stop=2", "/dev/ttyS1", 0, 0, 0, 502, 0, "/dev/ttyS1",
         9600, 2, 2, 7, 2000},
        {"enron-rtu:/tmp/a?baud=256000&timeout=50", "/tmp/a", 0, 0, 0, 502, 3, "/tmp/a", 256000, 0, 0, 8, 50},
        {"enron-ascii:/tmp/b?parity=odd", "/tmp/b", 0, 0, 0, 502, 2, "/tmp/b", 19200, 1, 0, 8, 2000},
    };
    for (const GoodCase& c : cases) {
        CConnectionUri uri;
        QString error;
        ASSERT_TRUE(CConnectionUri::parse(QString::fromLatin1(c.text), uri, error))
            << c.text << ": " << error.toStdString();
        const CConnectionSettings& s = uri.settings;
        EXPECT_EQ(s.name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(s.isTcp, c.isTcp) << c.text;
        EXPECT_EQ(s.isTelnet, c.isTelnet) << c.text;
        EXPECT_EQ(s.ipv6, c.ipv6) << c.text;
        EXPECT_EQ(s.servicePort, c.port) << c.text;
        EXPECT_EQ(s.protocol, c.protocol) << c.text;
        EXPECT_EQ(s.link.protocol, c.protocol) << c.text;
        // Only serial schemes fill devicePath, and they also use the path as the name.
        EXPECT_EQ(uri.devicePath, QString::fromLatin1(c.device)) << c.text;
        EXPECT_EQ(s.serial.baudRate, c.baud) << c.text;
        EXPECT_EQ(s.serial.parity, c.parity) << c.text;
        EXPECT_EQ(s.serial.stopBits, c.stopBits) << c.text;
        EXPECT_EQ(s.serial.wordLength, c.bits) << c.text;
        EXPECT_EQ(s.timeoutMs, c.timeout) << c.text;
        EXPECT_EQ(int(s.link.timeoutMs), c.timeout) << c.text;
        // Every accepted text gets link.message 0x401, as lastSettingsDefaults() does, not the
        // constructor's 0.
        EXPECT_EQ(s.link.message, 0x401u) << c.text;
    }
}

TEST(ConnectionUri, RejectedFormsSayWhy)
{
    // These rejections include ports 0 and 70000, baud 12345, bits 9, stop 3, timeout 0, delay -1
    // and 10001, and reconnect 0 and 3600001. An option that belongs to another scheme, such as
    // baud on tcp or framing on rtu, is reported as an unknown option.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "unknown connection"},
        {"sctp://1.2.3.4", "unknown connection"},
        {"tcp://", "host"},
        {"tcp://1.2.3.4:0", "port"},
        {"tcp://1.2.3.4:70000", "port"},
        {"tcp://1.2.3.4:x", "port"},
        {"tcp://::1", "brackets"},
        {"tcp://[::1", "]"},
        {"tcp://[nothost]:502", "IPv6"},
        {"tcp://1.2.3.4?baud=9600", "unknown option"},
        {"rtu:", "device"},
        {"rtu:/dev/x?baud=12345", "baud"},
        {"rtu:/dev/x?parity=mark", "parity"},
        {"rtu:/dev/x?bits=9", "bits"},
        {"rtu:/dev/x?stop=3", "stop"},
        {"rtu:/dev/x?timeout=0", "timeout"},
        {"rtu:/dev/x?framing=ascii", "unknown option"},
        {"tcp://1.2.3.4?delay=-1", "delay"},
        {"rtu:/dev/x?delay=10001", "delay"},
        {"tcp://1.2.3.4?reconnect=0", "reconnect"},
        {"tcp://1.2.3.4?reconnect=x", "reconnect"},
        {"rtu:/dev/x?reconnect=3600001", "reconnect"},
    };
    for (const auto& [text, reason] : cases) {
        CConnectionUri uri;
        QString error;
        EXPECT_FALSE(CConnectionUri::parse(QString::fromLatin1(text), uri, error)) << text;
        // Only a key word of the error is checked, so the wording around it may change.
        EXPECT_TRUE(error.contains(QString::fromLatin1(reason))) << text << ": " << error.toStdString();
    }
}

} // namespace

// A lost link ends a command unless its connection asks to make it again, on links of every kind but a
// modem's (which no connection text names).
TEST(ConnectionUri, ReconnectIsOffUnlessAsked)
{
    // The accepted values run from 1 to 3600000 inclusive, and an unset option gives 0.
    const std::vector<std::pair<const char*, int>> cases = {
        {"tcp://127.0.0.1", 0},
        {"tcp://127.0.0.1?reconnect=500", 500},
        {"rtu:/dev/serial/by-id/usb-x?reconnect=1000&baud=9600", 1000},
        {"telnet://h?timeout=50&reconnect=3600000", 3600000},
        {"tls://h?reconnect=1&ca=/c.pem", 1},
        {"ascii+tcp://h?reconnect=250", 250},
    };
    for (const auto& [text, ms] : cases) {
        CConnectionUri uri;
        QString error;
        ASSERT_TRUE(CConnectionUri::parse(QString::fromLatin1(text), uri, error))
            << text << error.toStdString();
        EXPECT_EQ(uri.settings.reconnectMs, ms) << text;
        // reconnectFirstMs() must equal reconnectMs for each row here.
        EXPECT_EQ(uri.settings.reconnectFirstMs(), ms) << text;
    }
}

// A link's own poll delay, on links of every kind; without it the link keeps the default of its kind.
TEST(ConnectionUri, DelayIsTheLinksOwnPollDelay)
{
    // An unset option gives -1, which differs from an explicit 0; accepted values reach 10000.
    const std::vector<std::pair<const char*, int>> cases = {
        {"tcp://127.0.0.1", -1},          {"tcp://127.0.0.1?delay=0", 0},
        {"rtu:/dev/x?delay=40", 40},      {"telnet://h?delay=10000&timeout=50", 10000},
        {"tls://h?delay=5&ca=/c.pem", 5}, {"rtu+tcp://h?delay=250", 250},
    };
    for (const auto& [text, delay] : cases) {
        CConnectionUri uri;
        QString error;
        ASSERT_TRUE(CConnectionUri::parse(QString::fromLatin1(text), uri, error))
            << text << error.toStdString();
        EXPECT_EQ(uri.settings.pollDelayMs, delay) << text;
    }
}

TEST(ConnectionUri, RawTcpAndTlsLinks)
{
    struct Case
    {
        const char* text;
        LinkKind kind;
        int port;
        int protocol;
        const char* ca;
        const char* cert;
        const char* key;
    };
    using Kind = LinkKind;
    // TLS defaults to port 802 where the other kinds use 502. The part before +tcp picks the
    // framing, with rtu giving 1 and ascii 0. %26 in ca must come out as & in the path, so the
    // query is split on & before it is decoded.
    const Case cases[] = {
        {"rtu+tcp://10.0.0.9:4001", Kind::RawTcp, 4001, 1, "", "", ""},
        {"ascii+tcp://gw.local", Kind::RawTcp, 502, 0, "", "", ""},
        {"tls://plc.local", Kind::Tls, 802, 1, "", "", ""},
        {"tls://[::1]:8802?ca=/etc/ca.pem&cert=/k/c.pem&key=/k/c.key&timeout=900", Kind::Tls, 8802, 1,
         "/etc/ca.pem", "/k/c.pem", "/k/c.key"},
        {"tls://127.0.0.1?ca=/tmp/a%26b.pem", Kind::Tls, 802, 1, "/tmp/a&b.pem", "", ""},
        {"udp://127.0.0.1", Kind::Udp, 502, 1, "", "", ""},
        {"udp://[::1]:1502?timeout=300", Kind::Udp, 1502, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        CConnectionUri uri;
        QString error;
        ASSERT_TRUE(CConnectionUri::parse(QString::fromLatin1(c.text), uri, error))
            << c.text << ": " << error.toStdString();
        const CConnectionSettings& s = uri.settings;
        EXPECT_EQ(s.kind(), c.kind) << c.text;
        // None of these kinds counts as serial, not even rtu+tcp.
        EXPECT_FALSE(uri.isSerial()) << c.text;
        EXPECT_EQ(s.servicePort, c.port) << c.text;
        EXPECT_EQ(s.protocol, c.protocol) << c.text;
        EXPECT_EQ(s.link.protocol, c.protocol) << c.text;
        EXPECT_EQ(s.tlsCaFile, QString::fromLatin1(c.ca)) << c.text;
        EXPECT_EQ(s.tlsCertFile, QString::fromLatin1(c.cert)) << c.text;
        EXPECT_EQ(s.tlsKeyFile, QString::fromLatin1(c.key)) << c.text;
    }

    // The texts include a key alone, an empty ca, TLS options on raw TCP or UDP, framing on a +tcp
    // scheme, missing hosts and bad ports; only a non-empty error is required.
    for (const char* bad :
         {"tls://h?key=/k", "tls://h?ca=", "rtu+tcp://h?ca=/x", "ascii+tcp://h?framing=rtu", "rtu+tcp://",
          "tls://h:0", "tls://h?bogus=1", "udp://", "udp://h:70000", "udp://h?ca=/x"}) {
        CConnectionUri uri;
        QString error;
        EXPECT_FALSE(CConnectionUri::parse(QString::fromLatin1(bad), uri, error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
