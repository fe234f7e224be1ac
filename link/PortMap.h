#pragma once

#include "link/SerialPorts.h"

#include <QList>
#include <QString>

#include <map>

class CModbusLibrary;
class QSettings;

// The serial devices of the profile store: which device each COM number (1-32) opens, and the modem
// list. Files name COM numbers only; this map turns them into Linux devices, so that a file keeps its
// bytes and opens on another machine once its COM number is mapped there. Without an entry COM n is
// /dev/ttyS<n-1>. Kept as `Ports/COM3=/dev/serial/by-id/…` (with `Ports/COM3Description=` what the
// device was when it was chosen) and `Modems/1=/dev/ttyACM0`, `Modems/1Name=…`.
class CPortMap
{
public:
    static constexpr int kPorts = 32;

    struct Entry
    {
        QString device;
        QString description; // what the system said of the device when it was mapped
        bool operator==(const Entry&) const = default;
    };
    struct Modem
    {
        QString name;
        QString device;
        bool operator==(const Modem&) const = default;
    };
    // A line of the list that the Connection Details dialog, Setup > Serial Ports and `quorvel64 ports`
    // show: a device that is present, or a mapped one that is not.
    struct Line
    {
        int port = 0; // its COM number, 0 when it has none
        CSerialDevice device;
        bool present = false;
        QString description;
    };

    static QString defaultPath(int port) { return QStringLiteral("/dev/ttyS%1").arg(port - 1); }

    void load(QSettings& profile);
    // Writes both groups; keys of the two groups that are not the map's own are left alone.
    void save(QSettings& profile) const;
    // Hands every COM number's device and the modem list to the library.
    void apply(CModbusLibrary& library) const;

    // The device COM `port` opens.
    QString path(int port) const;
    bool hasEntry(int port) const { return m_entries.count(port) != 0; }
    const std::map<int, Entry>& entries() const { return m_entries; }
    void set(int port, const Entry& entry);
    void remove(int port);

    // The COM number that opens `device` (by an entry naming it or its stable name, else the default
    // /dev/ttyS<n-1> of a number without entry); 0 when none does.
    int portOf(const CSerialDevice& device) const;
    int portOfPath(const QString& path) const;
    // The lowest COM number without an entry whose default /dev/ttyS<n-1> is not a present device;
    // 0 when all 32 are taken.
    int lowestFree(const QList<CSerialDevice>& present) const;
    // Gives a device its COM number: the one it has, else the lowest free, which is then mapped to
    // its stable name. An entry that names the device by its plain name takes the stable one. Returns
    // the number, or 0 when all 32 are taken.
    int assign(const CSerialDevice& device, const QList<CSerialDevice>& present);
    // The same for a typed path (a pty, /dev/ttyRPMSG0): the listed device it names, or the path as it is.
    int assignPath(const QString& path, const QList<CSerialDevice>& present);

    // "COM3 = /dev/serial/by-id/usb-FTDI…".
    QString describe(int port) const;
    // The present devices with their COM numbers, then the mapped devices that are not present.
    QList<Line> lines(const QList<CSerialDevice>& present) const;

    QList<Modem> modems;

    bool operator==(const CPortMap&) const = default;

private:
    std::map<int, Entry> m_entries;
};
