#pragma once

#include <QList>
#include <QString>

// A serial device that is present, as the system describes it.
struct CSerialDevice
{
    QString name;            // "ttyUSB0" (for a device known only by a stable name: its file name)
    QString path;            // "/dev/ttyUSB0"
    QString byId;            // "/dev/serial/by-id/usb-FTDI_…-if00-port0", empty when there is none
    QString driver;          // "ftdi_sio", "cdc_acm", "serial8250", …; empty when unknown
    QString vendorId;        // USB ids, four hex digits: "0403"
    QString productId;       // "6001"
    QString manufacturer;    // USB strings: "FTDI"
    QString product;         // "FT232R USB UART"
    QString serialNumber;    // "A10K3XJD"
    QString interfaceNumber; // "00" on a USB adapter with several ports

    // The name to keep in the port map: the stable by-id name where there is one (it survives plugging
    // into another USB socket), else the device itself.
    QString preferredPath() const { return byId.isEmpty() ? path : byId; }
    // "FTDI FT232R USB UART (0403:6001, serial A10K3XJD, driver ftdi_sio)".
    QString description() const;
    // True when `somePath` names this device, by its own name or its stable one.
    bool isNamedBy(const QString& somePath) const;
};

// The serial devices that are present, read from sysfs and /dev: every tty with a driver behind it
// (ttyUSB*, ttyACM*, ttyS* whose UART exists, and the like) with what sysfs knows of it, and every
// stable name under /dev/serial/by-id, also one that points at a device sysfs does not list (a pty).
// Nothing is opened. The two roots are folders of the same shape elsewhere for tests.
class CSerialPorts
{
public:
    explicit CSerialPorts(QString sysRoot = QStringLiteral("/sys"), QString devRoot = QStringLiteral("/dev"));

    // Sorted by kind and number: ttyACM0, ttyACM1, ttyS0, ttyUSB0, ttyUSB10, …
    QList<CSerialDevice> list() const;

    // The listed device that a path names (its own or its stable name, symbolic links followed).
    static const CSerialDevice* find(const QList<CSerialDevice>& devices, const QString& path);

private:
    QString m_sys;
    QString m_dev;
};
