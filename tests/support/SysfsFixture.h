// A sysfs-style fixture folder: sys/ and dev/ of the shape Linux gives them, for the serial device
// listing. Built by the test case by case; removed with the object.
//
//     SysfsFixture f;
//     f.usbSerial("ttyUSB0", "1-1", "ftdi_sio", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
//     f.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
//     f.ports().list();
#pragma once

#include "link/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>

class SysfsFixture
{
public:
    // The USB device's attributes; an empty one is a file that is not there.
    struct Usb
    {
        const char* vendor;
        const char* product;
        const char* manufacturer;
        const char* productName;
        const char* serial;
    };

    QString sys() const { return m_dir.path() + QStringLiteral("/sys"); }
    QString dev() const { return m_dir.path() + QStringLiteral("/dev"); }
    CSerialPorts ports() const { return CSerialPorts(sys(), dev()); }

    // A USB serial converter (usb-serial bus): device 1-1, interface 1-1:1.0, port ttyUSB0.
    void usbSerial(const char* name, const char* usbDevice, const char* driver, const Usb& usb,
                   const char* interfaceNumber = "00")
    {
        const QString device = usbDeviceDir(usbDevice, usb);
        const QString iface = device + QStringLiteral("/%1:1.%2")
                                           .arg(QLatin1String(usbDevice))
                                           .arg(QString::fromLatin1(interfaceNumber).toInt());
        write(iface + QStringLiteral("/bInterfaceNumber"), interfaceNumber);
        const QString port = iface + QLatin1Char('/') + QLatin1String(name);
        link(sys() + QStringLiteral("/bus/usb-serial/drivers/") + QLatin1String(driver),
             port + QStringLiteral("/driver"));
        tty(name, port);
    }
    // A CDC ACM device: the interface itself is the port.
    void usbAcm(const char* name, const char* usbDevice, const Usb& usb)
    {
        const QString iface =
            usbDeviceDir(usbDevice, usb) + QStringLiteral("/%1:1.0").arg(QLatin1String(usbDevice));
        write(iface + QStringLiteral("/bInterfaceNumber"), "00");
        link(sys() + QStringLiteral("/bus/usb/drivers/cdc_acm"), iface + QStringLiteral("/driver"));
        tty(name, iface);
    }
    // A port of the 8250 driver; `type` "0" when no UART answered.
    void platformSerial(const char* name, const char* type)
    {
        const QString port = sys() + QStringLiteral("/devices/platform/serial8250");
        link(sys() + QStringLiteral("/bus/platform/drivers/serial8250"), port + QStringLiteral("/driver"));
        tty(name, port);
        write(ttyDir(name, port) + QStringLiteral("/type"), type);
    }
    // A virtual console or the like: no device behind it.
    void virtualTty(const char* name) { tty(name, QString()); }
    // /dev/serial/by-id/LINK → ../../TARGET (a name under dev/), or an absolute path.
    void byId(const char* linkName, const char* target)
    {
        const QString to =
            target[0] == '/' ? QString::fromLatin1(target) : dev() + QLatin1Char('/') + QLatin1String(target);
        link(to, dev() + QStringLiteral("/serial/by-id/") + QLatin1String(linkName));
    }

private:
    QString usbDeviceDir(const char* usbDevice, const Usb& usb)
    {
        const QString dir =
            sys() + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + QLatin1String(usbDevice);
        const std::pair<const char*, const char*> attributes[] = {{"idVendor", usb.vendor},
                                                                  {"idProduct", usb.product},
                                                                  {"manufacturer", usb.manufacturer},
                                                                  {"product", usb.productName},
                                                                  {"serial", usb.serial}};
        for (const auto& [file, value] : attributes) {
            if (value && *value)
                write(dir + QLatin1Char('/') + QLatin1String(file), value);
        }
        return dir;
    }
    static QString ttyDir(const char* name, const QString& port)
    {
        return port + QStringLiteral("/tty/") + QLatin1String(name);
    }
    // The tty's folder under its port (or under devices/virtual), its `device` link, and class/tty/NAME.
    void tty(const char* name, const QString& port)
    {
        const QString dir = port.isEmpty()
                                ? sys() + QStringLiteral("/devices/virtual/tty/") + QLatin1String(name)
                                : ttyDir(name, port);
        QDir().mkpath(dir);
        write(dir + QStringLiteral("/dev"), "188:0");
        if (!port.isEmpty())
            link(port, dir + QStringLiteral("/device"));
        link(dir, sys() + QStringLiteral("/class/tty/") + QLatin1String(name));
    }
    static void write(const QString& path, const char* text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(text) + '\n');
    }
    static void link(const QString& target, const QString& linkPath)
    {
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        std::error_code ec;
        std::filesystem::create_symlink(target.toStdString(), linkPath.toStdString(), ec);
    }

    QTemporaryDir m_dir;
};
