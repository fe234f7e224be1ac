/*
 * Pins the binary form of CConnectionSettings and what loading it does. The link record and the
 * serial block must match fixed byte images, both as written through CArchive and as laid out in
 * memory. The whole record is a version marker followed by the fields in a fixed order. Loading is
 * checked for older markers, for unknown or truncated input and for the later link kinds, which
 * are stored in an older kind's flags.
 */
#include "link/ConnectionSettings.h"

#include "link/Archive.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Many fields get values unlike the constructor defaults pinned in the Defaults test, such as
// baudRate 9600 against 19200 and servicePort 1502 against 502, so a field that is skipped on
// store or load changes the result.
CConnectionSettings sample()
{
    CConnectionSettings s;
    s.name = QStringLiteral("Meter");
    s.hostAddress = QStringLiteral("10.0.0.7");
    s.link.window = 0x0102030405060708ull;
    s.link.reserved = 0;
    s.link.message = 0x401;
    s.link.protocol = 3;
    s.link.timeoutMs = 1500;
    s.serial.baudRate = 9600;
    s.serial.parity = 2;
    s.serial.stopBits = 2;
    s.serial.wordLength = 7;
    s.serial.waitForDsr = 1;
    s.serial.waitForCts = 0;
    s.serial.rtsControl = 3;
    s.serial.dtrControl = 1;
    s.serial.rtsOnDelayMs = 5;
    s.serial.rtsOffDelayMs = 250;
    s.isModem = 0;
    s.isTcp = 1;
    s.ipv6 = 1;
    s.isTelnet = 0;
    s.servicePort = 1502;
    s.protocol = 3;
    s.timeoutMs = 1500;
    return s;
}

// Expected image of sample().link; both the storeLink output and the struct's raw bytes must equal
// it, which fixes the record's field order, widths and padding.
const QByteArray kLink = hex("0807060504030201"
                             "00000000"
                             "01040000"
                             "0300"
                             "0000"
                             "dc050000");
// Expected 28-byte image of sample().serial, checked the same two ways as kLink.
const QByteArray kSerial = hex("80250000"
                               "02"
                               "02"
                               "07"
                               "00"
                               "01000000"
                               "00000000"
                               "03000000"
                               "01000000"
                               "05"
                               "fa"
                               "0000");

TEST(ConnectionSettings, LinkRecordAndSerialBlockAreByteExact)
{
    const CConnectionSettings s = sample();
    CArchive out;
    CConnectionSettings::storeLink(out, s.link);
    EXPECT_EQ(out.data().toHex(), kLink.toHex());
    ASSERT_EQ(out.data().size(), 24);

    CArchive serialOut;
    CConnectionSettings::storeSerial(serialOut, s.serial);
    EXPECT_EQ(serialOut.data().toHex(), kSerial.toHex());
    ASSERT_EQ(serialOut.data().size(), 28);

    // What is stored is what the library is passed: the in-memory layout is the same.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&s.link), 24).toHex(), kLink.toHex());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&s.serial), 28).toHex(), kSerial.toHex());
}

// Expected bytes are built through CArchive itself, so the tests fix field order and count without
// restating how strings and 32-bit integers are encoded.
QByteArray archived(const char* text)
{
    CArchive a;
    a.writeString(QString::fromLatin1(text));
    return a.data();
}

QByteArray i32(qint32 v)
{
    CArchive a;
    a.writeI32(v);
    return a.data();
}

TEST(ConnectionSettings, WritesMarker500InFieldOrder)
{
    CArchive out;
    sample().store(out);
    // After the three strings, the link record and the serial block come seven integers: isModem
    // 0, isTcp 1, ipv6 1, isTelnet 0, servicePort 1502, protocol 3, timeoutMs 1500.
    const QByteArray expected = archived("5.00") + archived("Meter") + archived("10.0.0.7") + kLink +
                                kSerial + i32(0) + i32(1) + i32(1) + i32(0) + i32(1502) + i32(3) + i32(1500);
    EXPECT_EQ(out.data().toHex(), expected.toHex());

    CConnectionSettings back;
    CArchive in(out.data());
    back.load(in);
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.name, QStringLiteral("Meter"));
    EXPECT_EQ(back.hostAddress, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(back.ipv6, 1);
    EXPECT_EQ(back.servicePort, 1502);
    EXPECT_EQ(back.serial.rtsOffDelayMs, 250);
    EXPECT_EQ(back.link.window, 0x0102030405060708ull);
}

TEST(ConnectionSettings, OlderMarkersLoadWithTheirDefaults)
{
    // "4.00": host address present, no IPv6 flag.
    const QByteArray v400 = archived("4.00") + archived("Meter") + archived("meter.local") + kLink + kSerial +
                            i32(0) + i32(1) + i32(1) + i32(502) + i32(1) + i32(900);
    // "1.11": no host address (it becomes the name), no IPv6 flag.
    const QByteArray v111 = archived("1.11") + archived("192.168.1.9") + kLink + kSerial + i32(0) + i32(1) +
                            i32(0) + i32(503) + i32(0) + i32(800);

    // The 4.00 record has six integers, which is the 5.00 order without ipv6. Setting ipv6 to 1
    // beforehand shows that load writes 0 for an older marker instead of keeping the current
    // value.
    CConnectionSettings a;
    a.ipv6 = 1;
    CArchive inA(v400);
    a.load(inA);
    ASSERT_TRUE(inA.ok()) << inA.error().toStdString();
    EXPECT_TRUE(inA.atEnd());
    EXPECT_EQ(a.hostAddress, QStringLiteral("meter.local"));
    EXPECT_EQ(a.ipv6, 0);
    EXPECT_EQ(a.isTelnet, 1);
    EXPECT_EQ(a.servicePort, 502);
    EXPECT_EQ(a.timeoutMs, 900);

    // The 1.11 record has one string, stored as both name and hostAddress; servicePort 503 and
    // protocol 0 come from the fourth and fifth integers.
    CConnectionSettings b;
    CArchive inB(v111);
    b.load(inB);
    ASSERT_TRUE(inB.ok()) << inB.error().toStdString();
    EXPECT_TRUE(inB.atEnd());
    EXPECT_EQ(b.name, QStringLiteral("192.168.1.9"));
    EXPECT_EQ(b.hostAddress, QStringLiteral("192.168.1.9"));
    EXPECT_EQ(b.ipv6, 0);
    EXPECT_EQ(b.servicePort, 503);
    EXPECT_EQ(b.protocol, 0);
}

TEST(ConnectionSettings, UnknownMarkerOrShortRecordFailsAndKeepsTheOldValues)
{
    QByteArray full;
    {
        CArchive out;
        sample().store(out);
        full = out.data();
    }
    // The inputs are the "6.00" marker in place of the first five bytes, the full record less its
    // last byte, its first 30 bytes, and nothing at all.
    const std::vector<QByteArray> bad = {archived("6.00") + full.mid(5), full.left(full.size() - 1),
                                         full.left(30), QByteArray()};
    for (const QByteArray& bytes : bad) {
        CConnectionSettings s;
        CArchive in(bytes);
        s.load(in);
        EXPECT_FALSE(in.ok());
        // The full record less one byte still holds a readable name, yet the name must stay empty
        // and the port 502.
        EXPECT_TRUE(s.name.isEmpty());
        EXPECT_EQ(s.servicePort, 502);
    }
}

TEST(ConnectionSettings, Defaults)
{
    const CConnectionSettings c;
    EXPECT_TRUE(c.name.isEmpty());
    EXPECT_EQ(c.serial.baudRate, 19200u);
    EXPECT_EQ(c.serial.parity, 0);
    EXPECT_EQ(c.serial.stopBits, 0);
    EXPECT_EQ(c.serial.wordLength, 8);
    EXPECT_EQ(c.serial.rtsControl, 0u);
    EXPECT_EQ(c.link.message, 0u);
    EXPECT_EQ(c.portNumber, 1);
    EXPECT_EQ(c.servicePort, 502);
    EXPECT_EQ(c.protocol, 1);
    EXPECT_EQ(c.timeoutMs, 2000);
    EXPECT_EQ(c.isTcp, 0);

    const CConnectionSettings last = CConnectionSettings::lastSettingsDefaults();
    EXPECT_EQ(last.name, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(last.isTcp, 1);
    EXPECT_EQ(last.link.message, 0x401u);
    EXPECT_EQ(last.link.protocol, 1);
    EXPECT_EQ(last.link.timeoutMs, 2000u);
    EXPECT_EQ(last.serial.baudRate, 19200u);
}

} // namespace

// The later network links are kept in the fields of the older kind that older readers connect, with a
// mark beside them; a mark without its kind's flag is no mark.
TEST(ConnectionSettings, LaterLinksAreMarkedBesideTheFieldsOfAnOlderKind)
{
    // RawTcp is carried on the telnet flag, while Tls and Udp are carried on the TCP flag, each
    // with its own value in link.padding.
    struct Case
    {
        LinkKind kind;
        int isTcp;
        int isTelnet;
        quint16 mark;
    };
    for (const Case& c : {Case{LinkKind::RawTcp, 0, 1, 0x5251}, Case{LinkKind::Tls, 1, 0, 0x5451},
                          Case{LinkKind::Udp, 1, 0, 0x5551}}) {
        CConnectionSettings s;
        s.setKind(c.kind);
        EXPECT_EQ(s.isTcp, c.isTcp);
        EXPECT_EQ(s.isTelnet, c.isTelnet);
        EXPECT_EQ(s.link.padding, c.mark);
        EXPECT_EQ(s.kind(), c.kind);
        CArchive out;
        s.store(out);
        CConnectionSettings back;
        CArchive in(out.data());
        back.load(in);
        EXPECT_EQ(back.kind(), c.kind);
        // The same mark beside the other older kind's flag counts for nothing.
        back.isTcp = c.isTelnet;
        back.isTelnet = c.isTcp;
        // Swapping the flags turns RawTcp's (0,1) into (1,0), so kind() reads ModbusTcp, and turns
        // Tls's or Udp's (1,0) into (0,1), so it reads Telnet.
        EXPECT_EQ(back.kind(), c.isTcp ? LinkKind::Telnet : LinkKind::ModbusTcp);
    }
}
