/*
 * Checks that saving a file either replaces it whole with exactly the new bytes or leaves the old
 * file untouched. CAtomicFile::save is given either the bytes or a writer callback that writes
 * into a QIODevice and returns whether it succeeded, plus an optional place for the reason. Each
 * case works in a fresh temporary folder. Afterwards it compares the target byte for byte and
 * lists every entry of the folder, so a partial write or a temporary file left beside the target
 * fails. A file size limit makes the system refuse bytes the way a full disk would.
 */
#include "link/AtomicFile.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace {

// Longer than anything saved below, so that a file cut short or overwritten in place shows.
const QByteArray oldContents = QByteArray("old contents\r\n\0\xff", 16).repeated(20);
// Holds a NUL, CR LF and bytes above 0x7f, any of which a text-mode or string-based write would
// alter. The comparisons are exact, so such a change fails.
const QByteArray newContents = QByteArray::fromHex("00 01 7f 80 ff 0d 0a") + QByteArray("new contents");

// Returns a marker rather than an empty array on failure, so a missing file cannot pass as the
// empty contents of the "replaces with nothing" case.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read>");
    return f.readAll();
}

// Declared void because gtest's ASSERT macros return from the enclosing function.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden and system entries are listed too, so a leftover temporary file with a leading dot still
// shows.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct SaveCase
{
    // The name is handed to SCOPED_TRACE, so a failure tells which case it came from.
    const char* name;
    // Saves to `path` and fails in its own way.
    std::function<bool(const QString& path, QString* error)> save;
};

// Every way a save can fail once the old file is there: the old file must survive byte for byte, with a
// reason, and no temporary file may be left beside it.
TEST(AtomicFile, FailedSaveKeepsTheOldFileAndLeavesNothingBehind)
{
    const SaveCase cases[] = {
        {"writer gives up half way",
         [](const QString& path, QString* error) {
             return CAtomicFile::save(
                 path,
                 [](QIODevice& out) {
                     out.write(newContents.left(4));
                     // Four bytes go out before the writer reports failure, so the save must throw
                     // away a partly written result.
                     return false;
                 },
                 error);
         }},
        {"system refuses the bytes (disk full)",
         [](const QString& path, QString* error) {
             FileSizeLimit limit(4);
             EXPECT_TRUE(limit.active());
             // The limit lives only inside this lambda; the checks after the save read the file
             // without it.
             return CAtomicFile::save(path, newContents, error);
         }},
        {"system refuses what a writer wrote, seen only when it is flushed",
         [](const QString& path, QString* error) {
             FileSizeLimit limit(4);
             EXPECT_TRUE(limit.active());
             // Here every write call may appear to succeed; the refusal only surfaces when the
             // data is flushed, and the save must still notice it.
             return CAtomicFile::save(
                 path, [](QIODevice& out) { return out.write(newContents) == newContents.size(); }, error);
         }},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("plant.cfg"));
        writeRaw(path, oldContents);

        QString error;
        // Every failure must return false and fill in a reason.
        EXPECT_FALSE(c.save(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path), oldContents);
        // Only the original file may remain in the folder.
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("plant.cfg")});
    }
}

TEST(AtomicFile, FolderThatDoesNotExistIsAFailureWithAReasonAndIsNotMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // The missing folder must not be created on the way.
    EXPECT_FALSE(CAtomicFile::save(dir.filePath(QStringLiteral("missing/plant.cfg")), newContents, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(entries(dir).isEmpty());
    // Without a place for the reason it still fails.
    EXPECT_FALSE(CAtomicFile::save(dir.filePath(QStringLiteral("missing/plant.cfg")), newContents));
}

TEST(AtomicFile, SaveReplacesOrCreatesTheFileWithExactlyTheBytes)
{
    struct Case
    {
        const char* name;
        bool oldFileThere;
        QByteArray contents;
        bool throughWriter;
    };
    const Case cases[] = {
        {"replaces a longer file", true, newContents, false},
        {"creates a new file", false, newContents, false},
        {"replaces with nothing", true, QByteArray(), false},
        {"replaces with what a writer writes", true, newContents, true},
        {"large contents in one go", true, QByteArray(200000, '\x5a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("plant.cfg"));
        if (c.oldFileThere)
            writeRaw(path, oldContents);

        QString error;
        // The writer reports success only when all of the contents were accepted.
        const bool saved =
            c.throughWriter
                ? CAtomicFile::save(
                      path, [&c](QIODevice& out) { return out.write(c.contents) == c.contents.size(); },
                      &error)
                : CAtomicFile::save(path, c.contents, &error);
        ASSERT_TRUE(saved) << error.toStdString();
        EXPECT_EQ(readAll(path), c.contents);
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("plant.cfg")});
    }
}

// Replacing a file must not change who may read it, nor turn a link to a file into a file of its own.
TEST(AtomicFile, SaveKeepsTheOldFilesPermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real.cfg"));
    const QString link = dir.filePath(QStringLiteral("link.cfg"));
    writeRaw(real, oldContents);
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(real, shared));
    // The save goes through the link, so the data must land in real.cfg while link.cfg stays a
    // link.
    ASSERT_TRUE(QFile::link(real, link));

    QString error;
    ASSERT_TRUE(CAtomicFile::save(link, newContents, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), newContents);
    // Qt's user bits mirror the current user's access, so they are masked off before comparing
    // with the owner, group and other bits that were set.
    EXPECT_EQ(QFile::permissions(real) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), shared);
}

} // namespace
