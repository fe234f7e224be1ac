/*
 * Tests how CAppPaths places the program's configuration, cache and settings files under the XDG
 * base directories. It also tests how moveOldFiles carries files from the maker-named folders used
 * earlier into the program's own folders. XdgHome points all three XDG variables into a temporary
 * folder for as long as a test runs, so every case starts from an empty home. The move test runs
 * each kind of moved file through every combination of old and new file being present. For each,
 * it checks the bytes at the new place, whether the old file and its folder remain, the notes
 * returned, and that a second call finds nothing to do. The other tests check that foreign files
 * in the maker's folders stay, and that a moved settings file and profile store are read at their
 * new places.
 */
#include "app/AppPaths.h"

#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// A home of its own: the three XDG base directories point into a temporary folder while the object
// lives, and come back as they were afterwards.
class XdgHome
{
public:
    // Each variable's earlier value, or its absence, is saved before it is overwritten. m_saved
    // therefore lines up index for index with kNames, which the destructor relies on.
    XdgHome()
    {
        for (const char* name : kNames) {
            // std::nullopt marks a variable that was not set at all. The destructor then unsets it
            // again rather than leaving it set to an empty value.
            m_saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            // Each variable gets a subfolder of the temporary folder named after it in lower case,
            // for example XDG_CONFIG_HOME becomes <tmp>/xdg_config_home. The subfolders themselves
            // are not created here.
            qputenv(name, QFile::encodeName(path(name)));
        }
    }
    ~XdgHome()
    {
        // Walks the names in the same order as the constructor, so m_saved[i] belongs to
        // kNames[i].
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    // The destructor restores the environment, so exactly one object may own each redirection.
    XdgHome(const XdgHome&) = delete;
    XdgHome& operator=(const XdgHome&) = delete;

    QString config() const { return path("XDG_CONFIG_HOME"); }
    QString data() const { return path("XDG_DATA_HOME"); }
    QString cache() const { return path("XDG_CACHE_HOME"); }

private:
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    // Builds the same lower-cased subfolder path that the constructor put into the variable, so
    // config(), data() and cache() agree with the environment.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name).toLower()); }

    // Declared before m_saved and destroyed after the destructor body has run, so the variables
    // are restored before QTemporaryDir removes its folder.
    QTemporaryDir m_dir;
    std::vector<std::optional<QByteArray>> m_saved;
};

// Creates the parent folders first, since the move targets sit several levels deep. A failing
// ASSERT here returns only from this helper, not from the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The bytes of a file, or nothing when there is none.
std::optional<QByteArray> read(const QString& path)
{
    QFile f(path);
    // A missing file gives std::nullopt, so it is told apart from a file that exists but is empty.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// One kind of file that moves: where earlier versions kept it and where it goes now.
struct MovedFile
{
    const char* what;
    // Captureless lambdas convert to these function pointers, which lets each path be built from a
    // fresh XdgHome in every case.
    QString (*oldPath)(const XdgHome&);
    QString (*newPath)(const XdgHome&);
};

// Each entry pairs an old place under a maker-named folder with the new place under the program's
// own folder, in the same XDG base where the new place lies.
const MovedFile kMovedFiles[] = {
    {"settings file", [](const XdgHome& h) { return h.data() + "/Vorlant/qv64frm.cfg"; },
     [](const XdgHome& h) { return h.config() + "/quorvel64/qv64frm.cfg"; }},
    {"profile store", [](const XdgHome& h) { return h.config() + "/Vorlant/Quorvel64.conf"; },
     [](const XdgHome& h) { return h.config() + "/quorvel64/Quorvel64.conf"; }},
    {"cache file", [](const XdgHome& h) { return h.cache() + "/Vorlant/Quorvel64/demo-dial.bmp"; },
     [](const XdgHome& h) { return h.cache() + "/quorvel64/demo-dial.bmp"; }},
};

struct MoveCase
{
    const char* name;
    // Whether each file exists before moveOldFiles runs.
    bool oldThere;
    bool newThere;
    // After the move.
    const char* newHolds; // "old", "new" or nullptr for no file
    // Whether the old file still exists after the move. The test also expects its folder to exist
    // exactly in these cases.
    bool oldStays;
    // Whether moveOldFiles returns exactly one note for this file.
    bool noted;
};

// The four rows cover every combination of old and new file being present.
const MoveCase kMoveCases[] = {
    {"only old: moves, with a note", true, false, "old", false, true},
    {"only new: stays", false, true, "new", false, false},
    {"both: the new one wins and the old one stays", true, true, "new", true, false},
    {"neither: nothing made", false, false, nullptr, false, false},
};

} // namespace

// Each place is the matching XDG base directory plus the folder quorvel64. CSettingsFile's default
// must be that same settings file.
TEST(AppPaths, PlacesFollowTheXdgBaseDirectories)
{
    const XdgHome home;
    EXPECT_EQ(CAppPaths::configDir(), home.config() + "/quorvel64");
    EXPECT_EQ(CAppPaths::cacheDir(), home.cache() + "/quorvel64");
    EXPECT_EQ(CAppPaths::settingsFile(), home.config() + "/quorvel64/qv64frm.cfg");
    EXPECT_EQ(CSettingsFile::defaultPath(), CAppPaths::settingsFile());
}

TEST(AppPaths, OldFilesMoveOnceAndNeverOverANewOne)
{
    // The explicit length of 12 keeps the embedded NUL and the 0x01 and 0xff bytes ("old bytes" is
    // 9 characters, plus 3). This checks that the move keeps binary content exactly.
    const QByteArray oldBytes("old bytes\0\x01\xff", 12);
    const QByteArray newBytes("new bytes");
    for (const MovedFile& file : kMovedFiles) {
        for (const MoveCase& c : kMoveCases) {
            SCOPED_TRACE(std::string(file.what) + ", " + c.name);
            // A fresh home per case, so files left by one case cannot change the outcome of the
            // next.
            const XdgHome home;
            const QString oldPath = file.oldPath(home);
            const QString newPath = file.newPath(home);
            if (c.oldThere)
                write(oldPath, oldBytes);
            if (c.newThere)
                write(newPath, newBytes);

            const QStringList notes = CAppPaths::moveOldFiles();

            const std::optional<QByteArray> now = read(newPath);
            if (!c.newHolds) {
                EXPECT_FALSE(now);
            } else {
                // Compares against whichever file's bytes the case says should end up at the new
                // place.
                EXPECT_EQ(now, QByteArray(c.newHolds) == "old" ? oldBytes : newBytes);
            }
            EXPECT_EQ(QFileInfo::exists(oldPath), c.oldStays);
            if (c.oldStays) {
                EXPECT_EQ(read(oldPath), oldBytes);
            }
            // An old folder goes only when nothing is left in it.
            EXPECT_EQ(QFileInfo::exists(QFileInfo(oldPath).absolutePath()), c.oldStays);
            // The note text is "moved <old path> to <new path>", built from the same two paths the
            // test used.
            if (c.noted) {
                ASSERT_EQ(notes.size(), 1);
                EXPECT_EQ(notes[0], QStringLiteral("moved %1 to %2").arg(oldPath, newPath));
            } else {
                EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
            }
            // Once: a second start finds nothing to do.
            EXPECT_TRUE(CAppPaths::moveOldFiles().isEmpty());
        }
    }
}

// Only the program's own file is expected to move. The other files in the maker's folders stay, so
// the data folder must survive even though a file left it.
TEST(AppPaths, FilesOfOtherProgramsInTheMakersFoldersStay)
{
    const XdgHome home;
    write(home.data() + "/Vorlant/other.cfg", "other");
    write(home.data() + "/Vorlant/qv64frm.cfg", "ours");
    write(home.config() + "/Vorlant/Other.conf", "other");

    // One note: only qv64frm.cfg has a new place.
    EXPECT_EQ(CAppPaths::moveOldFiles().size(), 1);
    EXPECT_EQ(read(home.data() + "/Vorlant/other.cfg"), QByteArray("other"));
    EXPECT_EQ(read(home.config() + "/Vorlant/Other.conf"), QByteArray("other"));
    EXPECT_FALSE(QFileInfo::exists(home.data() + "/Vorlant/qv64frm.cfg"));
    EXPECT_EQ(read(CAppPaths::settingsFile()), QByteArray("ours"));
}

// Writes a real settings file at the old place and a profile store with one port entry. It then
// checks that the application finds both after the move.
TEST(AppPaths, MovedSettingsAndProfileAreReadAtTheNewPlace)
{
    const XdgHome home;
    CSettingsFile settings;
    settings.pollDelay = 1234;
    settings.autoStartPath = QStringLiteral("/srv/plant.tst");
    const QString oldSettings = home.data() + "/Vorlant/qv64frm.cfg";
    ASSERT_TRUE(settings.saveFile(oldSettings));
    // The exact bytes that saveFile produced, so the moved file can be compared byte for byte.
    const std::optional<QByteArray> written = read(oldSettings);
    write(home.config() + "/Vorlant/Quorvel64.conf", "[Ports]\nCOM7=/dev/ttyUSB0\n");

    // Two notes, one for the settings file and one for the profile store.
    EXPECT_EQ(CAppPaths::moveOldFiles().size(), 2);

    // The settings file keeps its bytes, so every reader of it still reads it.
    EXPECT_EQ(read(CSettingsFile::defaultPath()), written);
    CSettingsFile loaded;
    ASSERT_EQ(loaded.loadFile(CSettingsFile::defaultPath()), CSettingsFile::Outcome::Loaded);
    EXPECT_EQ(loaded.pollDelay, 1234);
    EXPECT_EQ(loaded.autoStartPath, settings.autoStartPath);
    // The application's names lead QSettings to the moved profile store.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    CAppPaths::setApplicationNames();
    // A default-constructed QSettings builds its file path from the organization and application
    // names. This path therefore shows which names setApplicationNames sets.
    EXPECT_EQ(QSettings().fileName(), home.config() + "/quorvel64/Quorvel64.conf");
    EXPECT_EQ(QSettings().value(QStringLiteral("Ports/COM7")).toString(), QStringLiteral("/dev/ttyUSB0"));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}
