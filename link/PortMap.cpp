/*
 * Reads and writes the COM-number map and modem list in the profile, hands them to the library,
 * and answers which COM number a serial device has or should get. Entries exist only for numbers
 * with a non-empty device. A number without an entry falls back to /dev/ttyS<n-1>, both in path
 * and in portOf. assign and assignPath add entries, and lines merges the map with the devices
 * currently listed.
 */
#include "link/PortMap.h"

#include "link/ModbusLibrary.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr int kMaxModems = 32;

QString portKey(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

QString descriptionKey(int port)
{
    return QStringLiteral("COM%1Description").arg(port);
}

} // namespace

void CPortMap::load(QSettings& profile)
{
    // Clears first, so numbers missing from the profile lose their entries instead of keeping old
    // ones.
    m_entries.clear();
    profile.beginGroup(QStringLiteral("Ports"));
    for (int port = 1; port <= kPorts; ++port) {
        const QString device = profile.value(portKey(port)).toString();
        if (!device.isEmpty())
            m_entries[port] = Entry{device, profile.value(descriptionKey(port)).toString()};
    }
    profile.endGroup();
    modems.clear();
    profile.beginGroup(QStringLiteral("Modems"));
    for (int line = 1; line <= kMaxModems; ++line) {
        const QString device = profile.value(QString::number(line)).toString();
        if (device.isEmpty())
            continue;
        QString name = profile.value(QStringLiteral("%1Name").arg(line)).toString();
        if (name.isEmpty())
            name = QStringLiteral("Modem on %1").arg(device);
        modems.append(Modem{name, device});
    }
    profile.endGroup();
}

void CPortMap::save(QSettings& profile) const
{
    profile.beginGroup(QStringLiteral("Ports"));
    for (int port = 1; port <= kPorts; ++port) {
        const auto it = m_entries.find(port);
        if (it == m_entries.end()) {
            // An unmapped number has its keys removed, so a later load does not bring back an old
            // device.
            profile.remove(portKey(port));
            profile.remove(descriptionKey(port));
            continue;
        }
        profile.setValue(portKey(port), it->second.device);
        if (it->second.description.isEmpty())
            profile.remove(descriptionKey(port));
        else
            profile.setValue(descriptionKey(port), it->second.description);
    }
    profile.endGroup();
    profile.beginGroup(QStringLiteral("Modems"));
    for (int line = 1; line <= kMaxModems; ++line) {
        const QString key = QString::number(line);
        if (line <= modems.size()) {
            profile.setValue(key, modems[line - 1].device);
            profile.setValue(key + QStringLiteral("Name"), modems[line - 1].name);
        } else {
            profile.remove(key);
            profile.remove(key + QStringLiteral("Name"));
        }
    }
    profile.endGroup();
}

void CPortMap::apply(CModbusLibrary& library) const
{
    for (int port = 1; port <= kPorts; ++port) {
        const auto it = m_entries.find(port);
        // An empty path gives the number back its default device.
        library.setComPortPath(port,
                               it == m_entries.end() ? "" : it->second.device.toLocal8Bit().constData());
    }
    // Library lines are indexed from 0 while profile lines count from 1; indexes past the list get
    // an empty name and device.
    for (int index = 0; index < kMaxModems; ++index) {
        if (index < modems.size())
            library.setLineDevice(index, modems[index].name.toLocal8Bit().constData(),
                                  modems[index].device.toLocal8Bit().constData());
        else
            library.setLineDevice(index, "", "");
    }
}

QString CPortMap::path(int port) const
{
    const auto it = m_entries.find(port);
    return it != m_entries.end() ? it->second.device : defaultPath(port);
}

void CPortMap::set(int port, const Entry& entry)
{
    // Numbers outside 1-32 are ignored; an empty device removes the entry instead of storing one.
    if (port < 1 || port > kPorts)
        return;
    if (entry.device.isEmpty())
        m_entries.erase(port);
    else
        m_entries[port] = entry;
}

void CPortMap::remove(int port)
{
    m_entries.erase(port);
}

int CPortMap::portOf(const CSerialDevice& device) const
{
    // Entries are searched first, so a device mapped to COM5 is found there even if it is another
    // number's default. Only then do unmapped numbers match by default path: /dev/ttyS2 gives COM3
    // when COM3 has no entry.
    for (const auto& [port, entry] : m_entries) {
        if (device.isNamedBy(entry.device))
            return port;
    }
    for (int port = 1; port <= kPorts; ++port) {
        if (!hasEntry(port) && device.path == defaultPath(port))
            return port;
    }
    return 0;
}

int CPortMap::portOfPath(const QString& path) const
{
    CSerialDevice device;
    device.path = path;
    return portOf(device);
}

int CPortMap::lowestFree(const QList<CSerialDevice>& present) const
{
    for (int port = 1; port <= kPorts; ++port) {
        // A number is free when it is unmapped and its default device is not present, so a present
        // /dev/ttyS0 keeps COM1.
        if (hasEntry(port))
            continue;
        if (!CSerialPorts::find(present, defaultPath(port)))
            return port;
    }
    return 0;
}

int CPortMap::assign(const CSerialDevice& device, const QList<CSerialDevice>& present)
{
    int port = portOf(device);
    if (port != 0) {
        // Known by its plain name: the stable one serves better from now on.
        const auto it = m_entries.find(port);
        // The entry is rewritten only when the device has a non-empty stable name that differs
        // from the mapped one.
        if (it != m_entries.end() && !device.byId.isEmpty() && it->second.device != device.byId)
            it->second = Entry{device.byId, device.description()};
        return port;
    }
    port = lowestFree(present);
    // When every number is taken, 0 is returned and the map is unchanged.
    if (port != 0)
        m_entries[port] = Entry{device.preferredPath(), device.description()};
    return port;
}

int CPortMap::assignPath(const QString& path, const QList<CSerialDevice>& present)
{
    // A path the listing knows goes through assign; any other path is mapped exactly as typed,
    // with no description.
    if (const CSerialDevice* listed = CSerialPorts::find(present, path))
        return assign(*listed, present);
    CSerialDevice typed;
    typed.path = path;
    const int port = portOf(typed);
    if (port != 0)
        return port;
    const int free = lowestFree(present);
    if (free != 0)
        m_entries[free] = Entry{path, QString()};
    return free;
}

QString CPortMap::describe(int port) const
{
    return QStringLiteral("COM%1 = %2").arg(port).arg(path(port));
}

QList<CPortMap::Line> CPortMap::lines(const QList<CSerialDevice>& present) const
{
    QList<Line> out;
    for (const CSerialDevice& d : present)
        out.append(Line{portOf(d), d, true, d.description()});
    for (const auto& [port, entry] : m_entries) {
        // Mapped devices already in the listing are skipped, so none appears twice.
        if (CSerialPorts::find(present, entry.device))
            continue;
        Line line;
        line.port = port;
        line.device.path = entry.device;
        line.present = QFileInfo::exists(entry.device); // a device no listing knows (a pty)
        line.description = entry.description;
        out.append(line);
    }
    return out;
}
