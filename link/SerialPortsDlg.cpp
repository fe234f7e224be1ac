/*
 * Holds the editable copy of the port map and the list of present devices behind the Serial Ports
 * dialog. Each edit checks its input, writes to map or map.modems, and reports a failure through
 * its message out-parameter. open must come first, because it sets the lister that refreshDevices
 * uses. For a listed device, rows takes presence and description from the live list; for any other
 * device, it uses a file check and the description stored in the map.
 */
#include "link/SerialPortsDlg.h"

#include <QFileInfo>

namespace {

// Only addModem checks this limit. setModem replaces entries and never adds any.
constexpr int kMaxModems = 32;

} // namespace

void CSerialPortsDlg::open(const CPortMap& portMap, const CSerialPorts& lister)
{
    map = portMap;
    m_lister = lister;
    refreshDevices();
}

QList<CSerialPortsDlg::Row> CSerialPortsDlg::rows() const
{
    QList<Row> out;
    for (const auto& [port, entry] : map.entries()) {
        Row row;
        row.port = port;
        row.device = entry.device;
        // find matches the device's own name, its by-id name or its resolved path, so an entry
        // stored under a stable name still counts as present.
        if (const CSerialDevice* listed = CSerialPorts::find(devices, entry.device)) {
            row.present = true;
            row.description = listed->description();
        } else {
            // A path that is not listed, such as a pty, counts as present if the file exists, and
            // it keeps the description stored in the map.
            row.present = QFileInfo::exists(entry.device);
            row.description = entry.description;
        }
        out.append(row);
    }
    return out;
}

bool CSerialPortsDlg::checkPath(const QString& path, QString& message)
{
    if (path.trimmed().isEmpty()) {
        message = QStringLiteral("Enter the path of a serial device, such as /dev/ttyUSB0.");
        return false;
    }
    // The check works on the trimmed text, so " /dev/ttyS0 " passes. Callers trim the path before
    // they store it.
    if (!path.trimmed().startsWith(QLatin1Char('/'))) {
        message = QStringLiteral("%1 is no device path: a path starts with /, such as /dev/ttyUSB0.")
                      .arg(path.trimmed());
        return false;
    }
    return true;
}

int CSerialPortsDlg::addDevice(const QString& path, QString& message)
{
    if (!checkPath(path, message))
        return 0;
    const int port = map.assignPath(path.trimmed(), devices);
    if (port == 0)
        message = QStringLiteral("All %1 COM numbers are taken: remove one first.").arg(CPortMap::kPorts);
    return port;
}

bool CSerialPortsDlg::setDevice(int port, const QString& path, QString& message)
{
    if (!checkPath(path, message))
        return false;
    const QString device = path.trimmed();
    // The device by any of its names: a listed one is known by its stable name too.
    const CSerialDevice* listed = CSerialPorts::find(devices, device);
    // Finds any other COM number that already opens this device. For a listed device, all of its
    // names are checked.
    const int other = listed ? map.portOf(*listed) : map.portOfPath(device);
    if (other != 0 && other != port && map.hasEntry(other)) {
        message = QStringLiteral("COM%1 already opens %2.").arg(other).arg(device);
        return false;
    }
    // Only a listed device gets a description stored. A typed path is stored without one.
    map.set(port, CPortMap::Entry{device, listed ? listed->description() : QString()});
    return true;
}

bool CSerialPortsDlg::renumber(int from, int to, QString& message)
{
    // The -1 that the dialog passes for text that is not a number fails here.
    if (to < 1 || to > CPortMap::kPorts) {
        message = QStringLiteral("Enter an integer between 1 and %1.").arg(CPortMap::kPorts);
        return false;
    }
    if (to == from)
        return true;
    if (map.hasEntry(to)) {
        message = QStringLiteral("COM%1 is taken by %2.").arg(to).arg(map.path(to));
        return false;
    }
    const auto it = map.entries().find(from);
    if (it == map.entries().end())
        return false;
    // The entry is copied before remove, because the iterator points into the map that remove
    // changes.
    const CPortMap::Entry entry = it->second;
    map.remove(from);
    map.set(to, entry);
    return true;
}

bool CSerialPortsDlg::addModem(const QString& name, const QString& path, QString& message)
{
    if (map.modems.size() >= kMaxModems) {
        message = QStringLiteral("At most %1 modems.").arg(kMaxModems);
        return false;
    }
    // The modem is appended empty and then filled by setModem. If setModem fails, the entry is
    // removed again, so the list stays unchanged.
    map.modems.append(CPortMap::Modem{});
    if (!setModem(int(map.modems.size()) - 1, name, path, message)) {
        map.modems.removeLast();
        return false;
    }
    return true;
}

bool CSerialPortsDlg::setModem(int index, const QString& name, const QString& path, QString& message)
{
    if (index < 0 || index >= map.modems.size() || !checkPath(path, message))
        return false;
    const QString device = path.trimmed();
    // An empty name gets a default, and longer names are cut to 63 characters.
    map.modems[index] = CPortMap::Modem{name.trimmed().isEmpty() ? QStringLiteral("Modem on %1").arg(device)
                                                                 : name.trimmed().left(63),
                                        device};
    return true;
}

void CSerialPortsDlg::removeModem(int index)
{
    if (index >= 0 && index < map.modems.size())
        map.modems.removeAt(index);
}
