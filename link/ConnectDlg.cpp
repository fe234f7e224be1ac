#include "link/ConnectDlg.h"

#include "link/ModbusLibrary.h"

#include <QFileInfo>

#include <array>

namespace {

constexpr int kModbusTcpPort = 502;
constexpr int kTlsPort = 802;

QString rangeMessage(int low, int high)
{
    return QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
}

} // namespace

const QStringList& CConnectDlg::baudRateTexts()
{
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

void CConnectDlg::buildChoices(CModbusLibrary& library)
{
    m_choices.clear();
    m_choices << QStringLiteral("Remote modbusTCP Server") << QStringLiteral("Remote TELNET Server");
    const int count = std::max(0, library.numberOfLineDevices());
    m_lineDevices = 0;
    for (int i = 0; i < count && i < 256; ++i) {
        std::array<char, 64> name{};
        if (library.lineDeviceName(i, name.data(), int(name.size())) < 0)
            name[0] = '\0';
        name.back() = '\0';
        m_choices << QString::fromLocal8Bit(name.data());
        ++m_lineDevices;
    }
    for (int port = 1; port <= 32; ++port)
        m_choices << QStringLiteral("Direct Connection to COM%1").arg(port);
    m_later.clear();
    for (const LinkKindTraits& t : LinkKinds::all()) {
        if (t.mark != 0) {
            m_choices << QLatin1String(t.label);
            m_later.append(t.kind);
        }
    }
}

int CConnectDlg::laterIndex(LinkKind kind) const
{
    const qsizetype at = m_later.indexOf(kind);
    return at < 0 ? -1 : int(m_choices.size() - m_later.size() + at);
}

void CConnectDlg::select(int index)
{
    const bool wasTls = choice() == Choice::Tls;
    selection = index;
    const bool isTls = choice() == Choice::Tls;
    if (isTls && !wasTls && servicePort == kModbusTcpPort)
        servicePort = kTlsPort;
    else if (!isTls && wasTls && servicePort == kTlsPort)
        servicePort = kModbusTcpPort;
}

void CConnectDlg::prefill(const CConnectionSettings& last, bool force)
{
    const MbSerialSettings& s = last.serial;
    const int baud = baudRateTexts().indexOf(QString::number(s.baudRate));
    baudIndex = baud < 0 ? baudRateTexts().indexOf(QStringLiteral("9600")) : baud;
    wordLength = s.wordLength == 7 ? 7 : 8;
    parity = s.parity <= 2 ? s.parity : 0;
    stopBits = s.stopBits == 2 ? 2 : 0;
    waitForCts = s.waitForCts ? 1 : 0;
    waitForDsr = s.waitForDsr ? 1 : 0;
    dtrControl = s.dtrControl <= 2 ? int(s.dtrControl) : 0;
    rtsControl = (s.rtsControl <= 3 || s.rtsControl == 65535) ? int(s.rtsControl) : 0;
    rtsOnDelay = s.rtsOnDelayMs;
    rtsOffDelay = s.rtsOffDelayMs;
    address = last.hostAddress;
    alias = last.name != last.hostAddress ? last.name : QString();
    servicePort = last.servicePort;
    ipv6 = last.ipv6 ? 1 : 0;
    forceMultipleWrites = force ? 1 : 0;
    tlsCaFile = last.tlsCaFile;
    tlsCertFile = last.tlsCertFile;
    tlsKeyFile = last.tlsKeyFile;
    pollDelayMs = last.pollDelayMs;
    reconnectMs = last.reconnectMs;
    if (last.linkKind() != CConnectionSettings::LinkKind::Plain) {
        selection = laterIndex(LinkKinds::of(last));
        timeoutMs = int(last.link.timeoutMs);
        protocol = last.link.protocol;
    } else if (last.isTcp || last.isTelnet) {
        selection = last.isTcp ? 0 : 1;
        timeoutMs = int(last.link.timeoutMs);
        protocol = last.link.protocol;
    } else if (last.isModem) {
        selection = 2;
        timeoutMs = last.timeoutMs;
        protocol = last.protocol;
    } else {
        selection = m_lineDevices + 1 + last.portNumber;
        // A port beyond the list becomes its last COM entry, never one of the network links after it.
        if (!m_choices.isEmpty())
            selection = std::min(selection, int(m_choices.size() - m_later.size()) - 1);
        timeoutMs = last.timeoutMs;
        protocol = last.protocol;
    }
    if (selection >= m_choices.size())
        selection = int(m_choices.size()) - 1;
    if (selection < 0)
        selection = 0;
}

CConnectDlg::Choice CConnectDlg::choice() const
{
    const qsizetype later = selection - (m_choices.size() - m_later.size());
    if (!m_choices.isEmpty() && later >= 0 && later < m_later.size()) {
        switch (m_later[later]) {
        case LinkKind::RawTcp:
            return Choice::RawTcp;
        case LinkKind::Tls:
            return Choice::Tls;
        default:
            return Choice::Udp;
        }
    }
    if (selection == 0)
        return Choice::Tcp;
    if (selection == 1)
        return Choice::Telnet;
    if (selection <= m_lineDevices + 1)
        return Choice::Modem;
    return Choice::Serial;
}

int CConnectDlg::comPort() const
{
    return choice() == Choice::Serial ? selection - m_lineDevices - 1 : 0;
}

int CConnectDlg::lineNumber() const
{
    return choice() == Choice::Modem ? selection - 1 : 0;
}

LinkKind CConnectDlg::linkKind() const
{
    switch (choice()) {
    case Choice::Tcp:
        return LinkKind::ModbusTcp;
    case Choice::Telnet:
        return LinkKind::Telnet;
    case Choice::RawTcp:
        return LinkKind::RawTcp;
    case Choice::Tls:
        return LinkKind::Tls;
    case Choice::Modem:
        return LinkKind::Modem;
    case Choice::Serial:
        break;
    }
    return LinkKind::Serial;
}

bool CConnectDlg::reconnects() const
{
    if (linkKind() == LinkKind::Modem)
        return false;
    return reconnectMs < 0 ? LinkKinds::traits(linkKind()).reconnects : reconnectMs > 0;
}

void CConnectDlg::setReconnects(bool on)
{
    if (on == LinkKinds::traits(linkKind()).reconnects)
        reconnectMs = -1;
    else
        reconnectMs = on ? CConnectionSettings::kReconnectDefaultMs : 0;
}

CConnectDlg::Visibility CConnectDlg::visibility() const
{
    Visibility v;
    v.reconnect = choice() != Choice::Modem;
    switch (choice()) {
    case Choice::Serial:
        v.serial = true;
        v.devices = true;
        v.rtsDelays = rtsControl == 65535;
        v.addressLabel = QStringLiteral("IP Address:");
        break;
    case Choice::Modem:
        v.address = true;
        v.addressLabel = QStringLiteral("Phone Number:");
        break;
    case Choice::Tcp:
    case Choice::Telnet:
    case Choice::RawTcp:
    case Choice::Tls:
    case Choice::Udp:
        v.address = true;
        v.servicePort = true;
        // The two later links are always connected by text (names, IPv4 and IPv6 alike).
        v.ipVersion = choice() == Choice::Tcp || choice() == Choice::Telnet;
        v.tlsFiles = choice() == Choice::Tls;
        v.addressLabel = QStringLiteral("IP Address:");
        break;
    }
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
    if (choice() == Choice::Tls) {
        if (address.trimmed().isEmpty())
            return refuse(Field::Address, QStringLiteral("Enter the server's host name or address."));
        const std::pair<const QString*, Field> files[] = {{&tlsCaFile, Field::TlsCaFile},
                                                          {&tlsCertFile, Field::TlsCertFile},
                                                          {&tlsKeyFile, Field::TlsKeyFile}};
        for (const auto& [file, f] : files) {
            const QFileInfo info(*file);
            if (!file->isEmpty() && (!info.isFile() || !info.isReadable()))
                return refuse(f, QStringLiteral("Cannot read the file %1.").arg(*file));
        }
        if (!tlsKeyFile.isEmpty() && tlsCertFile.isEmpty())
            return refuse(Field::TlsCertFile, QStringLiteral("A client key needs its client certificate."));
    }
    const QString name = connectionName();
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
    if (!alias.isEmpty())
        return choice() == Choice::Modem ? QString() : alias;
    switch (choice()) {
    case Choice::Serial:
        return QStringLiteral("COMM%1").arg(comPort());
    case Choice::Modem:
        return QString();
    default:
        return address;
    }
}

MbSerialSettings CConnectDlg::serialSettings() const
{
    MbSerialSettings s{};
    s.baudRate = baudRateTexts().value(baudIndex, QStringLiteral("9600")).toUInt();
    s.parity = static_cast<quint8>(parity);
    s.stopBits = static_cast<quint8>(stopBits);
    s.wordLength = static_cast<quint8>(wordLength);
    s.waitForDsr = static_cast<quint32>(waitForDsr);
    s.waitForCts = static_cast<quint32>(waitForCts);
    s.rtsControl = static_cast<quint32>(rtsControl);
    s.dtrControl = static_cast<quint32>(dtrControl);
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
    if (port == 0) {
        message = QStringLiteral("All %1 COM numbers are taken: free one in Setup > Serial Ports.")
                      .arg(CPortMap::kPorts);
        return false;
    }
    select(m_lineDevices + 1 + port);
    return true;
}

QString CConnectDlg::comPortText() const
{
    const int port = comPort();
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
        if (devices[i].isNamedBy(device))
            return i;
    }
    return -1;
}
