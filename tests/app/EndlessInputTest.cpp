// Every file reader against input without end or without a size: a device, a FIFO, a folder. Each is
// refused at once with a clear error, before anything is read; a regular file is read up to its
// reader's limit and no further.
#include "link/RegularFile.h"

#include "app/ConfigFile.h"
#include "app/SettingsFile.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "write/PatternFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

namespace {

struct Reader
{
    const char* name;
    // Loads `path`; false with the reason in `error` when it was refused.
    std::function<bool(const QString& path, QString& error)> load;
};

std::vector<Reader> readers()
{
    return {
        {"document",
         [](const QString& path, QString& error) {
             CDocumentHost host;
             CQuorvel64Doc doc(host);
             return CDocumentFile::loadDocument(path, doc, nullptr, &error) == CDocumentFile::Outcome::Loaded;
         }},
        {"settings",
         [](const QString& path, QString& error) {
             CSettingsFile f;
             return f.loadFile(path, &error) == CSettingsFile::Outcome::Loaded;
         }},
        {"configuration",
         [](const QString& path, QString& error) {
             CConfigFile f;
             return f.loadFile(path, &error) == CConfigFile::Outcome::Loaded;
         }},
        {"pattern",
         [](const QString& path, QString& error) {
             CPatternFile f;
             return f.loadFile(path, CPatternFile::Words, &error);
         }},
    };
}

TEST(EndlessInput, EveryReaderRefusesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A FIFO without a writer: opening it the plain way would wait for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const Reader& r : readers()) {
        for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
            SCOPED_TRACE(std::string(r.name) + " " + path.toStdString());
            QString error;
            EXPECT_FALSE(r.load(path, error));
            EXPECT_EQ(error, QStringLiteral("not a regular file"));
        }
        QString error;
        EXPECT_FALSE(r.load(dir.filePath(QStringLiteral("missing")), error)) << r.name;
        EXPECT_EQ(error, QStringLiteral("No such file or directory")) << r.name;
    }
}

TEST(EndlessInput, ReadingStopsAtTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(CRegularFile::read(path, 100, bytes, &error)) << error.toStdString();
    EXPECT_EQ(bytes, QByteArray(100, 'x'));
    EXPECT_FALSE(CRegularFile::read(path, 99, bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error, QStringLiteral("file of 100 bytes is too large (at most 99)"));
    // A settings file far beyond anything the program writes is refused, not cut and half read.
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(qint64(2) << 20));
    }
    CSettingsFile settings;
    EXPECT_EQ(settings.loadFile(path, &error), CSettingsFile::Outcome::Failed);
    EXPECT_TRUE(error.startsWith(QStringLiteral("file of 2097152 bytes is too large")))
        << error.toStdString();
}

} // namespace
