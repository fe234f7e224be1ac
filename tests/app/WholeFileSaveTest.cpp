// Every writer that saves a whole file at once, side by side: a save that fails part way keeps the user's
// old file byte for byte, and a save that works replaces it with exactly the writer's bytes.
#include "app/ConfigFile.h"
#include "app/SettingsFile.h"
#include "link/Archive.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "scan/TrafficRing.h"
#include "script/ScriptJunitReport.h"
#include "write/PatternFile.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Longer than any file saved below, so that a file truncated in place or cut short shows.
const QByteArray oldContents = QByteArray("the user's old file\r\n\0\x01\xfe\xff", 25).repeated(400);

// Returns a marker text instead of empty bytes when the file cannot be opened, so a vanished file
// shows as a readable mismatch in the comparisons below.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read>");
    return f.readAll();
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Serialises any type with a const store(CArchive&) into a fresh archive and returns the archive's
// bytes; these are the expected file contents of writers that store through CArchive.
template <typename File> QByteArray stored(const File& file)
{
    CArchive ar;
    file.store(ar);
    return ar.data();
}

// Each call builds a new object with the same fields, so a writer's bytes() and save() work on
// equal values without sharing any state.
CSettingsFile settings()
{
    CSettingsFile s;
    s.lastSettings.name = QStringLiteral("Boiler");
    s.autoStartPath = QStringLiteral("/home/op/plant.tst");
    s.pollDelay = 25;
    return s;
}

// One document entry and one connection, so the stored configuration is not empty.
CConfigFile configuration()
{
    CConfigFile c;
    c.documents.append({0, QStringLiteral("/home/op/pump.q64")});
    CConnectionSettings link;
    link.name = QStringLiteral("PLC");
    link.hostAddress = QStringLiteral("10.0.0.5");
    link.isTcp = 1;
    c.connections.append(link);
    return c;
}

// Sets all ValueCount values to i * 0.5 (0, 0.5, 1.0, ...), so a dropped or reordered value
// changes the saved bytes.
CPatternFile pattern()
{
    CPatternFile p(CPatternFile::Floats);
    for (int i = 0; i < CPatternFile::ValueCount; ++i)
        p.values[size_t(i)] = float(i) * 0.5f;
    return p;
}

CTrafficRing traffic()
{
    CTrafficRing ring;
    const quint16 exchange[] = {0x01, 0x03, 0x101, 0x183};
    ring.append(exchange, 4, 0);
    return ring;
}

// One passing case with empty failure texts, in a report named after the script file.
CScriptJunitReport junit()
{
    CScriptJunitReport report(QStringLiteral("pump.csv"));
    report.addCase(QStringLiteral("pump.pass1"), QStringLiteral("#1 Read"), 0.25, QString(), QString());
    return report;
}

// Renders the report into an in-memory QBuffer, giving the exact bytes writeFile is expected to
// leave on disk.
QByteArray junitBytes()
{
    QByteArray xml;
    QBuffer out(&xml);
    out.open(QIODevice::WriteOnly);
    junit().write(out);
    return xml;
}

// One row of the table each test walks: a name for SCOPED_TRACE, a way to get the expected bytes,
// and a way to save to a path.
struct Writer
{
    const char* name;
    // The bytes the writer produces, as its own serialiser gives them.
    std::function<QByteArray()> bytes;
    // Saves to `path`; `error` receives the reason where the writer reports one.
    std::function<bool(const QString& path, QString& error)> save;
    // False only for the traffic export, whose save lambda ignores `error`, so the tests ask no
    // reason of it.
    bool reportsReason;
};

// A function-local static built on the first call and shared by all three tests; every lambda
// builds its own objects, so nothing passes between rows or tests.
const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"settings", [] { return stored(settings()); },
         [](const QString& path, QString& error) { return settings().saveFile(path, &error); }, true},
        {"auto-start configuration", [] { return stored(configuration()); },
         [](const QString& path, QString& error) { return configuration().saveFile(path, &error); }, true},
        {"pattern", [] { return pattern().toBytes(); },
         [](const QString& path, QString& error) { return pattern().saveFile(path, &error); }, true},
        {"scan document",
         [] {
             // Host and document are built afresh here and again in the save lambda, so both sides
             // work on a default document.
             CDocumentHost host;
             CQuorvel64Doc doc(host);
             return stored(CDocumentFile::fromDocument(doc));
         },
         [](const QString& path, QString& error) {
             CDocumentHost host;
             CQuorvel64Doc doc(host);
             return CDocumentFile::saveDocument(path, doc, nullptr, &error);
         },
         true},
        {"traffic export", [] { return traffic().exportText(1, 1); },
         [](const QString& path, QString&) { return traffic().exportToFile(path, 1, 1); }, false},
        {"JUnit report", [] { return junitBytes(); },
         [](const QString& path, QString& error) { return junit().writeFile(path, error); }, true},
    };
    return all;
}

TEST(WholeFileSave, SaveReplacesTheOldFileWithExactlyTheWritersBytes)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("saved"));
        // Each writer gets its own temporary folder, and the old contents go in first with plain
        // Qt file calls rather than through any writer under test.
        writeRaw(path, oldContents);

        // Taken before the save; asserted non-empty so that an empty file could never pass the
        // comparison.
        const QByteArray expected = w.bytes();
        ASSERT_FALSE(expected.isEmpty());
        QString error;
        ASSERT_TRUE(w.save(path, error)) << error.toStdString();
        // Compared as spaced hex because the bytes include control and high bytes, which then
        // print readably on a mismatch.
        EXPECT_EQ(readAll(path).toHex(' '), expected.toHex(' '));
        // Hidden files are listed too: a temporary or backup file left beside "saved" fails the
        // test.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("saved")});
    }
}

// The disk fills up after a few bytes of the new file.
TEST(WholeFileSave, SaveThatTheSystemRefusesKeepsTheOldFileByteForByte)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("saved"));
        writeRaw(path, oldContents);

        QString error;
        bool saved = true;
        {
            // The limit lives only in this block, so readAll and the folder listing below run
            // after it has ended.
            FileSizeLimit limit(8);
            ASSERT_TRUE(limit.active());
            saved = w.save(path, error);
        }
        EXPECT_FALSE(saved);
        // A non-empty reason is required only from writers whose reportsReason is true.
        EXPECT_TRUE(!w.reportsReason || !error.isEmpty()) << "no reason given";
        // The whole 10000 bytes (25 bytes repeated 400 times) must be back unchanged, not just a
        // prefix.
        EXPECT_EQ(readAll(path), oldContents);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("saved")});
    }
}

TEST(WholeFileSave, SaveIntoAFolderThatDoesNotExistFails)
{
    for (const Writer& w : writers()) {
        // The settings writer creates a missing folder itself, so this test cannot apply to it.
        if (std::string(w.name) == "settings")
            continue; // makes its folder first: see SettingsFile.SaveCreatesTheFolderAndReadsBack
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString error;
        EXPECT_FALSE(w.save(dir.filePath(QStringLiteral("missing/saved")), error));
        EXPECT_TRUE(!w.reportsReason || !error.isEmpty()) << "no reason given";
        // The failed save must not have created the folder either.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }
}

} // namespace
