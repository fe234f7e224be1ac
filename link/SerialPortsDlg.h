#pragma once

#include "link/DialogModel.h"
#include "link/PortMap.h"
#include "link/SerialPorts.h"

#include <QList>
#include <QString>

// Setup > Serial Ports without its window: the port map (COM number, device, description, present or
// not) and the modem list, edited on a copy that OK hands back.
class CSerialPortsDlg : public CDialogModel
{
public:
    struct Row
    {
        int port = 0;
        QString device;
        QString description;
        bool present = false;
    };

    // Takes the map and reads the devices present.
    void open(const CPortMap& map, const CSerialPorts& lister);
    void refreshDevices() { devices = m_lister.list(); }

    // Every mapped COM number in order, with what is known of its device.
    QList<Row> rows() const;
    // A listed device or a typed path gets a COM number (the one it has, else the lowest free).
    // Returns the number, or 0 with the message.
    int addDevice(const QString& path, QString& message);
    // Another device for COM `port`.
    bool setDevice(int port, const QString& path, QString& message);
    // The entry of COM `from` moves to COM `to`, which must be free of an entry.
    bool renumber(int from, int to, QString& message);
    void removePort(int port) { map.remove(port); }

    // Modems: the name shown in Connection Details, and the device.
    bool addModem(const QString& name, const QString& path, QString& message);
    bool setModem(int index, const QString& name, const QString& path, QString& message);
    void removeModem(int index);

    CPortMap map;
    QList<CSerialDevice> devices;

private:
    static bool checkPath(const QString& path, QString& message);
    CSerialPorts m_lister;
};
