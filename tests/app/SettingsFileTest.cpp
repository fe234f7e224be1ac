/*
 * Checks the binary settings file CSettingsFile: its defaults, the exact bytes it stores under
 * marker "5.00", loading of markers 5.00, 4.00 and 1.11, and failure on unknown markers or
 * cut-short input with every default kept. It also checks that saving creates the folder, and that
 * the extra TLS and later display records come after the layout an older reader knows. sample()
 * and sampleFile() describe the same settings, one as fields and one as bytes built with
 * GoldenBytes in documented order. store() output can therefore be compared byte for byte.
 */
#include "app/SettingsFile.h"

#include "forms/GoldenBytes.h"
#include "link/Archive.h"
#include "link/DisplayFormats.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each value matches a c.serial field set in sample(), for example parity 2 and word length 7. The
// u8 after word length and the closing u16 are padding.
GoldenBytes& serialBytes(GoldenBytes& b)
{
    // baud, parity, stop bits, word length, pad, DSR, CTS, RTS, DTR, RTS on/off delays, pad
    return b.u32(9600).u8(2).u8(2).u8(7).u8(0).u32(1).u32(1).u32(3).u32(2).u8(5).u8(6).u16(0);
}

GoldenBytes& linkBytes(GoldenBytes& b)
{
    // window, reserved, message, protocol, padding, time-out
    return b.u32(0x1234).u32(0).u32(0).u32(0x401).u16(0).u16(0).u32(3000);
}

// Many values differ from the defaults checked in DefaultsBeforeAnyFileIsRead, for example isTcp 0
// against 1 and pollDelay 40 against 250. A field that store or load skips then changes the
// result.
CSettingsFile sample()
{
    CSettingsFile s;
    CConnectionSettings& c = s.lastSettings;
    c.name = QStringLiteral("Boiler");
    c.hostAddress = QStringLiteral("fe80::1");
    c.portNumber = 3;
    c.isModem = 1;
    c.isTelnet = 1;
    c.isTcp = 0;
    c.ipv6 = 1;
    c.servicePort = 2000;
    c.protocol = 0;
    c.timeoutMs = 1500;
    c.serial.baudRate = 9600;
    c.serial.parity = 2;
    c.serial.stopBits = 2;
    c.serial.wordLength = 7;
    c.serial.waitForDsr = 1;
    c.serial.waitForCts = 1;
    c.serial.rtsControl = 3;
    c.serial.dtrControl = 2;
    c.serial.rtsOnDelayMs = 5;
    c.serial.rtsOffDelayMs = 6;
    c.link.window = 0x1234;
    c.link.message = 0x401;
    c.link.protocol = 0;
    c.link.timeoutMs = 3000;
    s.displayFont.height = -20;
    s.displayFont.weight = 700;
    s.displayFont.italic = 1;
    s.displayFont.setFaceName(QStringLiteral("Arial"));
    s.foregroundColour = 0x010203;
    s.backgroundColour = 0x040506;
    s.statusColour = 0x070809;
    s.showTraffic = 1;
    s.hexAddresses = 1;
    s.displayFormat = 6;
    s.autoStartEnabled = 1;
    s.autoStartPath = QStringLiteral("/home/u/plant.tst");
    s.singleWriteForcing = 1;
    s.pollDelay = 40;
    return s;
}

// The sample as a file with a marker, from the documented field order.
QByteArray sampleFile(const char* marker)
{
    const QByteArray m(marker);
    GoldenBytes b;
    b.str(marker).str("Boiler");
    // A 1.11 file has no host address string. Loading one is expected to give hostAddress equal to
    // the name, "Boiler".
    if (m != "1.11")
        b.str("fe80::1");
    // Port number 3, then the modem, telnet and TCP flags 1, 1, 0 from sample().
    b.i32(3).i32(1).i32(1).i32(0);
    // Only 5.00 carries the ipv6 flag after those four. Reading 4.00 or 1.11 leaves ipv6 at 0.
    if (m == "5.00")
        b.i32(1);
    b.i32(2000).i32(0).i32(1500);
    serialBytes(b);
    linkBytes(b);
    // Font height -20, weight 700, italic 1, face Arial, then the three colours and the traffic,
    // hex-address, display-format 6 and auto-start fields.
    b.font(-20, 700, 1, "Arial").u32(0x010203).u32(0x040506).u32(0x070809).i32(1).i32(1).i32(6).i32(1);
    b.str("/home/u/plant.tst").i32(1).i32(40);
    return b;
}

QByteArray store(const CSettingsFile& s)
{
    CArchive ar;
    s.store(ar);
    return ar.data();
}

TEST(SettingsFile, DefaultsBeforeAnyFileIsRead)
{
    const CSettingsFile s;
    EXPECT_EQ(s.lastSettings.name, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(s.lastSettings.hostAddress.isEmpty());
    EXPECT_EQ(s.lastSettings.isTcp, 1);
    EXPECT_EQ(s.lastSettings.servicePort, 502);
    EXPECT_EQ(s.lastSettings.link.message, 0x401u);
    EXPECT_EQ(s.lastSettings.link.protocol, 1);
    EXPECT_EQ(s.lastSettings.link.timeoutMs, 2000u);
    EXPECT_EQ(s.displayFont, CFontRecord());
    EXPECT_EQ(s.foregroundColour, 0u);
    EXPECT_EQ(s.backgroundColour, 12632256u);
    EXPECT_EQ(s.statusColour, 255u);
    EXPECT_EQ(s.showTraffic, 0);
    EXPECT_EQ(s.hexAddresses, 0);
    EXPECT_EQ(s.displayFormat, 2);
    EXPECT_EQ(s.autoStartEnabled, 0);
    EXPECT_TRUE(s.autoStartPath.isEmpty());
    EXPECT_EQ(s.singleWriteForcing, 0);
    EXPECT_EQ(s.pollDelay, 250);
    EXPECT_TRUE(CSettingsFile::defaultPath().endsWith(QLatin1String("/quorvel64/qv64frm.cfg")));
}

TEST(SettingsFile, StoresTheDocumentedLayoutWithMarker500)
{
    // Comparing hex text with spaces makes a failure print readable bytes instead of raw binary.
    EXPECT_EQ(store(sample()).toHex(' '), sampleFile("5.00").toHex(' '));
}

struct MarkerCase
{
    const char* marker;
    const char* hostAddress;
    qint32 ipv6;
};

TEST(SettingsFile, ReadsEveryAcceptedMarker)
{
    for (const MarkerCase c : {MarkerCase{"5.00", "fe80::1", 1}, MarkerCase{"4.00", "fe80::1", 0},
                               MarkerCase{"1.11", "Boiler", 0}}) {
        CSettingsFile s;
        CArchive ar(sampleFile(c.marker));
        ASSERT_EQ(s.load(ar), CSettingsFile::Outcome::Loaded) << c.marker << ar.error().toStdString();
        // atEnd shows that load consumed every byte, so nothing in the layout was left unread.
        EXPECT_TRUE(ar.atEnd()) << c.marker;
        EXPECT_EQ(s.version, QLatin1String(c.marker));
        CSettingsFile expected = sample();
        expected.version = QLatin1String(c.marker);
        expected.lastSettings.hostAddress = QLatin1String(c.hostAddress);
        expected.lastSettings.ipv6 = c.ipv6;
        // A loaded file differs from sample() only in version, hostAddress and ipv6, and the table
        // gives each marker's values for these.
        EXPECT_EQ(s.toJson(), expected.toJson()) << c.marker;
    }
}

TEST(SettingsFile, UnknownMarkerLeavesEveryDefault)
{
    for (const char* marker : {"5.01", "1.13", "Quorvel 1.01", ""}) {
        QByteArray bytes = sampleFile("5.00");
        // mid(5) drops the five bytes that str wrote for "5.00", so only the marker changes. The
        // empty marker is among the cases.
        bytes = GoldenBytes().str(marker).raw(bytes.mid(5)).bytes();
        CSettingsFile s;
        CArchive ar(bytes);
        EXPECT_EQ(s.load(ar), CSettingsFile::Outcome::UnknownVersion) << marker;
        EXPECT_EQ(s.toJson(), CSettingsFile().toJson()) << marker;
    }
}

TEST(SettingsFile, TruncatedFileLeavesEveryDefault)
{
    const QByteArray bytes = sampleFile("5.00");
    // Every prefix, from empty to one byte short, must fail with all defaults intact. load may not
    // keep fields from a partly read file.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        CSettingsFile s;
        CArchive ar(bytes.left(n));
        ASSERT_EQ(s.load(ar), CSettingsFile::Outcome::Failed) << n;
        ASSERT_EQ(s.toJson(), CSettingsFile().toJson()) << n;
    }
}

TEST(SettingsFile, HugeStringLengthFailsWithoutReadingOn)
{
    CSettingsFile s;
    // The string length is given through the 255 and 65535 escape values as the 32-bit 0xFFFFFFF0,
    // with only three bytes after it. The reader must report that it runs past the end instead of
    // reading on.
    CArchive ar(GoldenBytes().str("5.00").u8(255).u16(65535).u32(0xFFFFFFF0).raw("abc"));
    EXPECT_EQ(s.load(ar), CSettingsFile::Outcome::Failed);
    EXPECT_TRUE(ar.error().contains(QLatin1String("runs past the end"))) << ar.error().toStdString();
}

TEST(SettingsFile, SaveCreatesTheFolderAndReadsBack)
{
    QTemporaryDir dir;
    // The quorvel64 folder does not exist in the temporary dir, so saveFile has to create it.
    const QString path = dir.filePath(QStringLiteral("quorvel64/qv64frm.cfg"));
    QString error;
    ASSERT_TRUE(sample().saveFile(path, &error)) << error.toStdString();
    CSettingsFile s;
    ASSERT_EQ(s.loadFile(path, &error), CSettingsFile::Outcome::Loaded) << error.toStdString();
    EXPECT_EQ(s.toJson(), sample().toJson());
    // A file that does not exist loads as Failed.
    EXPECT_EQ(CSettingsFile().loadFile(dir.filePath(QStringLiteral("missing.cfg")), &error),
              CSettingsFile::Outcome::Failed);
}

} // namespace

TEST(SettingsFile, TlsLastSettingsKeepTheirFilesBehindTheDocumentedLayout)
{
    CSettingsFile plain;
    plain.lastSettings.setKind(LinkKind::Tls);
    CArchive plainOut;
    plain.store(plainOut);

    CSettingsFile tls = plain;
    tls.lastSettings.tlsCaFile = QStringLiteral("/etc/q/ca.pem");
    tls.lastSettings.tlsKeyFile = QStringLiteral("/etc/q/me.key");
    CArchive out;
    tls.store(out);
    // What an older reader reads is the same record; the files come after its last field.
    const QByteArray body = plainOut.data().left(plainOut.data().indexOf("TLS files") - 1);
    EXPECT_TRUE(out.data().startsWith(body));

    CSettingsFile back;
    CArchive in(out.data());
    ASSERT_EQ(back.load(in), CSettingsFile::Outcome::Loaded);
    EXPECT_EQ(back.lastSettings.kind(), LinkKind::Tls);
    EXPECT_EQ(back.lastSettings.tlsCaFile, QStringLiteral("/etc/q/ca.pem"));
    EXPECT_EQ(back.lastSettings.tlsKeyFile, QStringLiteral("/etc/q/me.key"));
    // A TLS file left unset still reads back empty.
    EXPECT_TRUE(back.lastSettings.tlsCertFile.isEmpty());
}

// A display default the fixed layout cannot hold: the nearest older format stands there, the whole
// code and the address option follow in a record after the connection's own trailer.
TEST(SettingsFile, LaterDisplayDefaultsFollowTheConnectionTrailer)
{
    // Both a non-TLS and a TLS connection are tried, so the display record must follow either
    // trailer.
    for (const bool tls : {false, true}) {
        CSettingsFile plain;
        if (tls) {
            plain.lastSettings.setKind(LinkKind::Tls);
            plain.lastSettings.tlsCaFile = QStringLiteral("/etc/q/ca.pem");
        }
        plain.displayFormat = DisplayFormat::DoubleLsrf;
        CArchive plainOut;
        plain.store(plainOut);

        CSettingsFile later = plain;
        // later changes only the display format and the address option from plain. This makes
        // plain's bytes the prefix an older reader sees.
        later.displayFormat = DisplayFormat::DoubleDcba;
        later.protocolAddresses = 1;
        CArchive out;
        later.store(out);
        // An older reader finds the file it knows, in the nearest older format.
        EXPECT_TRUE(out.data().startsWith(plainOut.data())) << tls;
        EXPECT_GT(out.data().size(), plainOut.data().size()) << tls;

        CSettingsFile back;
        CArchive in(out.data());
        ASSERT_EQ(back.load(in), CSettingsFile::Outcome::Loaded);
        EXPECT_EQ(back.displayFormat, int(DisplayFormat::DoubleDcba));
        EXPECT_EQ(back.protocolAddresses, 1);
        EXPECT_EQ(back.lastSettings.tlsCaFile, plain.lastSettings.tlsCaFile);

        // The shorter file alone loads the older format and keeps protocolAddresses at its default
        // 0.
        CSettingsFile older;
        CArchive olderIn(plainOut.data());
        ASSERT_EQ(older.load(olderIn), CSettingsFile::Outcome::Loaded);
        EXPECT_EQ(older.displayFormat, int(DisplayFormat::DoubleLsrf));
        EXPECT_EQ(older.protocolAddresses, 0);
    }
}
