// Runs the built executable's `ports` command on a sysfs-style fixture folder with a port map of its own.
#include "support/SysfsFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// exitCode stays -1 when the run times out or does not end normally; out and err are then empty or
// partial.
struct PortsRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class PortsCommand : public ::testing::Test
{
protected:
    // The fixture holds a USB adapter ttyUSB0 with a by-id link and a platform port ttyS0. The
    // profile maps COM3 to the adapter's link and COM9 to a link the fixture lacks.
    PortsCommand()
    {
        fixture.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
        fixture.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
        fixture.platformSerial("ttyS0", "4");
        // The profile store as the windows write it: COM3 the adapter, COM9 one that is not present.
        QDir().mkpath(config.filePath(QStringLiteral("Vorlant")));
        QFile profile(config.filePath(QStringLiteral("Vorlant/Quorvel64.conf")));
        EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
        // COM3's path is built on the fixture's dev folder so it matches the fixture link; COM9
        // points into /dev, where the command is not given a fixture.
        profile.write("[Ports]\nCOM3=" + fixture.dev().toUtf8() +
                      "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0\n"
                      "COM9=/dev/serial/by-id/usb-Gone-if00-port0\nCOM9Description=Old adapter\n");
    }

    PortsRun ports(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        // QV_BINARY_DIR comes from the build and locates the executable; --sysfs and --devfs point
        // the command at the fixture, and any extra arguments go last.
        p.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"),
                QStringList{QStringLiteral("ports"), QStringLiteral("--sysfs"), fixture.sys(),
                            QStringLiteral("--devfs"), fixture.dev()} +
                    args);
        PortsRun r;
        // Waits up to a minute; on timeout the default run, with exitCode -1, is returned.
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    SysfsFixture fixture;
    QTemporaryDir config;
};

} // namespace

// Unmapped ttyS0 comes first with "-" for its COM number, then COM3 with its by-id link and
// description, then COM9 marked not present. The text must match exactly.
TEST_F(PortsCommand, ListsDevicesWithTheirComNumbersThenMappedOnesThatAreNotPresent)
{
    const PortsRun run = ports({});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString dev = fixture.dev();
    const QString expected =
        QStringLiteral(
            "-      %1/ttyS0  serial port (driver serial8250)\n"
            "COM3   %1/ttyUSB0  %1/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0  FTDI FT232R USB "
            "UART (0403:6001, serial A1, driver ftdi_sio)\n"
            "COM9   /dev/serial/by-id/usb-Gone-if00-port0  Old adapter  (not present)\n")
            .arg(dev);
    EXPECT_EQ(QString::fromUtf8(run.out).toStdString(), expected.toStdString());
}

TEST_F(PortsCommand, JsonLinesOneObjectPerDevice)
{
    const PortsRun run = ports({QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Lines keep the text order: 0 is ttyS0 with com 0 for unmapped, 1 is the adapter, and 2 is
    // the absent COM9.
    const QJsonObject usb = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(usb.value(QStringLiteral("com")).toInt(), 3);
    EXPECT_EQ(usb.value(QStringLiteral("path")).toString(), fixture.dev() + QStringLiteral("/ttyUSB0"));
    EXPECT_EQ(usb.value(QStringLiteral("driver")).toString(), QStringLiteral("ftdi_sio"));
    EXPECT_EQ(usb.value(QStringLiteral("vendorId")).toString(), QStringLiteral("0403"));
    EXPECT_EQ(usb.value(QStringLiteral("serialNumber")).toString(), QStringLiteral("A1"));
    EXPECT_TRUE(usb.value(QStringLiteral("present")).toBool());
    const QJsonObject gone = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(gone.value(QStringLiteral("com")).toInt(), 9);
    EXPECT_FALSE(gone.value(QStringLiteral("present")).toBool());
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value(QStringLiteral("com")).toInt(), 0);
}

TEST_F(PortsCommand, HelpAndBadArguments)
{
    // Help exits 0 with the usage on standard output. An unknown option and a stray argument each
    // exit 2 with a single prefixed line on standard error.
    const PortsRun help = ports({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: quorvel64 ports")) << help.out.toStdString();
    for (const char* wrong : {"--frobnicate", "extra"}) {
        const PortsRun bad = ports({QLatin1String(wrong)});
        EXPECT_EQ(bad.exitCode, 2) << wrong;
        EXPECT_TRUE(bad.err.startsWith("quorvel64 ports: ")) << bad.err.toStdString();
        EXPECT_EQ(bad.err.count('\n'), 1) << wrong;
    }
}
