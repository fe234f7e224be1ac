#include "app/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kOldFolder = QStringLiteral("Vorlant");
const QString kApplicationName = QStringLiteral("Quorvel64");

QString base(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

// One old folder and what moves from it: the named files, or every file when `names` is empty.
struct OldPlace
{
    QString from;
    QString to;
    QStringList names;
};

// Moves one file unless the new place has one. QFile::rename copies across file systems and never
// replaces a file.
void moveFile(const QString& from, const QString& to, QStringList& notes)
{
    if (QFileInfo::exists(to))
        return;
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        notes << QStringLiteral("could not move %1 to %2: cannot make the folder").arg(from, to);
        return;
    }
    QFile file(from);
    if (file.rename(to)) {
        notes << QStringLiteral("moved %1 to %2").arg(from, to);
        return;
    }
    // Another instance starting at the same moment may have moved it.
    if (!QFileInfo::exists(from) && QFileInfo::exists(to))
        return;
    notes << QStringLiteral("could not move %1 to %2: %3").arg(from, to, file.errorString());
}

} // namespace

QString CAppPaths::configDir()
{
    return base(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + folderName();
}

QString CAppPaths::cacheDir()
{
    return base(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + folderName();
}

QString CAppPaths::settingsFile()
{
    return configDir() + QStringLiteral("/qv64frm.cfg");
}

void CAppPaths::setApplicationNames()
{
    QCoreApplication::setOrganizationName(folderName());
    QCoreApplication::setApplicationName(kApplicationName);
}

QStringList CAppPaths::moveOldFiles()
{
    const QString oldData = base(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + kOldFolder;
    const QString oldConfig = base(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kOldFolder;
    const QString oldCacheRoot = base(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + kOldFolder;
    const QString oldCache = oldCacheRoot + QLatin1Char('/') + kApplicationName;
    const QString profile = kApplicationName + QStringLiteral(".conf");
    // The Vorlant folders may hold files of other programs of the same maker: only ours move.
    const OldPlace places[] = {
        {oldData, configDir(), {QFileInfo(settingsFile()).fileName()}},
        {oldConfig, configDir(), {profile}},
        {oldCache, cacheDir(), {}},
    };
    QStringList notes;
    for (const OldPlace& place : places) {
        const QDir from(place.from);
        if (!from.exists())
            continue;
        const QStringList names =
            place.names.isEmpty() ? from.entryList(QDir::Files | QDir::Hidden | QDir::System) : place.names;
        for (const QString& name : names) {
            const QString path = from.filePath(name);
            if (QFileInfo(path).isFile())
                moveFile(path, QDir(place.to).filePath(name), notes);
        }
    }
    // Old folders that are empty now go; rmdir leaves any that still hold something.
    for (const QString& dir : {oldCache, oldCacheRoot, oldConfig, oldData})
        QDir().rmdir(dir);
    return notes;
}
