#include "app/ConnectionCommands.h"

#include "link/ConnStatus.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/ModbusLibrary.h"
#include "link/Prompter.h"
#include "link/ProtoDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QSettings>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

QString connectFailed(LinkKind kind)
{
    return QLatin1String(LinkKinds::traits(kind).connectFailed);
}

const QString kCallFailed = connectFailed(LinkKind::Modem);
const QString kTerminated = QStringLiteral("TCP/IP Connection Terminated!");
const QString kSerialLost = QStringLiteral("Serial Connection Terminated! (%1: the device is gone)");
const QString kModemName = QStringLiteral("MODEM");

} // namespace

CConnectionCommands::CConnectionCommands(CConnectionList& list, CDocumentHost& host, CPrompter& prompter,
                                         QObject* parent)
    : QObject(parent), m_list(list), m_host(host), m_prompter(prompter), m_connector(list)
{
    m_last.link.window = m_connector.windowId();
    m_host.watch(m_connector);
    connect(&m_connector, &CConnector::connectionEvent, this, [this] { endStatusDialog(); });
    connect(&m_connector, &CConnector::callConnected, this, [this](const QString& name) {
        m_call = -1;
        if (const CConnect* connection = m_list.find(name))
            m_last = connection->settings();
    });
    connect(&m_connector, &CConnector::callFailed, this, [this] {
        m_call = -1;
        m_log.add(QStringLiteral("%1: %2").arg(kModemName, kCallFailed + callStateText()));
        m_prompter.messageBox(kCallFailed + callStateText());
        captionAfterClose();
    });
    connect(&m_connector, &CConnector::linkTerminated, this,
            [this](const QString&, const QString& description) {
                m_prompter.messageBox(description.isEmpty() ? kTerminated
                                                            : kTerminated + QLatin1Char('\n') + description);
                captionAfterClose();
            });
    connect(&m_connector, &CConnector::serialDeviceLost, this, [this](const QString& name) {
        m_prompter.messageBox(kSerialLost.arg(name));
        captionAfterClose();
    });
    // A link that is made again asks nobody: the windows and the status bar say what goes on, and the
    // log keeps it.
    connect(&m_connector, &CConnector::linkReconnecting, this, [this] { captionAfterClose(); });
    // Back: the status bar names it again.
    connect(&m_connector.reconnector(), &CReconnector::restored, this, [this] { captionAfterClose(); });
    logEvents();
}

void CConnectionCommands::logEvents()
{
    const CReconnector& reconnector = m_connector.reconnector();
    const auto seconds = [](int ms) {
        return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000)
                              : QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    };
    connect(&m_connector, &CConnector::connectionUsable, &m_log, [this](const QString& name) {
        const CConnect* connection = m_list.find(name);
        const bool network = connection && connection->settings().traits().network;
        m_log.add(network ? QStringLiteral("%1 (%2): connected")
                                .arg(name, CConnector::addressText(connection->settings()))
                          : QStringLiteral("%1: connected").arg(name));
    });
    connect(&m_connector, &CConnector::linkTerminated, &m_log,
            [this](const QString&, const QString& description) {
                m_log.add(description.isEmpty() ? kTerminated : description + QStringLiteral(": link lost"));
            });
    connect(&m_connector, &CConnector::serialDeviceLost, &m_log,
            [this](const QString& name) { m_log.add(QStringLiteral("%1: the device is gone").arg(name)); });
    connect(&reconnector, &CReconnector::reconnecting, &m_log,
            [this, &reconnector, seconds](const QString& name, int failures, int waitMs) {
                const QString why = reconnector.reason(name);
                const QString because = why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why);
                m_log.add(failures == 0 ? QStringLiteral("%1: link lost%2 — reconnecting in %3")
                                              .arg(name, because, seconds(waitMs))
                                        : QStringLiteral("%1: attempt %2 failed%3 — next in %4")
                                              .arg(name)
                                              .arg(failures)
                                              .arg(because, seconds(waitMs)));
            });
    connect(&reconnector, &CReconnector::abandoned, &m_log, [this](const QString& name, const QString& why) {
        m_log.add(why.isEmpty() ? QStringLiteral("%1: no longer reconnecting").arg(name)
                                : QStringLiteral("%1: no longer reconnecting: %2").arg(name, why));
    });
}

QString CConnectionCommands::reconnectNote() const
{
    const CReconnector& reconnector = m_connector.reconnector();
    const QStringList names = reconnector.names();
    if (names.isEmpty())
        return {};
    QString note = QStringLiteral("%1: %2").arg(names.front(), reconnector.statusText(names.front()));
    if (names.size() > 1)
        note += QStringLiteral(" (and %1 more)").arg(names.size() - 1);
    return note;
}

CConnectionCommands::~CConnectionCommands() = default;

void CConnectionCommands::setConnectionCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged(m_caption);
}

void CConnectionCommands::captionAfterClose()
{
    // The caption names the connection made last; when that one goes while others stay, the status bar
    // names the newest of those instead of claiming that nothing is connected.
    const auto& connections = m_list.connections();
    if (connections.empty()) {
        setConnectionCaption(QString());
        return;
    }
    const CConnectionSettings& s = connections.back()->settings();
    if (s.traits().network)
        setConnectionCaption(s.hostAddress.isEmpty() ? s.name : s.hostAddress);
    else if (s.kind() == LinkKind::Modem)
        setConnectionCaption(s.name);
    else
        setConnectionCaption(QStringLiteral("COMM%1").arg(s.portNumber));
}

void CConnectionCommands::loadPorts(QSettings& profile)
{
    m_ports.load(profile);
    m_ports.apply(m_list.library());
}

void CConnectionCommands::commitPorts(const CPortMap& ports)
{
    if (ports == m_ports)
        return;
    m_ports = ports;
    QSettings profile;
    m_ports.save(profile);
    m_ports.apply(m_list.library());
}

void CConnectionCommands::prepareConnectDialog(CConnectDlg& dlg)
{
    if (m_typed) {
        // The last Connect failed: its dialog comes back as it was typed, so that one wrong field is
        // all the user has to mend. The last-settings record itself kept its values.
        dlg = *m_typed;
        dlg.portMap = m_ports;
        dlg.serialPorts = m_serialPorts;
        dlg.refreshDevices();
        dlg.buildChoices(m_list.library());
        dlg.selection = std::clamp(dlg.selection, 0, int(dlg.choices().size()) - 1);
        dlg.forceMultipleWrites = m_list.forceMultipleWrites() ? 1 : 0;
    } else {
        dlg.buildChoices(m_list.library());
        dlg.prefill(m_last, m_list.forceMultipleWrites());
        dlg.portMap = m_ports;
        dlg.serialPorts = m_serialPorts;
        dlg.refreshDevices();
    }
    dlg.namesInUse.clear();
    for (const auto& c : m_list.connections())
        dlg.namesInUse << c->name();
}

CProtoDlg CConnectionCommands::protocolDialogFor(const CConnectDlg& dlg) const
{
    CProtoDlg proto;
    proto.protocol = dlg.protocol;
    proto.timeoutMs = dlg.timeoutMs;
    proto.forceMultipleWrites = dlg.forceMultipleWrites;
    proto.pollDelayMs = dlg.pollDelayMs >= 0 ? dlg.pollDelayMs : defaultPollDelay(dlg);
    if (dlg.linkKind() == LinkKind::Serial) {
        proto.rs485Device = dlg.comPortDevice();
        switch (m_list.library().serialDriverHasRs485(proto.rs485Device.toLocal8Bit().constData())) {
        case 1:
            proto.rs485 = CProtoDlg::Rs485::Supported;
            break;
        case 0:
            proto.rs485 = CProtoDlg::Rs485::Unsupported;
            break;
        default:
            proto.rs485 = CProtoDlg::Rs485::Unknown;
            break;
        }
        // The driver's RS-485 mode is the serial settings' RTS "Toggle", with its two delays.
        proto.rs485Enabled = dlg.rtsControl == 3 ? 1 : 0;
        proto.rs485BeforeMs = dlg.rtsOnDelay;
        proto.rs485AfterMs = dlg.rtsOffDelay;
    }
    return proto;
}

int CConnectionCommands::defaultPollDelay(const CConnectDlg& dlg) const
{
    // Links of modbus/TCP frames send at once; the lines to serial devices wait the library's delay.
    return LinkKinds::traits(dlg.linkKind()).mbap ? 0 : m_list.library().pollDelay();
}

void CConnectionCommands::applyProtocolDialog(const CProtoDlg& proto, CConnectDlg& dlg)
{
    dlg.protocol = proto.protocol;
    dlg.timeoutMs = proto.timeoutMs;
    dlg.forceMultipleWrites = proto.forceMultipleWrites;
    // The delay of the connection being made; the default of its kind stays a default, so that it
    // follows the kind chosen afterwards.
    dlg.pollDelayMs = proto.pollDelayMs == defaultPollDelay(dlg) ? -1 : proto.pollDelayMs;
    if (proto.rs485Editable()) {
        if (proto.rs485Enabled)
            dlg.rtsControl = 3;
        else if (dlg.rtsControl == 3)
            dlg.rtsControl = 0;
        dlg.rtsOnDelay = proto.rs485BeforeMs;
        dlg.rtsOffDelay = proto.rs485AfterMs;
    }
}

bool CConnectionCommands::connectWith(const CConnectDlg& dlg)
{
    m_list.setForceMultipleWrites(dlg.forceMultipleWrites != 0);
    bool made = false;
    switch (dlg.linkKind()) {
    case LinkKind::Modem:
        m_last.name = dlg.address;
        m_last.pollDelayMs = dlg.pollDelayMs;
        m_last.reconnectMs = dlg.reconnectMs;
        made = dial(dlg.lineNumber(), dlg.timeoutMs, dlg.protocol) != -1;
        break;
    case LinkKind::Serial:
        made = connectSerial(dlg);
        break;
    default:
        made = connectNetwork(dlg);
        break;
    }
    if (made)
        m_typed.reset();
    else
        m_typed = std::make_unique<CConnectDlg>(dlg);
    return made;
}

CConnect* CConnectionCommands::open(const CConnectionSettings& settings, const QString& failedText)
{
    Failure failure = Failure::None;
    if (CConnect* connection = m_connector.open(settings, &failure))
        return connection;
    switch (failure) {
    case Failure::InvalidAddress:
        m_prompter.messageBox(QStringLiteral("Invalid IP Address"));
        break;
    case Failure::InvalidName:
        m_prompter.messageBox(QStringLiteral("Invalid Machine Name"));
        break;
    case Failure::NameInUse:
        m_prompter.messageBox(
            QStringLiteral("A connection named \"%1\" is open already. Enter another alias.")
                .arg(settings.name));
        break;
    default: {
        // A serial line says what stands in the way (in use, permission, gone) below the fixed text,
        // with the COM number that the file or the dialog asked for.
        const QString why = m_connector.openError();
        m_prompter.messageBox(
            why.isEmpty()
                ? failedText
                : QStringLiteral("%1\nCOM%2: %3").arg(failedText).arg(settings.portNumber).arg(why));
        break;
    }
    }
    return nullptr;
}

bool CConnectionCommands::connectNetwork(const CConnectDlg& dlg)
{
    const LinkKindTraits& kind = LinkKinds::traits(dlg.linkKind());
    // Connected by text: the kinds that always are, and the others where the dialog says IPv6.
    const bool byText = !kind.byAddress || dlg.ipv6;
    CConnectionSettings s;
    s.setKind(kind.kind);
    s.link.reserved = 0;
    s.link.timeoutMs = static_cast<quint32>(dlg.timeoutMs);
    // Links of modbus/TCP frames store RTU's protocol number (except modbus/TCP connected by text, which
    // keeps the one chosen); the others carry the serial framing chosen in Protocol Selections.
    s.link.protocol =
        static_cast<quint16>(kind.mbap && !(kind.byAddress && dlg.ipv6) ? int(Protocol::Rtu) : dlg.protocol);
    s.name = dlg.connectionName();
    s.hostAddress = byText ? dlg.address.left(200) : dlg.address;
    s.ipv6 = byText ? 1 : 0;
    s.servicePort = dlg.servicePort;
    s.protocol = s.link.protocol;
    s.timeoutMs = dlg.timeoutMs;
    s.pollDelayMs = dlg.pollDelayMs;
    s.reconnectMs = dlg.reconnectMs;
    s.serial = m_last.serial;
    s.portNumber = m_last.portNumber;
    if (kind.tlsFiles) {
        s.tlsCaFile = dlg.tlsCaFile;
        s.tlsCertFile = dlg.tlsCertFile;
        s.tlsKeyFile = dlg.tlsKeyFile;
    }
    CConnect* connection = open(s, connectFailed(kind.kind));
    if (!connection)
        return false;
    if (kind.byAddress) {
        // The record keeps the address as typed. A Telnet connection is made by text like an IPv6 one,
        // but its record carries no IPv6 flag.
        connection->settings().hostAddress = dlg.address;
        if (kind.kind == LinkKind::Telnet)
            connection->settings().ipv6 = 0;
    }
    m_last = connection->settings();
    setConnectionCaption(dlg.address);
    return true;
}

bool CConnectionCommands::connectSerial(const CConnectDlg& dlg)
{
    // A device chosen in the dialog keeps its COM number, also when the line then fails to open.
    commitPorts(dlg.portMap);
    // The serial fields are kept even when the port then fails to open.
    m_last.serial = dlg.serialSettings();
    CConnectionSettings s;
    s.name = dlg.alias;
    s.portNumber = dlg.comPort();
    s.protocol = dlg.protocol;
    s.timeoutMs = dlg.timeoutMs;
    s.pollDelayMs = dlg.pollDelayMs;
    s.reconnectMs = dlg.reconnectMs;
    s.serial = dlg.serialSettings();
    s.link = m_last.link;
    return openSerial(s);
}

bool CConnectionCommands::openSerial(CConnectionSettings s)
{
    const QString comm = QStringLiteral("COMM%1").arg(s.portNumber);
    if (s.name.isEmpty())
        s.name = comm;
    s.hostAddress.clear();
    s.setKind(LinkKind::Serial);
    s.ipv6 = 0;
    CConnect* connection = open(s, connectFailed(LinkKind::Serial));
    if (!connection)
        return false;
    m_last = connection->settings();
    setConnectionCaption(comm);
    return true;
}

bool CConnectionCommands::canQuickConnect() const
{
    return m_list.count() == 0;
}

bool CConnectionCommands::quickConnect()
{
    if (!canQuickConnect())
        return false;
    return connectLast();
}

bool CConnectionCommands::restoreConnection(const CConnectionSettings& stored)
{
    const qint32 port = m_last.portNumber;
    m_last = stored;
    m_last.portNumber = port;
    m_last.link.window = m_connector.windowId();
    return connectLast();
}

bool CConnectionCommands::connectLast()
{
    CConnectionSettings s = m_last;
    const LinkKind kind = s.kind();
    if (LinkKinds::traits(kind).network) {
        // The first start's record names 127.0.0.1 but has no host address: the connector connects to
        // the name then.
        if (!open(s, connectFailed(kind)))
            return false;
        m_last.link.window = m_connector.windowId();
        setConnectionCaption(s.name);
        return true;
    }
    if (kind == LinkKind::Modem) {
        // After a modem connection the last name is "MODEM", which is no number to dial: the number
        // dialled last is kept for this.
        return dial(s.portNumber, s.timeoutMs, s.protocol) != -1;
    }
    return openSerial(s);
}

QString CConnectionCommands::callStateText()
{
    std::array<char, 100> text{};
    const int room = int(text.size()) - int(kCallFailed.size());
    m_list.library().callState(text.data(), room);
    text.back() = '\0';
    return QString::fromLocal8Bit(text.data());
}

qint64 CConnectionCommands::dial(int lineNumber, int timeoutMs, int protocol)
{
    if (m_last.name != kModemName)
        m_dialledNumber = m_last.name;
    m_last.portNumber = lineNumber;
    m_last.timeoutMs = timeoutMs;
    m_last.protocol = protocol;

    MbDialRecord record{};
    const QByteArray number = m_dialledNumber.toLatin1().left(50);
    std::memcpy(record.phoneNumber, number.constData(), size_t(number.size()));
    record.window = m_connector.windowId();
    record.message = MB_MSG_CONNECTION_EVENT;
    record.protocol = static_cast<quint16>(protocol);
    record.timeoutMs = static_cast<quint32>(timeoutMs);

    const qint64 call = m_list.library().dialCall(lineNumber - 1, record);
    if (call == -1) {
        m_prompter.messageBox(kCallFailed + callStateText());
        return -1;
    }
    m_call = call;
    CConnectionSettings pending;
    pending.portNumber = lineNumber;
    pending.timeoutMs = timeoutMs;
    pending.protocol = protocol;
    pending.pollDelayMs = m_last.pollDelayMs;
    pending.reconnectMs = m_last.reconnectMs;
    m_connector.setPendingCall(pending);
    setConnectionCaption(QString::fromLatin1(number));
    m_status = std::make_unique<CConnStatus>(QString::fromLatin1(number));
    if (m_statusDialog) {
        m_statusDialog(*m_status);
        if (m_status && m_status->result() == CConnStatus::Result::Hangup)
            hangUp();
        m_status.reset();
    }
    return call;
}

void CConnectionCommands::hangUp()
{
    if (m_call != -1)
        m_list.library().abortCall(m_call);
    m_call = -1;
    captionAfterClose();
    if (m_status && m_status->result() == CConnStatus::Result::Open)
        m_status->hangUp();
    if (!m_statusDialog)
        m_status.reset();
}

void CConnectionCommands::endStatusDialog()
{
    if (!m_status)
        return;
    m_status->closeByEvent();
    // A modal dialog forgets it when it returns; without one it ends here.
    if (!m_statusDialog)
        m_status.reset();
}

bool CConnectionCommands::closeByName(const QString& nameRef)
{
    const QString name = nameRef; // may be the closing connection's own, which goes with it
    const bool closed = m_connector.closeByName(name);
    if (closed)
        m_log.add(QStringLiteral("%1: closed").arg(name));
    return closed;
}

void CConnectionCommands::prepareDisconnect(CDisconnectDlg& dlg) const
{
    dlg.fill(m_list);
    // A lost link that is being made again can be given up here, as an open one is closed.
    for (const QString& name : m_connector.reconnector().names()) {
        if (!dlg.names.contains(name))
            dlg.names << name;
    }
    dlg.selection = int(dlg.names.size()) - 1;
}

void CConnectionCommands::finishDisconnect(const QString* selected)
{
    if (selected)
        closeByName(*selected);
    m_host.markAllNotConnected();
    captionAfterClose();
}
