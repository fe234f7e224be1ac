#pragma once

#include <QString>
#include <QStringList>

// The application's names, and where it keeps its files, after the XDG base directories: the settings
// file and the profile store (QSettings) in $XDG_CONFIG_HOME/quorvel64/, the cache in
// $XDG_CACHE_HOME/quorvel64/. Earlier versions kept them under the maker's name:
// ~/.local/share/Vorlant/qv64frm.cfg, ~/.config/Vorlant/Quorvel64.conf and ~/.cache/Vorlant/Quorvel64/.
class CAppPaths
{
public:
    // The one name of the application on the desktop: its desktop entry, AppStream id, icon and D-Bus
    // service name.
    static QString applicationId() { return QStringLiteral("org.quorvel64.Quorvel64"); }

    // The folder name under each base directory, and the organisation name under which QSettings
    // finds the profile store there.
    static QString folderName() { return QStringLiteral("quorvel64"); }
    static QString configDir();
    static QString cacheDir();
    static QString settingsFile();

    // Names the application for QSettings, so that the profile store is
    // $XDG_CONFIG_HOME/quorvel64/Quorvel64.conf.
    static void setApplicationNames();

    // Moves the files of the old places to the new ones, once: a file moves only when the new place
    // has none (a file already at the new place wins and the old one stays where it is), and old
    // folders left empty are removed. Returns one line per file moved or not movable, for the log.
    static QStringList moveOldFiles();
};
