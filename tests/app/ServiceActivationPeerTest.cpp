// The D-Bus activation file and interface descriptions that an installation carries (packaging/dbus/),
// against the running application. The application is started by the bus itself, as a client's call
// on an installed system starts it: hidden, without a display.
#include "app/AppPaths.h"
#include "support/ToolRun.h"

#include "peers/Subprocess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

using tooltest::packagingFile;
using tooltest::readAll;
using tooltest::runTool;
using tooltest::ToolRun;

// One interface of an introspection document as a list of lines: each element with its attributes in
// a fixed order, without comments, white space or the document around it. Empty when it is not there.
QStringList interfaceOf(const QString& xml, const QString& name)
{
    QStringList lines;
    QXmlStreamReader reader(xml);
    int depth = 0; // inside the interface
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 0 && !(reader.name() == QLatin1String("interface") &&
                                reader.attributes().value(QLatin1String("name")) == name))
                continue;
            ++depth;
            QStringList attributes;
            for (const QXmlStreamAttribute& a : reader.attributes())
                attributes << a.name().toString() + QStringLiteral("=\"") + a.value().toString() + '"';
            attributes.sort();
            lines << QString(depth * 2, ' ') + '<' + reader.name().toString() + ' ' + attributes.join(' ') +
                         '>';
        } else if (reader.isEndElement() && depth > 0) {
            lines << QString(depth * 2, ' ') + QStringLiteral("</") + reader.name().toString() + '>';
            --depth;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return lines;
}

// A session bus of its own whose only service directory holds the installed activation file, pointed
// at the built program. Nothing of the application runs until a client calls it. The environment has
// no display and names no Qt platform, as a bus started without a desktop has.
class ActivatingBus
{
public:
    explicit ActivatingBus(const QString& serviceFile)
    {
        const QString dir = QString::fromStdString(m_dir.path());
        const std::string addressFile = m_dir.file("bus-address");
        const std::string services = m_dir.file("services");
        std::filesystem::create_directory(services);
        // The activation file as installed, with the built program in place of the installed one.
        QString service = QString::fromUtf8(readAll(serviceFile));
        static const QRegularExpression exec(QStringLiteral("^Exec=\\S*/quorvel64 "),
                                             QRegularExpression::MultilineOption);
        m_serviceMatches = service.contains(exec);
        service.replace(exec, QStringLiteral("Exec=" QV_BINARY_DIR "/app/quorvel64 "));
        writeFile(QString::fromStdString(services) + "/" + QFileInfo(serviceFile).fileName(),
                  service.toUtf8());
        // The policy of Debian's session bus (/usr/share/dbus-1/session.conf).
        const QString config = dir + "/session.conf";
        writeFile(config,
                  QStringLiteral(
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:tmpdir=%1</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <servicedir>%2</servicedir>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n")
                      .arg(dir, QString::fromStdString(services))
                      .toUtf8());
        // A home of its own, so that the settings and profile of the user stay untouched.
        m_proc.start({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                      "HOME=" + m_dir.path(), "XDG_CONFIG_HOME=" + m_dir.file("config"),
                      "XDG_DATA_HOME=" + m_dir.file("data"), "XDG_CACHE_HOME=" + m_dir.file("cache"),
                      "/usr/bin/dbus-run-session", "--config-file=" + config.toStdString(), "--", "/bin/sh",
                      "-c",
                      "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > '" + addressFile + "'; exec sleep 600"},
                     m_dir.file("bus.log"));
        const bool addressed = peers::waitUntil(
            [&] {
                return !(m_address = QString::fromUtf8(readAll(QString::fromStdString(addressFile))))
                            .isEmpty();
            },
            20000ms);
        if (!addressed)
            throw std::runtime_error("no session bus; see " + m_dir.file("bus.log"));
    }
    ~ActivatingBus()
    {
        // An activated application is the bus's child: it must not outlive the test.
        if (const int pid = appPid(); pid > 0)
            ::kill(pid, SIGKILL);
    }
    ActivatingBus(const ActivatingBus&) = delete;
    ActivatingBus& operator=(const ActivatingBus&) = delete;

    bool serviceMatches() const { return m_serviceMatches; }
    std::string log() const { return readAll(QString::fromStdString(m_dir.file("bus.log"))).toStdString(); }

    ToolRun gdbus(const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return runTool(QStringLiteral("gdbus"), args, env);
    }
    ToolRun call(const QString& dest, const QString& path, const QString& method) const
    {
        return gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                      QStringLiteral("--object-path"), path, QStringLiteral("--method"), method});
    }
    ToolRun introspect(const QString& path) const
    {
        return gdbus({QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--xml"),
                      QStringLiteral("--dest"), CAppPaths::applicationId(), QStringLiteral("--object-path"),
                      path});
    }

    // The process that owns the application's name, or 0.
    int appPid() const
    {
        const ToolRun pid = gdbus(
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
             QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), CAppPaths::applicationId()});
        static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
        return number.match(pid.out).captured(1).toInt();
    }

private:
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    peers::TempDir m_dir;
    peers::Subprocess m_proc;
    QString m_address;
    bool m_serviceMatches = false;
};

} // namespace

// A client's call starts the application hidden with no display, under both its names, and the
// interface descriptions that an installation carries are what the running objects introspect.
TEST(ServiceActivation, ClientCallStartsTheServiceWhoseInterfacesMatchTheInstalledXml)
{
    ActivatingBus bus(QStringLiteral(QV_BINARY_DIR "/packaging/") + CAppPaths::applicationId() + ".service");
    ASSERT_TRUE(bus.serviceMatches());

    const ToolRun created = bus.call(CAppPaths::applicationId(), QStringLiteral("/Quorvel64"),
                                     QStringLiteral("Quorvel64.Application.CreateDocument"));
    ASSERT_EQ(created.exitCode, 0) << created.out.toStdString() << "\n" << bus.log();
    static const QRegularExpression pathOf(QStringLiteral("'(/Quorvel64/Document/\\d+)'"));
    const QString document = pathOf.match(created.out).captured(1);
    ASSERT_FALSE(document.isEmpty()) << created.out.toStdString();
    const int pid = bus.appPid();
    ASSERT_GT(pid, 0);
    // The first name answers too, from the same process.
    const ToolRun listed = bus.call(QStringLiteral("Quorvel64.Application"), QStringLiteral("/Quorvel64"),
                                    QStringLiteral("Quorvel64.Application.ListDocuments"));
    EXPECT_EQ(listed.exitCode, 0) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(document)) << listed.out.toStdString();

    struct Described
    {
        QString interface;
        QString path;
    };
    for (const Described& d :
         {Described{QStringLiteral("Quorvel64.Application"), QStringLiteral("/Quorvel64")},
          Described{QStringLiteral("Quorvel64.Document"), document}}) {
        SCOPED_TRACE(d.interface.toStdString());
        const ToolRun live = bus.introspect(d.path);
        ASSERT_EQ(live.exitCode, 0) << live.out.toStdString();
        const QStringList running = interfaceOf(live.out, d.interface);
        const QStringList installed = interfaceOf(
            QString::fromUtf8(readAll(packagingFile(QStringLiteral("dbus/") + d.interface + ".xml"))),
            d.interface);
        EXPECT_FALSE(running.isEmpty());
        EXPECT_EQ(installed.join('\n').toStdString(), running.join('\n').toStdString());
    }

    // Released, the last client document ends the hidden application.
    const ToolRun released =
        bus.call(CAppPaths::applicationId(), document, QStringLiteral("Quorvel64.Document.Release"));
    EXPECT_EQ(released.exitCode, 0) << released.out.toStdString();
    EXPECT_TRUE(peers::waitUntil([&] { return bus.appPid() == 0; }, 20000ms)) << bus.log();
}
