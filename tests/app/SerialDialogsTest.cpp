// The serial device parts of the windows: Connection Details, Protocol Selections and Setup > Serial Ports
// as widgets over their models, on a sysfs-style fixture folder.
#include "link/ConnectDialog.h"
#include "link/ProtoDialog.h"
#include "link/SerialPortsDialog.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"
#include "support/SysfsFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Adds one USB serial adapter to the fixture, ttyUSB0 on USB path 1-1 with driver ftdi_sio, vendor
// 0403, product 6001, maker, product name and serial A1, plus a by-id link to it. Each test below
// finds it as the model's devices[0].
void adapter(SysfsFixture& f)
{
    f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
}

} // namespace

TEST(SerialDialogs, ConnectionDetailsListsDevicesAndShowsTheComNumberOfTheChosenOne)
{
    SysfsFixture f;
    adapter(f);
    FakeLibrary lib;
    CConnectDlg model;
    // The fixture's ports are assigned before refreshDevices, so the device list is built from the
    // adapter added above.
    model.buildChoices(lib);
    model.serialPorts = f.ports();
    model.refreshDevices();
    model.select(1 + 1); // COM1
    ScriptedPrompter prompter;
    // The dialog reads the model when it is built, so the model is filled and a port selected
    // first.
    CConnectDialog dialog(model, nullptr, prompter);
    auto* devices = dialog.findChild<QComboBox*>(QStringLiteral("devices"));
    auto* comPort = dialog.findChild<QLabel*>(QStringLiteral("comPort"));
    ASSERT_TRUE(devices && comPort);
    // Two entries, with the adapter at index 1. Its text is the device name followed by maker and
    // product, vendor:product ids, serial and driver, all taken from the fixture.
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->itemText(1),
              QStringLiteral("ttyUSB0 \u2014 FTDI FT232R USB UART (0403:6001, serial A1, driver "
                             "ftdi_sio)"));
    // The selected port is shown with the device it maps to. The fixture has no /dev/ttyS0, so the
    // label adds "(not present)".
    EXPECT_EQ(comPort->text(), QStringLiteral("COM1 = /dev/ttyS0  (not present)"));

    // With COM1 mapped to another device in the model, choosing the adapter is expected to give it
    // COM2. The label and the combo entry then both show COM2.
    model.portMap.set(1, {QStringLiteral("/dev/ttyACM0"), {}});
    devices->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // signal is raised by hand to run the dialog's handler.
    Q_EMIT devices->activated(1);
    EXPECT_EQ(model.comPort(), 2);
    EXPECT_EQ(comPort->text(), QStringLiteral("COM2 = ") + model.devices[0].byId);
    EXPECT_TRUE(devices->itemText(devices->currentIndex()).startsWith(QStringLiteral("COM2: ttyUSB0")));
}

// When RS-485 is unsupported, the dialog shows only the model's note and has no rs485Before field.
// When it is supported, the dialog shows the field and the check box.
TEST(SerialDialogs, ProtocolSelectionsShowRs485OrSayWhyNot)
{
    CProtoDlg unsupported;
    unsupported.rs485 = CProtoDlg::Rs485::Unsupported;
    unsupported.rs485Device = QStringLiteral("/dev/ttyUSB0");
    ScriptedPrompter prompter;
    CProtoDialog plain(unsupported, prompter);
    auto* note = plain.findChild<QLabel*>(QStringLiteral("rs485Note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), unsupported.rs485Note());
    EXPECT_EQ(plain.findChild<QLineEdit*>(QStringLiteral("rs485Before")), nullptr);

    CProtoDlg supported;
    supported.rs485 = CProtoDlg::Rs485::Supported;
    supported.rs485Device = QStringLiteral("/dev/ttyS0");
    CProtoDialog rs485(supported, prompter);
    auto* before = rs485.findChild<QLineEdit*>(QStringLiteral("rs485Before"));
    ASSERT_NE(before, nullptr);
    const QList<QCheckBox*> boxes = rs485.findChildren<QCheckBox*>();
    QCheckBox* mode = nullptr;
    // The check box is found by its label. If several match, the last one in findChildren order
    // wins.
    for (QCheckBox* b : boxes)
        mode = b->text().startsWith(QStringLiteral("RTS on while sending")) ? b : mode;
    ASSERT_NE(mode, nullptr);
    mode->setChecked(true);
    before->setText(QStringLiteral("12"));
    // accept writes the widgets back into the model: the checked box gives rs485Enabled 1 and the
    // text "12" gives rs485BeforeMs 12.
    rs485.accept();
    EXPECT_EQ(supported.rs485Enabled, 1);
    EXPECT_EQ(supported.rs485BeforeMs, 12);
}

TEST(SerialDialogs, SerialPortsShowsAndEditsTheMap)
{
    SysfsFixture f;
    adapter(f);
    CPortMap map;
    // COM5 points at a by-id path the fixture lacks, so its row is expected to report "no" in the
    // presence column.
    map.set(5, {QStringLiteral("/dev/serial/by-id/usb-Gone-if00-port0"), QStringLiteral("Old adapter")});
    map.modems << CPortMap::Modem{QStringLiteral("Office modem"), QStringLiteral("/dev/ttyACM0")};
    CSerialPortsDlg model;
    model.open(map, f.ports());
    QString message;
    // addDevice returns the COM number given to the fixture's device, here 1, which becomes row 0
    // shown as COM1.
    ASSERT_EQ(model.addDevice(model.devices[0].path, message), 1);
    ScriptedPrompter prompter;
    CSerialPortsDialog dialog(model, prompter);
    auto* ports = dialog.findChild<QTableWidget*>(QStringLiteral("ports"));
    auto* modems = dialog.findChild<QTableWidget*>(QStringLiteral("modems"));
    ASSERT_TRUE(ports && modems);
    ASSERT_EQ(ports->rowCount(), 2);
    EXPECT_EQ(ports->item(0, 0)->text(), QStringLiteral("COM1"));
    EXPECT_EQ(ports->item(0, 1)->text(), model.devices[0].byId);
    EXPECT_EQ(ports->item(0, 3)->text(), QStringLiteral("yes"));
    EXPECT_EQ(ports->item(1, 2)->text(), QStringLiteral("Old adapter"));
    EXPECT_EQ(ports->item(1, 3)->text(), QStringLiteral("no"));
    EXPECT_EQ(modems->item(0, 0)->text(), QStringLiteral("Office modem"));

    // Editing a cell changes model.map at once, with no accept. Renaming COM5 to COM7 moves the
    // entry rather than adding one.
    ports->item(1, 0)->setText(QStringLiteral("COM7")); // renumbered by editing the cell
    EXPECT_TRUE(model.map.hasEntry(7));
    EXPECT_FALSE(model.map.hasEntry(5));
    modems->item(0, 1)->setText(QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(model.map.modems[0].device, QStringLiteral("/dev/ttyACM1"));
}
