// The files an installation puts beside the program (packaging/): the desktop entry and the AppStream
// metainfo as their validators read them, and one application id across them.
#include "app/AppPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace {

using tooltest::packagingFile;
using tooltest::readAll;
using tooltest::runTool;
using tooltest::ToolRun;

// Looks the tool up on PATH. An empty result means the tool is not installed.
bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace

TEST(InstalledFiles, DesktopEntryAndMetainfoPassTheirValidators)
{
    const QString desktop = packagingFile(CAppPaths::applicationId() + ".desktop");
    const QString metainfo = packagingFile(CAppPaths::applicationId() + ".metainfo.xml");
    ASSERT_TRUE(QFile::exists(desktop));
    ASSERT_TRUE(QFile::exists(metainfo));
    // The skip comes after the existence checks, so missing packaging files still fail on machines
    // without the validators.
    if (!haveTool("desktop-file-validate") || !haveTool("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) missing";
    const ToolRun entry = runTool(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(entry.exitCode, 0);
    // desktop-file-validate prints nothing for a clean file, so any hint or warning fails the
    // test, not only a nonzero exit.
    EXPECT_TRUE(entry.out.isEmpty()) << entry.out.toStdString();
    // --no-net: the screenshots' addresses are not fetched.
    const ToolRun info =
        runTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                 QStringLiteral("--explain"), metainfo});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QLatin1String("Validation was successful"))) << info.out.toStdString();
    // MultilineOption makes ^ match at each line start, so any line of the --explain output that
    // begins with an error or warning tag fails.
    EXPECT_FALSE(
        info.out.contains(QRegularExpression(QStringLiteral("^[EW]:"), QRegularExpression::MultilineOption)))
        << info.out.toStdString();
}

TEST(InstalledFiles, OneApplicationIdNamesEntryMetainfoIconAndService)
{
    const QString id = CAppPaths::applicationId();
    const QString desktop = QString::fromUtf8(readAll(packagingFile(id + ".desktop")));
    // The surrounding newlines force the whole value to match. For example, "Icon=<id>-old" would
    // not pass.
    EXPECT_TRUE(desktop.contains(QLatin1String("\nIcon=") + id + '\n')) << desktop.toStdString();
    EXPECT_TRUE(QFile::exists(packagingFile(id + ".svg")));
    const QString metainfo = QString::fromUtf8(readAll(packagingFile(id + ".metainfo.xml")));
    EXPECT_TRUE(metainfo.contains(QLatin1String("<id>") + id + QLatin1String("</id>")));
    EXPECT_TRUE(metainfo.contains(QLatin1String("<launchable type=\"desktop-id\">") + id +
                                  QLatin1String(".desktop<")));
    EXPECT_TRUE(metainfo.contains(QLatin1String("<dbus type=\"user\">") + id + '<'));
    // The service file is read from the build tree, not from packaging/.
    const QString service =
        QString::fromUtf8(readAll(QStringLiteral(QV_BINARY_DIR "/packaging/") + id + ".service"));
    EXPECT_TRUE(service.contains(QLatin1String("\nName=") + id + '\n')) << service.toStdString();
    EXPECT_TRUE(service.contains(QLatin1String("/quorvel64 -Automation\n"))) << service.toStdString();
    // The newest release the metainfo names is this version.
    static const QRegularExpression release(QStringLiteral("<release version=\"([^\"]+)\""));
    // match() returns the first release element, so this relies on the newest release being listed
    // first.
    EXPECT_EQ(release.match(metainfo).captured(1), QStringLiteral(QV_PROJECT_VERSION));
    // And the package's changelog.
    EXPECT_TRUE(readAll(packagingFile(QStringLiteral("changelog")))
                    .startsWith("quorvel64 (" QV_PROJECT_VERSION ") "));
    // Every screenshot it shows is a picture in the repository.
    static const QRegularExpression image(
        QStringLiteral("<image type=\"source\"[^>]*>[^<]*/screenshots/([^<]+)</image>"));
    // Each match captures the file name after /screenshots/ in a source image URL, which is then
    // looked for under packaging/screenshots.
    auto shots = image.globalMatch(metainfo);
    int count = 0;
    while (shots.hasNext()) {
        const QString name = shots.next().captured(1);
        // "\x89PNG" is the start of the PNG signature, so each named file must be a real PNG, not
        // just an existing path.
        EXPECT_TRUE(readAll(packagingFile(QStringLiteral("screenshots/") + name)).startsWith("\x89PNG"))
            << name.toStdString();
        ++count;
    }
    // At least one screenshot must be found, so a changed URL form cannot pass by matching
    // nothing.
    EXPECT_GT(count, 0);
}
