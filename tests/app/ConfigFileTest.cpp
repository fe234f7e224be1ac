/*
 * Pins the binary layout of a configuration file byte for byte with GoldenBytes, and checks how
 * CConfigFile::load handles each accepted marker, unknown markers, damage and optional trailers.
 * The body is a marker string, a 16-bit document count with a kind and path per document, then a
 * 16-bit connection count and the connection records. Labelled trailers follow: TLS files, then
 * poll delays, then reconnect choices, each written only when some connection needs it, so files
 * without them match older ones. Damage in the body fails the load and leaves the object
 * unchanged; damage in a trailer costs only that trailer's values.
 */
#include "app/ConfigFile.h"

#include "forms/GoldenBytes.h"
#include "link/Archive.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A TCP connection whose link record repeats its own timeout (900) and protocol (1). It matches
// the first record of sampleFile.
CConnectionSettings tcpConnection()
{
    CConnectionSettings c;
    c.name = QStringLiteral("PLC");
    c.hostAddress = QStringLiteral("10.0.0.5");
    c.isTcp = 1;
    c.servicePort = 1502;
    c.timeoutMs = 900;
    c.link.message = 0x401;
    c.link.protocol = 1;
    c.link.timeoutMs = 900;
    return c;
}

// Its record in sampleFile shows the fields left at their defaults: service port 502, timeout
// 2000, and no host or link timeout.
CConnectionSettings serialConnection()
{
    CConnectionSettings c;
    c.name = QStringLiteral("COM2");
    c.protocol = 0;
    c.portNumber = 2; // not part of the file
    return c;
}

// A connection record in its archive form: marker, name, host, link record, serial block, then the
// flags and numbers.
GoldenBytes& connectionBytes(GoldenBytes& b, const char* marker, const char* name, const char* host,
                             quint32 linkTimeout, quint16 linkProtocol, qint32 isTcp, qint32 servicePort,
                             qint32 protocol, qint32 timeout)
{
    const QByteArray m(marker);
    b.str(marker).str(name);
    // Records with marker "1.11" carry no host string. On load the host then comes from the name,
    // as tested further down.
    if (m != "1.11")
        b.str(host);
    // The link record's 0x401 field is written only when a link timeout is set, as in
    // tcpConnection.
    b.u32(0).u32(0).u32(0).u32(linkTimeout ? 0x401 : 0).u16(linkProtocol).u16(0).u32(linkTimeout);
    b.u32(19200).u8(0).u8(0).u8(8).u8(0).u32(0).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0);
    b.i32(0).i32(isTcp);
    // Only "5.00" records have the extra 32-bit field between isTcp and the last four numbers.
    if (m == "5.00")
        b.i32(0);
    return b.i32(0).i32(servicePort).i32(protocol).i32(timeout);
}

// Two documents, of kinds 0 and 1, then the two connections. Both markers can be varied to build
// files of older forms.
QByteArray sampleFile(const char* marker = "5.00", const char* connectionMarker = "5.00")
{
    GoldenBytes b;
    b.str(marker).u16(2).i32(0).str("/data/boiler.q64").i32(1).str("/data/panel.q64").u16(2);
    connectionBytes(b, connectionMarker, "PLC", "10.0.0.5", 900, 1, 1, 1502, 1, 900);
    connectionBytes(b, connectionMarker, "COM2", "", 0, 0, 0, 502, 0, 2000);
    return b;
}

CConfigFile sample()
{
    CConfigFile f;
    f.documents = {{0, QStringLiteral("/data/boiler.q64")}, {1, QStringLiteral("/data/panel.q64")}};
    f.connections = {tcpConnection(), serialConnection()};
    return f;
}

// Serializes f into a fresh archive and returns its bytes.
QByteArray store(const CConfigFile& f)
{
    CArchive ar;
    f.store(ar);
    return ar.data();
}

TEST(ConfigFile, StoresDocumentsThenConnectionsWithMarker500)
{
    EXPECT_EQ(store(sample()).toHex(' '), sampleFile().toHex(' '));
    // An empty configuration is the marker followed by two zero counts. Stores always write marker
    // 5.00.
    EXPECT_EQ(store(CConfigFile()).toHex(' '), GoldenBytes().str("5.00").u16(0).u16(0).bytes().toHex(' '));
}

TEST(ConfigFile, ReadsEveryAcceptedMarker)
{
    for (const char* marker : {"5.00", "4.00", "1.11"}) {
        CConfigFile f;
        CArchive ar(sampleFile(marker));
        ASSERT_EQ(f.load(ar), CConfigFile::Outcome::Loaded) << marker << ": " << ar.error().toStdString();
        // atEnd() shows the reader consumes exactly the bytes written, for every marker.
        EXPECT_TRUE(ar.atEnd());
        EXPECT_EQ(f.version, QLatin1String(marker));
        ASSERT_EQ(f.documents.size(), 2);
        EXPECT_EQ(f.documents[1].kind, 1);
        EXPECT_EQ(f.documents[1].path, QStringLiteral("/data/panel.q64"));
        ASSERT_EQ(f.connections.size(), 2);
        EXPECT_EQ(f.connections[0].name, QStringLiteral("PLC"));
        EXPECT_EQ(f.connections[0].servicePort, 1502);
        EXPECT_EQ(f.connections[1].name, QStringLiteral("COM2"));
        EXPECT_EQ(f.connections[1].portNumber, 1); // not stored: the default until restore sets it
    }
}

TEST(ConfigFile, ConnectionRecordsOfOlderMarkersLoadWithTheirDefaults)
{
    CConfigFile f;
    // The file marker is 5.00, but each connection record uses the oldest layout, which the reader
    // accepts as well.
    CArchive ar(sampleFile("5.00", "1.11"));
    ASSERT_EQ(f.load(ar), CConfigFile::Outcome::Loaded) << ar.error().toStdString();
    EXPECT_EQ(f.connections[0].hostAddress, QStringLiteral("PLC"));
    EXPECT_EQ(f.connections[0].ipv6, 0);
}

TEST(ConfigFile, UnknownMarkerRestoresNothing)
{
    CConfigFile f = sample();
    const QByteArray before = store(f);
    // mid(5) drops the one length byte and four characters of the "5.00" string. The rest of a
    // valid file then follows a "6.00" marker, which load refuses without touching f.
    CArchive ar(GoldenBytes().str("6.00").raw(sampleFile().mid(5)));
    EXPECT_EQ(f.load(ar), CConfigFile::Outcome::UnknownVersion);
    EXPECT_EQ(store(f), before);
}

TEST(ConfigFile, BadFilesFailWithAReasonAndChangeNothing)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // Counts larger than the remaining bytes could hold are refused with the count named. Unknown
    // connection markers and string lengths past the end also fail.
    const std::vector<Case> cases = {
        {"65535 documents in a short file", GoldenBytes().str("5.00").u16(65535).i32(0).str("x"),
         "document count 65535"},
        {"65535 connections in a short file",
         GoldenBytes().str("5.00").u16(0).u16(65535).raw(QByteArray(90, 0)), "connection count 65535"},
        {"connection record with an unknown marker",
         GoldenBytes().str("5.00").u16(0).u16(1).str("9.99").raw(QByteArray(120, 0)),
         "unknown connection record"},
        {"path longer than the file", GoldenBytes().str("5.00").u16(1).i32(0).u8(255).u16(1000).raw("abc"),
         "runs past the end"},
    };
    for (const Case& c : cases) {
        CConfigFile f = sample();
        CArchive ar(c.bytes);
        EXPECT_EQ(f.load(ar), CConfigFile::Outcome::Failed) << c.name;
        EXPECT_TRUE(ar.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << ar.error().toStdString();
        EXPECT_EQ(store(f), store(sample())) << c.name;
    }
    const QByteArray bytes = sampleFile();
    // Every proper prefix of a valid file must fail, and documents stay empty rather than
    // half-filled.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        CConfigFile f;
        CArchive ar(bytes.left(n));
        ASSERT_EQ(f.load(ar), CConfigFile::Outcome::Failed) << n;
        ASSERT_TRUE(f.documents.isEmpty());
    }
}

TEST(ConfigFile, SavedFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.tst"));
    QString error;
    ASSERT_TRUE(sample().saveFile(path, &error)) << error.toStdString();
    CConfigFile f;
    ASSERT_EQ(f.loadFile(path, &error), CConfigFile::Outcome::Loaded) << error.toStdString();
    EXPECT_EQ(f.documents, sample().documents);
    EXPECT_EQ(store(f), sampleFile());
    // A missing file fails and fills error.
    EXPECT_EQ(CConfigFile().loadFile(dir.filePath(QStringLiteral("none.tst")), &error),
              CConfigFile::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

// A plain Modbus TCP connection, a raw TCP one with protocol 0, and a TLS one on port 802 with
// three file paths. The TLS one alone needs the TLS trailer.
CConfigFile laterLinks()
{
    CConfigFile f;
    CConnectionSettings raw = tcpConnection();
    raw.name = QStringLiteral("GW");
    raw.setKind(LinkKind::RawTcp);
    raw.protocol = 0;
    raw.link.protocol = 0;
    CConnectionSettings tls = tcpConnection();
    tls.name = QStringLiteral("SECURE");
    tls.setKind(LinkKind::Tls);
    tls.servicePort = 802;
    tls.tlsCaFile = QStringLiteral("/etc/q/ca.pem");
    tls.tlsCertFile = QStringLiteral("/etc/q/me.pem");
    tls.tlsKeyFile = QStringLiteral("/etc/q/me.key");
    f.connections = {tcpConnection(), raw, tls};
    return f;
}

} // namespace

TEST(ConfigFile, RawTcpAndTlsReadBackAndLookLikeOlderKindsToAnOlderReader)
{
    const QByteArray bytes = store(laterLinks());
    CConfigFile back;
    CArchive in(bytes);
    ASSERT_EQ(back.load(in), CConfigFile::Outcome::Loaded) << in.error().toStdString();
    ASSERT_EQ(back.connections.size(), 3);
    EXPECT_EQ(back.connections[0].kind(), LinkKind::ModbusTcp);
    EXPECT_EQ(back.connections[1].kind(), LinkKind::RawTcp);
    EXPECT_EQ(back.connections[1].protocol, 0);
    EXPECT_EQ(back.connections[2].kind(), LinkKind::Tls);
    EXPECT_EQ(back.connections[2].tlsCaFile, QStringLiteral("/etc/q/ca.pem"));
    EXPECT_EQ(back.connections[2].tlsCertFile, QStringLiteral("/etc/q/me.pem"));
    EXPECT_EQ(back.connections[2].tlsKeyFile, QStringLiteral("/etc/q/me.key"));

    // An older reader reads the records in the layout it knows and stops: a Telnet server with the
    // same framing, and a modbus/TCP server on port 802. The files trail behind what it reads.
    CArchive older(bytes);
    // Skips the marker, reads a document count of 0, then expects three connection records.
    older.readString();
    older.readU16();
    EXPECT_EQ(older.readU16(), 3);
    CConnectionSettings records[3];
    for (CConnectionSettings& r : records)
        r.load(older);
    ASSERT_TRUE(older.ok());
    EXPECT_EQ(records[1].isTelnet, 1);
    EXPECT_EQ(records[1].isTcp, 0);
    EXPECT_EQ(records[1].link.protocol, 0);
    EXPECT_EQ(records[2].isTcp, 1);
    EXPECT_EQ(records[2].servicePort, 802);
    // After the last record the trailer starts with its label string.
    EXPECT_EQ(older.readString(), QStringLiteral("TLS files"));

    // A file with only the older kinds has no trailer at all.
    EXPECT_EQ(store(sample()), sampleFile());
}

TEST(ConfigFile, DamagedTlsTrailerCostsTheFilesOnly)
{
    QByteArray bytes = store(laterLinks());
    // Cuts of 1 to 40 bytes all land in the trailer: the load still succeeds, and the TLS kind
    // stays with the third connection.
    for (int cut : {1, 5, 12, 40}) {
        CConfigFile back;
        CArchive in(bytes.left(bytes.size() - cut));
        ASSERT_EQ(back.load(in), CConfigFile::Outcome::Loaded) << cut;
        ASSERT_EQ(back.connections.size(), 3) << cut;
        EXPECT_EQ(back.connections[2].kind(), LinkKind::Tls) << cut;
    }
    // A count that does not fit the trailer reads no files.
    const qsizetype countAt = bytes.indexOf("TLS files") + 9;
    bytes[countAt] = char(0xFF);
    bytes[countAt + 1] = char(0xFF);
    CConfigFile back;
    CArchive in(bytes);
    ASSERT_EQ(back.load(in), CConfigFile::Outcome::Loaded);
    EXPECT_TRUE(back.connections[2].tlsCaFile.isEmpty());
}

// A connection's own poll delay trails the records (after the TLS files, where there are any); a file
// whose connections keep their kinds' defaults stays as it was, and an older reader stops before it.
TEST(ConfigFile, PollDelaysTrailTheRecordsOnlyWhereSet)
{
    CConfigFile onlyDelay = sample();
    // 0 differs from the default -1, so a poll-delay trailer is written after otherwise unchanged
    // bytes.
    onlyDelay.connections[0].pollDelayMs = 0;
    const QByteArray plain = sampleFile();
    const QByteArray bytes = store(onlyDelay);
    EXPECT_TRUE(bytes.startsWith(plain)) << "the records stay as they were";
    EXPECT_GT(bytes.size(), plain.size());
    CConfigFile back;
    CArchive in(bytes);
    ASSERT_EQ(back.load(in), CConfigFile::Outcome::Loaded) << in.error().toStdString();
    EXPECT_EQ(back.connections[0].pollDelayMs, 0);
    CConfigFile defaults;
    CArchive plainIn(plain);
    ASSERT_EQ(defaults.load(plainIn), CConfigFile::Outcome::Loaded);
    // Without the trailer, every connection reads back with pollDelayMs -1.
    EXPECT_EQ(defaults.connections[0].pollDelayMs, -1);

    CConfigFile both = laterLinks();
    both.connections[1].pollDelayMs = 40;
    both.connections[2].pollDelayMs = 7;
    const QByteArray withTls = store(both);
    CConfigFile back2;
    CArchive in2(withTls);
    ASSERT_EQ(back2.load(in2), CConfigFile::Outcome::Loaded) << in2.error().toStdString();
    EXPECT_EQ(back2.connections[0].pollDelayMs, -1);
    EXPECT_EQ(back2.connections[1].pollDelayMs, 40);
    EXPECT_EQ(back2.connections[2].pollDelayMs, 7);
    EXPECT_EQ(back2.connections[2].tlsKeyFile, QStringLiteral("/etc/q/me.key"));
    EXPECT_TRUE(withTls.startsWith(store(laterLinks()))) << "the TLS files come first, as before";

    // Damage costs the delays only: a cut trailer, or a count that does not fit.
    for (int cut : {1, 3, 6, 12}) {
        CConfigFile b;
        CArchive damaged(withTls.left(withTls.size() - cut));
        ASSERT_EQ(b.load(damaged), CConfigFile::Outcome::Loaded) << cut;
        EXPECT_EQ(b.connections[2].tlsKeyFile, QStringLiteral("/etc/q/me.key")) << cut;
    }
    QByteArray huge = withTls;
    // "Poll delays" has 11 characters, so countAt points at its 16-bit count. With 0xFFFF there,
    // no delays are read and the second connection keeps -1.
    const qsizetype countAt = huge.indexOf("Poll delays") + 11;
    huge[countAt] = char(0xFF);
    huge[countAt + 1] = char(0xFF);
    CConfigFile b;
    CArchive hugeIn(huge);
    ASSERT_EQ(b.load(hugeIn), CConfigFile::Outcome::Loaded);
    EXPECT_EQ(b.connections[1].pollDelayMs, -1);
}

// A connection's reconnect choice trails the poll delays; connections that keep their kind's default
// write nothing, so older files come back byte for byte, and a reader of the sections before stops
// before it.
TEST(ConfigFile, ReconnectChoicesTrailThePollDelaysOnlyWhereMade)
{
    EXPECT_EQ(store(sample()), sampleFile()) << "no choice made: no trailer";

    CConfigFile choices = laterLinks();
    choices.connections[0].reconnectMs = 0;    // off for a kind that reconnects by default
    choices.connections[2].reconnectMs = 2500; // on, with a first wait of its own
    const QByteArray bytes = store(choices);
    EXPECT_TRUE(bytes.startsWith(store(laterLinks()))) << "the records and the TLS files stay as they were";
    CConfigFile back;
    CArchive in(bytes);
    ASSERT_EQ(back.load(in), CConfigFile::Outcome::Loaded) << in.error().toStdString();
    EXPECT_EQ(back.connections[0].reconnectMs, 0);
    // -1 means no choice was made for the connection.
    EXPECT_EQ(back.connections[1].reconnectMs, -1);
    EXPECT_EQ(back.connections[2].reconnectMs, 2500);
    EXPECT_EQ(back.connections[2].pollDelayMs, -1);
    // Storing what was read yields identical bytes, so a load and save round trip keeps the
    // trailer.
    EXPECT_EQ(store(back), bytes) << "what was read is written back unchanged";

    // With poll delays as well: both come back.
    choices.connections[1].pollDelayMs = 40;
    const QByteArray both = store(choices);
    CConfigFile back2;
    CArchive in2(both);
    ASSERT_EQ(back2.load(in2), CConfigFile::Outcome::Loaded);
    EXPECT_EQ(back2.connections[1].pollDelayMs, 40);
    EXPECT_EQ(back2.connections[2].reconnectMs, 2500);

    // Damage costs the choices only: a cut trailer, a count that does not fit, a wait out of range.
    for (int cut : {1, 3, 6}) {
        CConfigFile b;
        CArchive damaged(both.left(both.size() - cut));
        ASSERT_EQ(b.load(damaged), CConfigFile::Outcome::Loaded) << cut;
        EXPECT_EQ(b.connections[1].pollDelayMs, 40) << cut;
        EXPECT_EQ(b.connections[2].tlsKeyFile, QStringLiteral("/etc/q/me.key")) << cut;
    }
    QByteArray huge = both;
    // "Reconnect" has 9 characters, so countAt points at its count. The reconnect choices are
    // lost, but the poll delays before them survive.
    const qsizetype countAt = huge.indexOf("Reconnect") + 9;
    huge[countAt] = char(0xFF);
    huge[countAt + 1] = char(0xFF);
    CConfigFile b;
    CArchive hugeIn(huge);
    ASSERT_EQ(b.load(hugeIn), CConfigFile::Outcome::Loaded);
    EXPECT_EQ(b.connections[2].reconnectMs, -1);
    EXPECT_EQ(b.connections[1].pollDelayMs, 40);

    CConfigFile tooLong = laterLinks();
    // One past the limit is stored as given but dropped on load, coming back as -1.
    tooLong.connections[2].reconnectMs = CConnectionSettings::kReconnectLimitMs + 1;
    CConfigFile b2;
    CArchive tooLongIn(store(tooLong));
    ASSERT_EQ(b2.load(tooLongIn), CConfigFile::Outcome::Loaded);
    EXPECT_EQ(b2.connections[2].reconnectMs, -1);
}
