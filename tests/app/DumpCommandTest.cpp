// Runs the built executable's `dump` command on every kind of file and reads its JSON back.
#include "app/ConfigFile.h"
#include "app/SettingsFile.h"
#include "forms/GoldenBytes.h"
#include "items/MMI_RegisterItem.h"
#include "link/Archive.h"
#include "scan/DocumentFile.h"
#include "write/PatternFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Result of one run of the `dump` command. exitCode stays -1 when the process times out or does
// not exit normally, so tests that expect 0, 1 or 2 fail in those cases.
struct DumpRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Parses stdout as one JSON document. If the output is not a JSON object, the result is an
    // empty object, so the field checks fail instead of crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

class DumpCommand : public ::testing::Test
{
protected:
    // Writes the bytes to a file of that name inside the per-test temporary folder and returns its
    // path. A file that cannot be opened is reported but the path is still returned, so the dump
    // then reports the file as missing or empty.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Starts the built executable as `quorvel64 dump <args>` and waits up to 120000 ms, which is
    // two minutes. On timeout the process is killed and the run returns exitCode -1 with empty
    // output, so the caller's exit-code check fails.
    static DumpRun dump(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), QStringList{QStringLiteral("dump")} + args);
        DumpRun r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash counts as -1 rather than the exit code the process left behind.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Checks the error contract shared by every unreadable input: exit 1, nothing on stdout, and
    // exactly one line on stderr in the form "quorvel64 dump: <path>: <reason>". An empty reason
    // matches any text, so only the prefix and the single line are checked.
    static void expectOneLineError(const DumpRun& r, const QString& path, const char* reason)
    {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(("quorvel64 dump: " + path + ": ").toLocal8Bit()))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << r.err.toStdString();
    }

    // Each test gets a fresh fixture, so every test writes into its own folder, which is removed
    // with the fixture.
    QTemporaryDir dir;
};

// Builds and serializes a current-version document with known values in every checked field and
// exactly one register item. The tests below rely on this exact content, including the byte offset
// of the item count.
QByteArray documentBytes()
{
    CDocumentFile f;
    f.connectionName = QStringLiteral("PLC");
    f.scanRate = 500;
    f.displayFormat = 7;
    f.placement = CWindowPlacement{};
    f.pollDefinition.slave = 9;
    f.pollDefinition.functionCode = 4;
    f.pollDefinition.address = 30;
    f.pollDefinition.quantity = 2;
    f.pollDefinition.data[0] = 11;
    f.pollDefinition.data[1] = 12;
    f.pollDefinition.connectionName = QStringLiteral("PLC");
    auto item = std::make_unique<CMMI_RegisterItem>();
    item->bounds.setCoords(1, 2, 3, 4);
    item->decimalPlaces = 1;
    f.items.append(std::move(item));
    CArchive ar;
    f.store(ar);
    return ar.data();
}

TEST_F(DumpCommand, DocumentShowsItsFieldsItemsAndPollDefinition)
{
    const DumpRun r = dump({write("doc", documentBytes())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_EQ(o[QStringLiteral("kind")].toString(), QStringLiteral("document"));
    EXPECT_EQ(o[QStringLiteral("version")].toString(), QStringLiteral("1.13"));
    EXPECT_EQ(o[QStringLiteral("connectionName")].toString(), QStringLiteral("PLC"));
    EXPECT_EQ(o[QStringLiteral("scanRate")].toInt(), 500);
    EXPECT_EQ(o[QStringLiteral("displayFormat")].toInt(), 7);
    const QJsonObject def = o[QStringLiteral("pollDefinition")].toObject();
    EXPECT_EQ(def[QStringLiteral("slave")].toInt(), 9);
    EXPECT_EQ(def[QStringLiteral("functionCode")].toInt(), 4);
    EXPECT_EQ(def[QStringLiteral("address")].toInt(), 30);
    EXPECT_EQ(def[QStringLiteral("quantity")].toInt(), 2);
    EXPECT_EQ(def[QStringLiteral("data")].toArray(), (QJsonArray{11, 12}));
    EXPECT_EQ(def[QStringLiteral("connectionName")].toString(), QStringLiteral("PLC"));
    const QJsonArray items = o[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    EXPECT_EQ(item[QStringLiteral("itemType")].toInt(), 3);
    EXPECT_EQ(item[QStringLiteral("bounds")].toArray(), (QJsonArray{1, 2, 3, 4}));
    EXPECT_EQ(item[QStringLiteral("decimalPlaces")].toInt(), 1);
    EXPECT_TRUE(item[QStringLiteral("request")].toObject().contains(QStringLiteral("connectionName")));
}

// An older version's file is built field by field with GoldenBytes, in the order the reader
// expects. A field out of place makes the dump fail, not merely show wrong values.
TEST_F(DumpCommand, OlderDocumentShowsOnlyTheFieldsItsVersionHas)
{
    // Version "1.10": lock flag and password, placement, no items, capture fields, six-byte definition.
    GoldenBytes b;
    b.str("1.10").i32(0).str("").i32(0).i32(0).rect(0, 0, 10, 10).i32(1000).defaultFont();
    b.u32(0).u32(0xC0C0C0).u32(0xFF).i32(0).i32(0).i32(2).i32(0);
    b.i32(0).str("").i32(0).str("").str("").i32(0).i32(0).request(7, 1, 3, 100, {0, 0}, "");
    const DumpRun r = dump({write("old", b)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_EQ(o[QStringLiteral("version")].toString(), QStringLiteral("1.10"));
    // Fields the version lacks are left out of the JSON rather than shown with default values.
    EXPECT_FALSE(o.contains(QStringLiteral("connectionName")));
    EXPECT_TRUE(o.contains(QStringLiteral("formPassword")));
    EXPECT_TRUE(o.contains(QStringLiteral("captureMode")));
    const QJsonObject def = o[QStringLiteral("pollDefinition")].toObject();
    EXPECT_EQ(def[QStringLiteral("quantity")].toInt(), 2);
    EXPECT_FALSE(def.contains(QStringLiteral("data")));
    EXPECT_FALSE(def.contains(QStringLiteral("connectionName")));
}

TEST_F(DumpCommand, SettingsFile)
{
    CSettingsFile s;
    s.lastSettings.name = QStringLiteral("Boiler");
    s.pollDelay = 75;
    CArchive ar;
    s.store(ar);
    const DumpRun r = dump({write("qv64frm.cfg", ar.data())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_EQ(o[QStringLiteral("kind")].toString(), QStringLiteral("settings"));
    EXPECT_EQ(o[QStringLiteral("version")].toString(), QStringLiteral("5.00"));
    EXPECT_EQ(o[QStringLiteral("lastSettings")].toObject()[QStringLiteral("name")].toString(),
              QStringLiteral("Boiler"));
    EXPECT_EQ(o[QStringLiteral("pollDelay")].toInt(), 75);
    // displayFormat is never set here, so 2 is the value CSettingsFile writes by default.
    EXPECT_EQ(o[QStringLiteral("displayFormat")].toInt(), 2);
}

TEST_F(DumpCommand, ConfigurationFile)
{
    CConfigFile c;
    c.documents = {{1, QStringLiteral("/x/panel.q64")}};
    CConnectionSettings link;
    link.name = QStringLiteral("PLC");
    // The second link is a copy of the first, so it differs only in name and pollDelayMs. That
    // isolates the trailer's per-link value.
    CConnectionSettings slow = link;
    slow.name = QStringLiteral("Meter");
    slow.pollDelayMs = 40;
    c.connections = {link, slow};
    CArchive ar;
    c.store(ar);
    // With a poll-delay trailer the file also reads to its end as a settings record: --kind names it.
    const DumpRun r =
        dump({QStringLiteral("--kind"), QStringLiteral("configuration"), write("plant.tst", ar.data())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_EQ(o[QStringLiteral("kind")].toString(), QStringLiteral("configuration"));
    EXPECT_EQ(o[QStringLiteral("version")].toString(), QStringLiteral("5.00"));
    EXPECT_EQ(o[QStringLiteral("documents")].toArray()[0].toObject()[QStringLiteral("path")].toString(),
              QStringLiteral("/x/panel.q64"));
    EXPECT_EQ(o[QStringLiteral("connections")].toArray()[0].toObject()[QStringLiteral("name")].toString(),
              QStringLiteral("PLC"));
    // A link's own poll delay, from the file's trailer; the default of a link's kind prints nothing.
    EXPECT_FALSE(
        o[QStringLiteral("connections")].toArray()[0].toObject().contains(QStringLiteral("pollDelayMs")));
    EXPECT_EQ(o[QStringLiteral("connections")].toArray()[1].toObject()[QStringLiteral("pollDelayMs")].toInt(),
              40);
}

TEST_F(DumpCommand, PatternFilesOfBothKinds)
{
    // words[59] is the last of the 60 values, and 65535 is the largest unsigned 16-bit value. The
    // check therefore catches both an off-by-one range and a sign wrap to -1.
    CPatternFile words(CPatternFile::Words);
    words.words[59] = 65535;
    CPatternFile floats(CPatternFile::Floats);
    // 0.5 is exact in float, so comparing it as a double with == is exact.
    floats.values[1] = 0.5f;
    for (const CPatternFile* p : {&words, &floats}) {
        const DumpRun r = dump({write("p.pat", p->toBytes())});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject o = r.json();
        EXPECT_EQ(o[QStringLiteral("kind")].toString(), QStringLiteral("pattern"));
        EXPECT_EQ(o[QStringLiteral("version")].toString(), CPatternFile::signature(p->kind));
        const QJsonArray values = o[QStringLiteral("values")].toArray();
        ASSERT_EQ(values.size(), 60);
        if (p->kind == CPatternFile::Words)
            EXPECT_EQ(values[59].toInt(), 65535);
        else
            EXPECT_EQ(values[1].toDouble(), 0.5);
    }
}

TEST_F(DumpCommand, SharedVersionStringIsToldApartByTheLayout)
{
    // "1.11" starts documents of version number 8 and settings and configuration files.
    CSettingsFile s;
    CArchive settings;
    s.store(settings);
    QByteArray old = settings.data();
    // Offsets count bytes of length-prefixed strings: the encoded "5.00" takes 5 bytes, and the
    // name and host take 1 + 9 + 1 more, so 16 bytes are cut before the new version string is put
    // in front.
    old = GoldenBytes().str("1.11").raw(old.mid(5 + 1 + 9 + 1)).bytes(); // drop "5.00", name and host
    old.insert(5, GoldenBytes().str("127.0.0.1").bytes());
    // After the 10-byte host inserted at offset 5, four 32-bit fields are kept, and the next 4
    // bytes are cut.
    old.remove(5 + 10 + 4 * 4, 4); // no ipv6 with "1.11"
    DumpRun r = dump({write("old.cfg", old)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("kind")].toString(), QStringLiteral("settings"));

    CConfigFile c;
    CArchive config;
    c.store(config);
    // mid(5) drops the encoded "5.00", so the same configuration body follows "1.11".
    r = dump({write("old.tst", GoldenBytes().str("1.11").raw(config.data().mid(5)))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("kind")].toString(), QStringLiteral("configuration"));

    GoldenBytes doc;
    doc.str("1.11").i32(0).str("").i32(0).i32(0).rect(0, 0, 0, 0).i32(1000).defaultFont();
    doc.u32(0).u32(0).u32(0).i32(0).i32(0).i32(2).i32(0);
    doc.i32(0).str("").i32(0).str("").str("").i32(0).i32(0).request(8, 1, 3, 1, {7}, "");
    r = dump({write("old.q64", doc)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("kind")].toString(), QStringLiteral("document"));
    EXPECT_EQ(r.json()[QStringLiteral("pollDefinition")].toObject()[QStringLiteral("data")].toArray(),
              QJsonArray{7});

    const QString path = write("forced", doc);
    // Forcing the settings layout onto a document must fail with the one-line error. The reason is
    // not checked.
    expectOneLineError(dump({QStringLiteral("--kind"), QStringLiteral("settings"), path}), path, "");
}

TEST_F(DumpCommand, UnreadableFilesGiveOneLineNamingTheFileAndTheReason)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const QByteArray doc = documentBytes();
    // The offset where this byte pattern first appears is used as the start of the item count. The
    // cases below keep everything before it and append their own count and kind. ASSERT_GT stops
    // the test if the pattern is missing (-1) or at the very start.
    const qsizetype itemCount = doc.indexOf(QByteArray::fromHex("0100000003000000"));
    ASSERT_GT(itemCount, 0);
    const std::vector<Case> cases = {
        {"truncated", doc.left(40), "unexpected end of data"},
        {"truncated-name", doc.left(doc.size() - 2), "runs past the end"},
        {"unknown-version", GoldenBytes().str("1.14").raw(doc.mid(5)), "unknown version string \"1.14\""},
        {"two-billion-items", doc.left(itemCount) + GoldenBytes().i32(2000000000).i32(3).bytes(),
         "item count 2000000000"},
        {"unknown-kind", doc.left(itemCount) + GoldenBytes().i32(1).i32(40).raw(QByteArray(100, 0)).bytes(),
         "unknown item kind code 40"},
        {"long-prefix", GoldenBytes().u8(255).u16(65535).u32(0xFFFFFFFF).raw("1.13"), "runs past the end"},
        {"empty", QByteArray(), "unexpected end of data"},
        {"line-break-in-version", GoldenBytes().str("1.1\n3").raw(doc.mid(6)),
         "unknown version string \"1.1\\x0A3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        expectOneLineError(dump({path}), path, c.reason);
    }
    // A path that does not exist gets the same one-line form; its reason comes from the system and
    // is not checked.
    const QString missing = dir.filePath(QStringLiteral("missing"));
    expectOneLineError(dump({missing}), missing, "");
}

// Input without end or without a size is refused before anything is read.
TEST_F(DumpCommand, DevicesAndFifosAreRefused)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A FIFO with no writer would block a plain open or read, and /dev/zero never ends. Both
    // paths, and a folder, must be refused before reading, whether the kind is detected or forced
    // with --kind.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        expectOneLineError(dump({path}), path, "not a regular file");
        expectOneLineError(dump({QStringLiteral("--kind"), QStringLiteral("document"), path}), path,
                           "not a regular file");
    }
}

// Texts from the file reach the terminal with their control characters escaped: C0 as JSON has it,
// DEL and C1 (an 8-bit CSI would drive some terminals) as well.
TEST_F(DumpCommand, ControlCharactersInTextsAreEscaped)
{
    CDocumentFile f;
    // The literal is split after \x9b and \x00 because a hex escape takes every hex digit that
    // follows. For example, "\x00end" would read as the escape \x00e followed by "nd".
    static const char name[] = "PLC\x1b[2J\x9b"
                               "1m\x7f\x00"
                               "end";
    // sizeof name - 1 keeps the embedded NUL but drops the terminator. fromLatin1 maps each byte,
    // including 0x9b, to the code point of the same value.
    f.connectionName = QString::fromLatin1(name, sizeof name - 1);
    f.pollDefinition.connectionName = f.connectionName;
    CArchive ar;
    f.store(ar);
    const DumpRun r = dump({write("doc", ar.data())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char c : r.out)
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f') << int(c);
    // C2 9B is the UTF-8 form of U+009B, so this rules out the C1 character being written
    // unescaped.
    EXPECT_FALSE(r.out.contains("\xc2\x9b"));
    EXPECT_TRUE(r.out.contains(R"("PLC\u001b[2J\u009b1m\u007f\u0000end")")) << r.out.toStdString();
    // The escaping is lossless: parsing the JSON gives back the exact original string.
    EXPECT_EQ(r.json()[QStringLiteral("connectionName")].toString(), f.connectionName);
    // The reason of an error names the version string with its control characters escaped.
    const QString path = write("version", GoldenBytes().str("1.1\x1b[31m").bytes());
    expectOneLineError(dump({path}), path, "unknown version string \"1.1\\x1B[31m\"");
}

// Exit code 0 for --help and 2 for usage errors: a missing file argument, or a --kind value that
// is not known.
TEST_F(DumpCommand, HelpAndUsage)
{
    const DumpRun help = dump({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: quorvel64 dump")) << help.out.toStdString();
    EXPECT_EQ(dump({}).exitCode, 2);
    EXPECT_EQ(dump({QStringLiteral("--kind"), QStringLiteral("bogus"), QStringLiteral("x")}).exitCode, 2);
}

} // namespace
