#include "link/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

// One attribute of sysfs: a line of text (bounded, the files are small).
QString attribute(const QString& folder, const char* name)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

// "ttyUSB10" → ("ttyUSB", 10): names sort by kind, then by number.
std::pair<QString, int> sortKey(const QString& name)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch m = digits.match(name);
    if (!m.hasMatch())
        return {name, -1};
    return {name.left(m.capturedStart(1)), m.captured(1).toInt()};
}

// What sysfs knows of the tty `entry` (a folder of class/tty); false when no device is behind it.
bool describe(const QString& entry, CSerialDevice& out)
{
    const QFileInfo device(entry + QStringLiteral("/device"));
    if (!device.exists())
        return false; // virtual consoles, ptmx, console: no device
    // The serial core keeps a tty for every possible 8250 port; "type" 0 means no UART answered.
    const QString type = attribute(entry, "type");
    if (!type.isEmpty() && type == QLatin1String("0"))
        return false;
    const QString deviceDir = device.canonicalFilePath();
    out.driver =
        QFileInfo(deviceDir + QStringLiteral("/driver")).symLinkTarget().section(QLatin1Char('/'), -1);
    // Up from the port to the USB device (the interface, then the device that has the ids).
    QDir dir(deviceDir);
    for (int level = 0; level < 5; ++level) {
        const QString here = dir.absolutePath();
        if (out.interfaceNumber.isEmpty())
            out.interfaceNumber = attribute(here, "bInterfaceNumber");
        if (QFileInfo::exists(here + QStringLiteral("/idVendor"))) {
            out.vendorId = attribute(here, "idVendor");
            out.productId = attribute(here, "idProduct");
            out.manufacturer = attribute(here, "manufacturer");
            out.product = attribute(here, "product");
            out.serialNumber = attribute(here, "serial");
            break;
        }
        if (!dir.cdUp())
            break;
    }
    return true;
}

} // namespace

QString CSerialDevice::description() const
{
    QStringList words;
    if (!manufacturer.isEmpty() && !product.startsWith(manufacturer))
        words << manufacturer;
    if (!product.isEmpty())
        words << product;
    QString text = words.join(QLatin1Char(' '));
    QStringList details;
    if (!vendorId.isEmpty())
        details << QStringLiteral("%1:%2").arg(vendorId, productId);
    if (!serialNumber.isEmpty())
        details << QStringLiteral("serial %1").arg(serialNumber);
    if (!driver.isEmpty())
        details << QStringLiteral("driver %1").arg(driver);
    if (text.isEmpty())
        text = path.startsWith(QLatin1String("/dev/pts/")) ? QStringLiteral("pseudo terminal")
                                                           : QStringLiteral("serial port");
    if (!details.isEmpty())
        text += QStringLiteral(" (%1)").arg(details.join(QStringLiteral(", ")));
    return text;
}

bool CSerialDevice::isNamedBy(const QString& somePath) const
{
    if (somePath.isEmpty())
        return false;
    if (somePath == path || somePath == byId)
        return true;
    const QString resolved = QFileInfo(somePath).canonicalFilePath();
    return !resolved.isEmpty() && resolved == QFileInfo(path).canonicalFilePath();
}

CSerialPorts::CSerialPorts(QString sysRoot, QString devRoot)
    : m_sys(std::move(sysRoot)), m_dev(std::move(devRoot))
{}

QList<CSerialDevice> CSerialPorts::list() const
{
    QMap<QString, CSerialDevice> byName;
    const QDir ttys(m_sys + QStringLiteral("/class/tty"));
    const QStringList names = ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        CSerialDevice d;
        if (!describe(ttys.filePath(name), d))
            continue;
        d.name = name;
        d.path = m_dev + QLatin1Char('/') + name;
        byName.insert(name, d);
    }

    // The stable names: /dev/serial/by-id/usb-…-if00-port0 → ../../ttyUSB0.
    const QDir byId(m_dev + QStringLiteral("/serial/by-id"));
    const QStringList links = byId.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& link : links) {
        const QFileInfo info(byId.filePath(link));
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            continue;
        const QString targetName = QFileInfo(target).fileName();
        const bool ownDevice = QFileInfo(target).absolutePath() == QFileInfo(m_dev).absoluteFilePath();
        auto it = ownDevice ? byName.find(targetName) : byName.end();
        if (it != byName.end()) {
            if (it->byId.isEmpty())
                it->byId = info.filePath();
            continue;
        }
        if (!QFileInfo::exists(target))
            continue; // a stale name of a device that went
        // A device sysfs does not describe (a pty standing in for an adapter): listed by what it is.
        CSerialDevice d;
        d.name = link;
        d.path = target;
        d.byId = info.filePath();
        byName.insert(QStringLiteral("~") + link, d);
    }

    QList<CSerialDevice> devices = byName.values();
    std::stable_sort(devices.begin(), devices.end(), [](const CSerialDevice& a, const CSerialDevice& b) {
        return sortKey(a.name) < sortKey(b.name);
    });
    return devices;
}

const CSerialDevice* CSerialPorts::find(const QList<CSerialDevice>& devices, const QString& path)
{
    for (const CSerialDevice& d : devices) {
        if (d.isNamedBy(path))
            return &d;
    }
    return nullptr;
}
