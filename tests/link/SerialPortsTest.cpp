// The serial devices present, read from a sysfs-style fixture folder, and the COM port map.
#include "link/SerialPorts.h"

#include "link/ConnectDlg.h"
#include "link/PortMap.h"
#include "link/ProtoDlg.h"
#include "link/SerialPortsDlg.h"

#include "link/FakeLibrary.h"
#include "support/SysfsFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

namespace {

// One expected row of the listing; path and byId are joined onto the fixture's folders before
// comparing, so each row stays independent of where the fixture lives.
struct Expected
{
    const char* name;
    const char* path; // under the fixture's dev folder, or absolute (a pty)
    const char* byId; // under dev/serial/by-id, "" for none
    const char* driver;
    const char* description;
};

// A leading '/' keeps the path as given: "/dev/null" stays "/dev/null". Anything else is joined
// onto the fixture's dev folder: "ttyUSB0" becomes dev() + "/ttyUSB0". An empty string has '\0'
// first, so it is joined too.
QString under(const SysfsFixture& f, const char* path)
{
    return path[0] == '/' ? QString::fromLatin1(path) : f.dev() + QLatin1Char('/') + QLatin1String(path);
}

} // namespace

// One row per situation the listing meets: what the fixture holds, and the list that comes out.
TEST(SerialPortsListing, TableOfCases)
{
    // build fills a fresh fixture; expected lists the devices in the exact order list() must
    // return them.
    struct Case
    {
        const char* what;
        std::function<void(SysfsFixture&)> build;
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", [](SysfsFixture&) {}, {}},
        {"an FTDI adapter with its stable name",
         [](SysfsFixture& f) {
             // The brace list gives vendor id, product id, manufacturer, product and serial. The
             // expected description shows how they combine: "FTDI FT232R USB UART (0403:6001,
             // serial A10K3XJD, driver ftdi_sio)".
             f.usbSerial("ttyUSB0", "1-1", "ftdi_sio",
                         {"0403", "6001", "FTDI", "FT232R USB UART", "A10K3XJD"});
             f.byId("usb-FTDI_FT232R_USB_UART_A10K3XJD-if00-port0", "ttyUSB0");
         },
         {{"ttyUSB0", "ttyUSB0", "usb-FTDI_FT232R_USB_UART_A10K3XJD-if00-port0", "ftdi_sio",
           "FTDI FT232R USB UART (0403:6001, serial A10K3XJD, driver ftdi_sio)"}}},
        {"a CDC ACM device: the interface is the port",
         [](SysfsFixture& f) {
             // No by-id link is made here, so the expected byId is "" and the device still lists
             // with driver cdc_acm.
             f.usbAcm("ttyACM0", "1-2",
                      {"2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno", "7573530"});
         },
         {{"ttyACM0", "ttyACM0", "", "cdc_acm",
           "Arduino (www.arduino.cc) Arduino Uno (2341:0043, serial 7573530, "
           "driver cdc_acm)"}}},
        {"8250 ports: only the ones with a UART, never the virtual consoles",
         [](SysfsFixture& f) {
             f.platformSerial("ttyS0", "4");
             // Same kind as ttyS0 but with "0" as its second argument; the expected list holds
             // only ttyS0, so this one and the two virtual ttys must be dropped.
             f.platformSerial("ttyS1", "0");
             f.virtualTty("tty0");
             f.virtualTty("console");
         },
         {{"ttyS0", "ttyS0", "", "serial8250", "serial port (driver serial8250)"}}},
        {"sorted by kind, then by number",
         [](SysfsFixture& f) {
             // ttyUSB10 is made before ttyUSB2, yet the expected order puts ttyUSB2 first: the
             // number is compared as a number, where plain string order would put "ttyUSB10"
             // first.
             f.usbSerial("ttyUSB10", "1-3", "pl2303", {"067b", "2303", "Prolific", "USB-Serial", ""});
             // An empty manufacturer and an empty serial shorten the description to "USB2.0-Serial
             // (1a86:7523, driver ch341)", with no leading space and no serial part.
             f.usbSerial("ttyUSB2", "1-4", "ch341", {"1a86", "7523", "", "USB2.0-Serial", ""});
             f.platformSerial("ttyS0", "4");
         },
         {{"ttyS0", "ttyS0", "", "serial8250", "serial port (driver serial8250)"},
          {"ttyUSB2", "ttyUSB2", "", "ch341", "USB2.0-Serial (1a86:7523, driver ch341)"},
          {"ttyUSB10", "ttyUSB10", "", "pl2303", "Prolific USB-Serial (067b:2303, driver pl2303)"}}},
        {"a stable name for a device sysfs does not list (a pty), and one whose device went",
         [](SysfsFixture& f) {
             // An absolute link target with no sysfs entry still lists: its name is the link name,
             // driver is empty, and its description falls back to "serial port".
             f.byId("usb-Test_Adapter_1-if00-port0", "/dev/null");
             // The link points at ttyUSB7, which the fixture never creates, so no row is expected
             // for it.
             f.byId("usb-Gone_Adapter_2-if00-port0", "ttyUSB7");
         },
         {{"usb-Test_Adapter_1-if00-port0", "/dev/null", "usb-Test_Adapter_1-if00-port0", "",
           "serial port"}}},
    };
    for (const Case& c : cases) {
        // Labels every failure inside this iteration with the case's text, so a failing row can be
        // found in the table.
        SCOPED_TRACE(c.what);
        SysfsFixture fixture;
        c.build(fixture);
        const QList<CSerialDevice> devices = fixture.ports().list();
        // ASSERT rather than EXPECT, so a short list stops this case before devices[i] is indexed
        // out of range.
        ASSERT_EQ(devices.size(), qsizetype(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Expected& e = c.expected[i];
            const CSerialDevice& d = devices[qsizetype(i)];
            EXPECT_EQ(d.name, QLatin1String(e.name));
            EXPECT_EQ(d.path, under(fixture, e.path));
            // *e.byId is false only for "", which means no stable name and so an empty QString.
            EXPECT_EQ(d.byId, *e.byId
                                  ? fixture.dev() + QStringLiteral("/serial/by-id/") + QLatin1String(e.byId)
                                  : QString());
            EXPECT_EQ(d.driver, QLatin1String(e.driver));
            EXPECT_EQ(d.description(), QString::fromUtf8(e.description));
        }
    }
}

TEST(SerialPortsListing, UsbInterfaceNumberAndNamesOfADevice)
{
    SysfsFixture f;
    // The trailing "01" becomes interfaceNumber, and the by-id link below carries the matching
    // "if01".
    f.usbSerial("ttyUSB1", "1-1", "ftdi_sio", {"0403", "6010", "FTDI", "Dual RS232", "FT1"}, "01");
    f.byId("usb-FTDI_Dual_RS232_FT1-if01-port0", "ttyUSB1");
    const QList<CSerialDevice> devices = f.ports().list();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].interfaceNumber, QStringLiteral("01"));
    // With a by-id link present, the preferred path is that link, not the plain tty path.
    EXPECT_EQ(devices[0].preferredPath(), devices[0].byId);
    // isNamedBy accepts either name of the same device but rejects the path of another tty.
    EXPECT_TRUE(devices[0].isNamedBy(devices[0].path));
    EXPECT_TRUE(devices[0].isNamedBy(devices[0].byId));
    EXPECT_FALSE(devices[0].isNamedBy(f.dev() + QStringLiteral("/ttyUSB0")));
    // find matches by either name and returns a pointer into the given list; a path that names no
    // listed device gives nullptr.
    EXPECT_EQ(CSerialPorts::find(devices, devices[0].byId), &devices[0]);
    EXPECT_EQ(CSerialPorts::find(devices, QStringLiteral("/dev/ttyUSB9")), nullptr);
}

namespace {

// Builds a device without sysfs. name is the last path segment, so "/dev/ttyUSB0" gives "ttyUSB0".
// byId is taken as given, already absolute.
CSerialDevice device(const char* path, const char* byId = "")
{
    CSerialDevice d;
    d.path = QLatin1String(path);
    d.name = d.path.section(QLatin1Char('/'), -1);
    d.byId = QLatin1String(byId);
    d.product = QStringLiteral("Adapter");
    return d;
}

} // namespace

// A device gets the COM number it has, else the lowest free one; the stable name goes into the map.
TEST(PortMap, AssignmentTable)
{
    const CSerialDevice usb0 = device("/dev/ttyUSB0", "/dev/serial/by-id/usb-A-if00-port0");
    const CSerialDevice usb1 = device("/dev/ttyUSB1");
    const CSerialDevice s0 = device("/dev/ttyS0");
    // entries preload the map, present is what the listing would show, and port and mapped are the
    // result expected from assign.
    struct Case
    {
        const char* what;
        std::map<int, QString> entries;
        QList<CSerialDevice> present;
        CSerialDevice chosen;
        int port;
        QString mapped; // the entry of that port afterwards ("" : none)
    };
    const std::vector<Case> cases = {
        {"empty map, nothing else present", {}, {usb0}, usb0, 1, usb0.byId},
        {"COM1 keeps its default device while ttyS0 is present", {}, {s0, usb0}, usb0, 2, usb0.byId},
        {"ttyS0 has COM1 without an entry", {}, {s0, usb0}, s0, 1, QString()},
        {"the number it has", {{5, usb0.byId}}, {usb0}, usb0, 5, usb0.byId},
        {"known by its plain name: the entry takes the stable name",
         {{4, usb0.path}},
         {usb0},
         usb0,
         4,
         usb0.byId},
        {"no stable name: the device itself",
         {{1, QStringLiteral("/dev/ttyACM0")}},
         {usb1},
         usb1,
         2,
         usb1.path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPortMap map;
        for (const auto& [port, path] : c.entries)
            map.set(port, {path, {}});
        EXPECT_EQ(map.assign(c.chosen, c.present), c.port);
        EXPECT_EQ(map.hasEntry(c.port) ? map.entries().at(c.port).device : QString(), c.mapped);
        // A second assign must find the entry made by the first and return the same number, not
        // take a new one.
        EXPECT_EQ(map.assign(c.chosen, c.present), c.port) << "a second choice changes nothing";
    }

    // Every number from 1 to kPorts is filled, so assign has no free number and returns 0.
    CPortMap full;
    for (int port = 1; port <= CPortMap::kPorts; ++port)
        full.set(port, {QStringLiteral("/dev/ttyX%1").arg(port), {}});
    EXPECT_EQ(full.assign(usb1, {usb1}), 0);
    // assignPath returns the number that already maps this path instead of failing on a full map.
    EXPECT_EQ(full.assignPath(QStringLiteral("/dev/ttyX7"), {}), 7);
    CPortMap typed;
    // In an empty map a typed pty path takes COM1.
    EXPECT_EQ(typed.assignPath(QStringLiteral("/dev/pts/3"), {}), 1);
    EXPECT_EQ(typed.describe(1), QStringLiteral("COM1 = /dev/pts/3"));
    // COM2 has no entry, so describe shows its default device, /dev/ttyS1, just as path(1) gives
    // /dev/ttyS0 further down.
    EXPECT_EQ(typed.describe(2), QStringLiteral("COM2 = /dev/ttyS1"));
}

// The map in the profile store: what older builds wrote is read, a round trip keeps every key of
// others, and the library learns every number's device.
TEST(PortMap, ProfileStoreRoundTripAndLibrary)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("profile.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is written by hand in the profile layout. Modems are keyed 1 and 3 with a gap,
        // and only 1 has a Name key. The third group name uses the %20 escapes that QSettings INI
        // files use for spaces.
        f.write(
            "[Ports]\nCOM7=/dev/ttyUSB0\n\n[Modems]\n1=/dev/ttyACM0\n1Name=Office modem\n3=/dev/ttyACM1\n\n"
            "[Recent%20File%20List]\nFile1=/tmp/a.mbd\n");
    }
    CPortMap map;
    {
        QSettings profile(ini, QSettings::IniFormat);
        map.load(profile);
    }
    EXPECT_EQ(map.path(7), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(map.path(1), QStringLiteral("/dev/ttyS0"));
    // Both modems load despite the gap in their keys. The one without a Name key gets "Modem on"
    // followed by its device.
    ASSERT_EQ(map.modems.size(), 2);
    EXPECT_EQ(map.modems[0],
              (CPortMap::Modem{QStringLiteral("Office modem"), QStringLiteral("/dev/ttyACM0")}));
    EXPECT_EQ(map.modems[1].name, QStringLiteral("Modem on /dev/ttyACM1"));

    map.remove(7);
    map.set(3,
            {QStringLiteral("/dev/serial/by-id/usb-A-if00-port0"), QStringLiteral("FTDI FT232R USB UART")});
    {
        QSettings profile(ini, QSettings::IniFormat);
        map.save(profile);
    }
    CPortMap again;
    QSettings profile(ini, QSettings::IniFormat);
    again.load(profile);
    // The reloaded map must equal the saved one. COM7, removed before saving, must be gone from
    // the file and not come back from the old entry.
    EXPECT_EQ(again, map);
    EXPECT_FALSE(again.hasEntry(7));
    EXPECT_EQ(profile.value(QStringLiteral("Ports/COM3")).toString(),
              QStringLiteral("/dev/serial/by-id/usb-A-if00-port0"));
    // Saving the map must leave other groups of the profile alone; QSettings reads the escaped
    // group name back with spaces.
    EXPECT_EQ(profile.value(QStringLiteral("Recent File List/File1")).toString(),
              QStringLiteral("/tmp/a.mbd"));

    FakeLibrary lib;
    // apply writes one path per COM number, with "" for unmapped numbers, and one line device per
    // modem in list order.
    again.apply(lib);
    EXPECT_EQ(lib.comPaths[3], "/dev/serial/by-id/usb-A-if00-port0");
    EXPECT_EQ(lib.comPaths[7], ""); // back to its default
    EXPECT_EQ(lib.comPaths.size(), size_t(CPortMap::kPorts));
    ASSERT_EQ(lib.lineDeviceTable.size(), 2u);
    EXPECT_EQ(lib.lineDeviceTable[1].second, "/dev/ttyACM1");
}

TEST(PortMap, LinesListPresentDevicesThenMappedOnesThatAreNot)
{
    SysfsFixture f;
    f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    f.platformSerial("ttyS0", "4");
    const QList<CSerialDevice> present = f.ports().list();
    CPortMap map;
    // COM3 maps the fixture's own by-id path, so the ttyUSB0 line is matched by its stable name
    // and reported present.
    map.set(3, {f.dev() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"), {}});
    // A mapped device that is not present still gets a line after the present ones, keeping the
    // description stored with it.
    map.set(9, {QStringLiteral("/dev/serial/by-id/usb-Gone-if00-port0"), QStringLiteral("Old adapter")});
    const QList<CPortMap::Line> lines = map.lines(present);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].port, 0); // ttyS0 of the fixture is not /dev/ttyS0
    EXPECT_EQ(lines[1].port, 3);
    EXPECT_TRUE(lines[1].present);
    EXPECT_EQ(lines[2].port, 9);
    EXPECT_FALSE(lines[2].present);
    EXPECT_EQ(lines[2].description, QStringLiteral("Old adapter"));
}

// Connection Details: choosing a device gives it its COM number and selects that entry.
TEST(ConnectDlgDevices, ChoosingADeviceSelectsItsComNumber)
{
    SysfsFixture f;
    f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    FakeLibrary lib;
    lib.lineDevices = {"Modem A", "Modem B"};
    CConnectDlg dlg;
    // The two line devices given here come first in the choices. The selection checks below put
    // COMn at index 2 + 1 + n.
    dlg.buildChoices(lib);
    dlg.serialPorts = f.ports();
    dlg.refreshDevices();
    // COM1 is set after refreshDevices, so chooseDevice must see the updated map; the adapter then
    // gets COM2.
    dlg.portMap.set(1, {QStringLiteral("/dev/ttyACM0"), {}});
    ASSERT_EQ(dlg.devices.size(), 1);
    // The devices part stays hidden until a serial link is chosen.
    EXPECT_FALSE(dlg.visibility().devices);

    QString message;
    ASSERT_TRUE(dlg.chooseDevice(dlg.devices[0].path, message)) << message.toStdString();
    EXPECT_EQ(dlg.linkKind(), LinkKind::Serial);
    EXPECT_EQ(dlg.comPort(), 2);
    EXPECT_EQ(dlg.selection, 2 + 1 + 2);
    EXPECT_TRUE(dlg.visibility().devices);
    EXPECT_EQ(dlg.comPortText(), QStringLiteral("COM2 = ") + dlg.devices[0].byId);
    EXPECT_EQ(dlg.deviceIndex(), 0);

    // COM1 maps /dev/ttyACM0, which is not among the listed devices, so no device row is selected.
    // comPortDevice still returns the mapped path.
    dlg.select(2 + 1 + 1); // COM1: a device that is not present
    EXPECT_EQ(dlg.deviceIndex(), -1);
    EXPECT_EQ(dlg.comPortDevice(), QStringLiteral("/dev/ttyACM0"));

    // Surrounding spaces are trimmed. The pty takes COM3 because COM1 and COM2 are both mapped.
    ASSERT_TRUE(dlg.chooseDevice(QStringLiteral(" /dev/pts/7 "), message));
    EXPECT_EQ(dlg.comPort(), 3);
    for (const char* bad : {"", "ttyUSB0"}) {
        // An empty text and a relative name are both refused, and each must leave a message for
        // the user.
        EXPECT_FALSE(dlg.chooseDevice(QLatin1String(bad), message));
        EXPECT_FALSE(message.isEmpty());
    }
}

TEST(ProtoDlgRs485, NotesAndChecks)
{
    CProtoDlg proto;
    // With no device set, the note is the general one.
    EXPECT_EQ(proto.rs485Note(), QStringLiteral("RS-485 settings apply to serial ports only."));
    proto.rs485Device = QStringLiteral("/dev/ttyUSB0");
    proto.rs485 = CProtoDlg::Rs485::Unsupported;
    EXPECT_TRUE(
        proto.rs485Note().startsWith(QStringLiteral("The driver of /dev/ttyUSB0 has no RS-485 mode")));
    proto.rs485BeforeMs = 300; // not checked: not editable
    QString message;
    // While the driver has no RS-485 mode, the out-of-range 300 passes validation.
    EXPECT_TRUE(proto.validate(message));
    proto.rs485 = CProtoDlg::Rs485::Supported;
    EXPECT_TRUE(proto.rs485Note().isEmpty());
    CProtoDlg::Field field = CProtoDlg::Field::None;
    // Once RS-485 is supported, the same 300 fails. The field pointer reports which control holds
    // the bad value.
    EXPECT_FALSE(proto.validate(message, &field));
    EXPECT_EQ(field, CProtoDlg::Field::Rs485Before);
    EXPECT_EQ(message, QStringLiteral("Enter an integer between 0 and 255."));
    proto.rs485BeforeMs = 5;
    // With the before value now valid, the bad after value is the one reported.
    proto.rs485AfterMs = -1;
    EXPECT_FALSE(proto.validate(message, &field));
    EXPECT_EQ(field, CProtoDlg::Field::Rs485After);
}

// Setup > Serial Ports without its window.
TEST(SerialPortsDlg, EditsTheMapAndTheModems)
{
    SysfsFixture f;
    f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    CPortMap start;
    start.set(2, {QStringLiteral("/dev/serial/by-id/usb-Gone-if00-port0"), QStringLiteral("Old adapter")});
    CSerialPortsDlg dlg;
    dlg.open(start, f.ports());

    QString message;
    const int port = dlg.addDevice(dlg.devices[0].path, message);
    // The adapter takes COM1, the lowest number free, since the starting map uses only COM2.
    EXPECT_EQ(port, 1);
    QList<CSerialPortsDlg::Row> rows = dlg.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].port, 1);
    EXPECT_EQ(rows[0].device, dlg.devices[0].byId);
    EXPECT_TRUE(rows[0].present);
    EXPECT_EQ(rows[0].description, dlg.devices[0].description());
    // The second row, for COM2, is the mapped adapter that is absent, with its stored description.
    EXPECT_FALSE(rows[1].present);
    EXPECT_EQ(rows[1].description, QStringLiteral("Old adapter"));

    // Moving an entry onto a number that is taken fails, and the message names the device holding
    // it.
    EXPECT_FALSE(dlg.renumber(1, 2, message));
    EXPECT_EQ(message, QStringLiteral("COM2 is taken by /dev/serial/by-id/usb-Gone-if00-port0."));
    // 33 is refused as a number, while 12 is accepted.
    EXPECT_FALSE(dlg.renumber(1, 33, message));
    EXPECT_TRUE(dlg.renumber(1, 12, message));
    EXPECT_EQ(dlg.map.path(12), dlg.devices[0].byId);
    EXPECT_FALSE(dlg.map.hasEntry(1));
    // The plain path is refused because COM12 already holds the same device under its by-id name.
    EXPECT_FALSE(dlg.setDevice(2, dlg.devices[0].path, message));
    EXPECT_EQ(message, QStringLiteral("COM12 already opens %1.").arg(dlg.devices[0].path));
    // A relative name is refused, while an absolute path that no listing shows is accepted.
    EXPECT_FALSE(dlg.setDevice(2, QStringLiteral("ttyUSB3"), message));
    EXPECT_TRUE(dlg.setDevice(2, QStringLiteral("/dev/ttyRPMSG0"), message));
    EXPECT_EQ(dlg.map.path(2), QStringLiteral("/dev/ttyRPMSG0"));
    dlg.removePort(12);
    EXPECT_EQ(dlg.rows().size(), 1);

    // An empty name gets the default "Modem on" name.
    EXPECT_TRUE(dlg.addModem(QString(), QStringLiteral("/dev/ttyACM0"), message));
    // A 70-character name is cut to 63 characters; a relative device is refused and adds no modem.
    EXPECT_TRUE(dlg.addModem(QString(70, QLatin1Char('m')), QStringLiteral("/dev/ttyACM1"), message));
    EXPECT_FALSE(dlg.addModem(QStringLiteral("x"), QStringLiteral("relative"), message));
    ASSERT_EQ(dlg.map.modems.size(), 2);
    EXPECT_EQ(dlg.map.modems[0].name, QStringLiteral("Modem on /dev/ttyACM0"));
    EXPECT_EQ(dlg.map.modems[1].name.size(), 63); // the library's names are 64 bytes with the NUL
    // Removing modem 0 shifts the next one down into index 0.
    dlg.removeModem(0);
    EXPECT_EQ(dlg.map.modems[0].device, QStringLiteral("/dev/ttyACM1"));
}
