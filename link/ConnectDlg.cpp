/*
 * Holds the Connection Details values as plain fields and turns them to and from a connection's
 * settings. buildChoices() lists one offered entry per single link kind, line device or COM
 * number; selection indexes that list, and entry() resolves it to the kind and number from which
 * comPort(), lineNumber() and linkKind() follow. prefill() loads earlier settings, select() and
 * chooseDevice() move the selection while keeping the service port in step, visibility() says
 * which fields apply, and validate() checks only those before serialSettings() and
 * connectionName() are read.
 */
#include "link/ConnectDlg.h"

#include "link/ModbusLibrary.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr int kModbusTcpPort = 502;

QString rangeMessage(int low, int high)
{
    // For example (1, 65535) gives "Enter an integer between 1 and 65535."
    return QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
}

} // namespace

const QStringList& CConnectDlg::baudRateTexts()
{
    // The order is the dialog's combo order, so baudIndex indexes it directly.
    static const QStringList texts = {
        QStringLiteral("110"),    QStringLiteral("300"),    QStringLiteral("600"),    QStringLiteral("1200"),
        QStringLiteral("2400"),   QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
        QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),  QStringLiteral("57600"),
        QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000"),
    };
    return texts;
}

const QStringList& CConnectDlg::rtsControlTexts()
{
    // Positions 0..3 match the stored RTS values; Manual is stored as 65535 by the dialog's
    // mapping.
    static const QStringList texts = {QStringLiteral("Disable"), QStringLiteral("Enable"),
                                      QStringLiteral("Handshake"), QStringLiteral("Toggle"),
                                      QStringLiteral("Manual")};
    return texts;
}

const QStringList& CConnectDlg::dtrControlTexts()
{
    static const QStringList texts = {QStringLiteral("Disable"), QStringLiteral("Enable"),
                                      QStringLiteral("Handshake")};
    return texts;
}

CConnectDlg::CConnectDlg()
{
    // Built without line devices, so per-line kinds get no entries until buildChoices(library)
    // runs.
    buildChoices(QStringList());
}

void CConnectDlg::buildChoices(CModbusLibrary& library)
{
    QStringList lines;
    // A negative count counts as 0, and at most 256 names are read.
    const int count = std::max(0, library.numberOfLineDevices());
    for (int i = 0; i < count && i < 256; ++i) {
        std::array<char, 64> name{};
        // A failed lookup keeps an empty name in its slot, so line numbers stay aligned with
        // device indexes.
        if (library.lineDeviceName(i, name.data(), int(name.size())) < 0)
            name[0] = '\0';
        // Forcing the last byte to zero cuts a name that filled the buffer to 63 characters.
        name.back() = '\0';
        lines << QString::fromLocal8Bit(name.data());
    }
    buildChoices(lines);
}

void CConnectDlg::buildChoices(const QStringList& lineDevices)
{
    m_choices.clear();
    m_entries.clear();
    // m_choices and m_entries grow in parallel: number is 0 for a single kind and 1-based for
    // lines and ports.
    for (const LinkKindTraits& t : LinkKinds::all()) {
        switch (t.offered) {
        case LinkOffer::One:
            m_choices << QLatin1String(t.label);
            m_entries.append({t.kind, 0});
            break;
        case LinkOffer::PerLineDevice:
            for (int line = 1; line <= lineDevices.size(); ++line) {
                m_choices << lineDevices[line - 1];
                m_entries.append({t.kind, line});
            }
            break;
        case LinkOffer::PerComPort:
            for (int port = 1; port <= CPortMap::kPorts; ++port) {
                // The kind's label is a format: port 4 fills its %1 with 4.
                m_choices << QString::fromLatin1(t.label).arg(port);
                m_entries.append({t.kind, port});
            }
            break;
        }
    }
}

int CConnectDlg::indexOf(LinkKind kind, int number) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        // A number of 0 matches the kind's first entry whatever its number; -1 means the kind is
        // not offered.
        if (m_entries[i].kind == kind && (number == 0 || m_entries[i].number == number))
            return i;
    }
    return -1;
}

int CConnectDlg::lineDeviceCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry& e) { return e.kind == LinkKind::Modem; }));
}

CConnectDlg::Entry CConnectDlg::entry() const
{
    // A selection beyond the list is taken as its last entry.
    if (m_entries.isEmpty())
        return {LinkKind::ModbusTcp, 0};
    // An empty list yields modbus/TCP; selection 99 of 40 entries gives entry 39, and a negative
    // one gives entry 0.
    return m_entries[std::clamp(selection, 0, int(m_entries.size()) - 1)];
}

void CConnectDlg::select(int index)
{
    // A line has no port of its own: the field keeps modbus/TCP's.
    const auto defaultPort = [](LinkKind kind) {
        const int port = LinkKinds::traits(kind).defaultPort;
        return port > 0 ? port : kModbusTcpPort;
    };
    const int before = defaultPort(linkKind());
    selection = index;
    const int after = defaultPort(linkKind());
    // The port moves only if the user left it at the old default; a typed port stays.
    if (before != after && servicePort == before)
        servicePort = after;
}

void CConnectDlg::prefill(const CConnectionSettings& last, bool force)
{
    const MbSerialSettings& s = last.serial;
    const int baud = baudRateTexts().indexOf(QString::number(s.baudRate));
    // A rate not in the list falls back to 9600.
    baudIndex = baud < 0 ? baudRateTexts().indexOf(QStringLiteral("9600")) : baud;
    wordLength = s.wordLength == 7 ? 7 : 8;
    // Out-of-range parity, DTR and RTS values reset to 0; RTS keeps 65535.
    parity = s.parity <= 2 ? s.parity : 0;
    stopBits = s.stopBits == 2 ? 2 : 0;
    waitForCts = s.waitForCts ? 1 : 0;
    waitForDsr = s.waitForDsr ? 1 : 0;
    dtrControl = s.dtrControl <= 2 ? int(s.dtrControl) : 0;
    rtsControl = (s.rtsControl <= 3 || s.rtsControl == 65535) ? int(s.rtsControl) : 0;
    rtsOnDelay = s.rtsOnDelayMs;
    rtsOffDelay = s.rtsOffDelayMs;
    address = last.hostAddress;
    // The alias stays empty when the name equals the address, since connectionName() falls back to
    // the address.
    alias = last.name != last.hostAddress ? last.name : QString();
    servicePort = last.servicePort;
    ipv6 = last.ipv6 ? 1 : 0;
    forceMultipleWrites = force ? 1 : 0;
    tlsCaFile = last.tlsCaFile;
    tlsCertFile = last.tlsCertFile;
    tlsKeyFile = last.tlsKeyFile;
    pollDelayMs = last.pollDelayMs;
    reconnectMs = last.reconnectMs;
    const LinkKindTraits& kind = last.traits();
    // A network link keeps its time-out and framing in its link record, a line beside it.
    timeoutMs = kind.network ? int(last.link.timeoutMs) : last.timeoutMs;
    protocol = kind.network ? last.link.protocol : last.protocol;
    // A serial line selects its COM entry (a port beyond the list the last one); a modem the first line
    // device, since the number a modem record keeps is not offered by line.
    int number = 0;
    // A serial port number is clamped to 1..kPorts, so 0 gives COM 1 and numbers above kPorts give
    // the last one.
    if (kind.offered == LinkOffer::PerComPort)
        number = std::clamp(int(last.portNumber), 1, CPortMap::kPorts);
    // A kind that is not offered gives -1 here, which selects the first entry.
    selection = std::max(0, indexOf(kind.kind, number));
}

int CConnectDlg::comPort() const
{
    const Entry e = entry();
    // 0 for any kind but Serial; the same pattern gives lineNumber() 0 for all but Modem.
    return e.kind == LinkKind::Serial ? e.number : 0;
}

int CConnectDlg::lineNumber() const
{
    const Entry e = entry();
    return e.kind == LinkKind::Modem ? e.number : 0;
}

LinkKind CConnectDlg::linkKind() const
{
    return entry().kind;
}

bool CConnectDlg::reconnects() const
{
    const LinkKindTraits& kind = LinkKinds::traits(linkKind());
    if (!kind.mayReconnect)
        return false;
    // Below 0 follows the kind's default, 0 is off and above 0 is on.
    return reconnectMs < 0 ? kind.reconnects : reconnectMs > 0;
}

void CConnectDlg::setReconnects(bool on)
{
    // Storing -1 when the choice equals the default lets it follow the default of any kind chosen
    // later.
    if (on == LinkKinds::traits(linkKind()).reconnects)
        reconnectMs = -1;
    else
        reconnectMs = on ? CConnectionSettings::kReconnectDefaultMs : 0;
}

CConnectDlg::Visibility CConnectDlg::visibility() const
{
    const LinkKindTraits& kind = LinkKinds::traits(linkKind());
    Visibility v;
    v.reconnect = kind.mayReconnect;
    v.serial = v.devices = kind.kind == LinkKind::Serial;
    // The delay rows appear only for a serial line with RTS set to Manual (65535).
    v.rtsDelays = v.serial && rtsControl == 65535;
    v.address = !v.serial;
    v.addressLabel =
        kind.kind == LinkKind::Modem ? QStringLiteral("Phone Number:") : QStringLiteral("IP Address:");
    v.servicePort = kind.network;
    // The kinds that are always connected by text take names, IPv4 and IPv6 alike.
    v.ipVersion = kind.byAddress;
    v.tlsFiles = kind.tlsFiles;
    return v;
}

bool CConnectDlg::validate(QString& message, Field* field) const
{
    const auto fail = [&](Field f, int low, int high) {
        message = rangeMessage(low, high);
        if (field)
            *field = f;
        return false;
    };
    // Only fields the user can see are checked: a hidden one could not be mended.
    const Visibility v = visibility();
    // Checks run in order and the first failure wins: the port before the RTS delays, then the TLS
    // entries, then the alias.
    if (v.servicePort && (servicePort < 1 || servicePort > 65535))
        return fail(Field::ServicePort, 1, 65535);
    if (v.rtsDelays && (rtsOnDelay < 0 || rtsOnDelay > 255))
        return fail(Field::RtsOnDelay, 0, 255);
    if (v.rtsDelays && (rtsOffDelay < 0 || rtsOffDelay > 255))
        return fail(Field::RtsOffDelay, 0, 255);
    const auto refuse = [&](Field f, const QString& text) {
        message = text;
        if (field)
            *field = f;
        return false;
    };
    if (LinkKinds::traits(linkKind()).tlsFiles) {
        // The server's certificate is checked against the name written here.
        if (address.trimmed().isEmpty())
            return refuse(Field::Address, QStringLiteral("Enter the server's host name or address."));
        const std::pair<const QString*, Field> files[] = {{&tlsCaFile, Field::TlsCaFile},
                                                          {&tlsCertFile, Field::TlsCertFile},
                                                          {&tlsKeyFile, Field::TlsKeyFile}};
        for (const auto& [file, f] : files) {
            const QFileInfo info(*file);
            // An empty file name means "not given" and passes; a given one must be a readable
            // regular file.
            if (!file->isEmpty() && (!info.isFile() || !info.isReadable()))
                return refuse(f, QStringLiteral("Cannot read the file %1.").arg(*file));
        }
        if (!tlsKeyFile.isEmpty() && tlsCertFile.isEmpty())
            return refuse(Field::TlsCertFile, QStringLiteral("A client key needs its client certificate."));
    }
    const QString name = connectionName();
    // A modem's empty name never clashes.
    if (!name.isEmpty() && namesInUse.contains(name))
        return refuse(
            Field::Alias,
            QStringLiteral("A connection named \"%1\" is open already. Enter another alias.").arg(name));
    if (field)
        *field = Field::None;
    return true;
}

QString CConnectDlg::connectionName() const
{
    switch (linkKind()) {
    case LinkKind::Serial:
        // Without an alias, COM port 3 is named "COMM3".
        return alias.isEmpty() ? QStringLiteral("COMM%1").arg(comPort()) : alias;
    case LinkKind::Modem:
        return QString();
    default:
        return alias.isEmpty() ? address : alias;
    }
}

MbSerialSettings CConnectDlg::serialSettings() const
{
    MbSerialSettings s{};
    // A baud index outside the list gives 9600.
    s.baudRate = baudRateTexts().value(baudIndex, QStringLiteral("9600")).toUInt();
    s.parity = static_cast<quint8>(parity);
    s.stopBits = static_cast<quint8>(stopBits);
    s.wordLength = static_cast<quint8>(wordLength);
    s.waitForDsr = static_cast<quint32>(waitForDsr);
    s.waitForCts = static_cast<quint32>(waitForCts);
    s.rtsControl = static_cast<quint32>(rtsControl);
    s.dtrControl = static_cast<quint32>(dtrControl);
    // Clamped to 0..255 to fit the 8-bit fields.
    s.rtsOnDelayMs = static_cast<quint8>(std::clamp(rtsOnDelay, 0, 255));
    s.rtsOffDelayMs = static_cast<quint8>(std::clamp(rtsOffDelay, 0, 255));
    return s;
}

bool CConnectDlg::chooseDevice(const QString& path, QString& message)
{
    const QString device = path.trimmed();
    if (device.isEmpty()) {
        message = QStringLiteral("Enter the path of a serial device, such as /dev/ttyUSB0.");
        return false;
    }
    if (!device.startsWith(QLatin1Char('/'))) {
        message =
            QStringLiteral("%1 is no device path: a path starts with /, such as /dev/ttyUSB0.").arg(device);
        return false;
    }
    const int port = portMap.assignPath(device, devices);
    // 0 from the port map means no COM number was free for the path.
    if (port == 0) {
        message = QStringLiteral("All %1 COM numbers are taken: free one in Setup > Serial Ports.")
                      .arg(CPortMap::kPorts);
        return false;
    }
    // Going through select() keeps the service port rule.
    select(indexOf(LinkKind::Serial, port));
    return true;
}

QString CConnectDlg::comPortText() const
{
    const int port = comPort();
    // No COM number gives an empty description; comPortDevice() below gives an empty path the same
    // way.
    return port > 0 ? portMap.describe(port) : QString();
}

QString CConnectDlg::comPortDevice() const
{
    const int port = comPort();
    return port > 0 ? portMap.path(port) : QString();
}

int CConnectDlg::deviceIndex() const
{
    const QString device = comPortDevice();
    for (int i = 0; i < devices.size(); ++i) {
        // The first device the path names wins; -1 means the path names no scanned device.
        if (devices[i].isNamedBy(device))
            return i;
    }
    return -1;
}
