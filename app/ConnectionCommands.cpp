#include "app/ConnectionCommands.h"

#include "app/Prompter.h"
#include "link/ConnStatus.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/EventRouter.h"
#include "link/LibraryEvent.h"
#include "link/ModbusLibrary.h"
#include "link/ProtoDlg.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

const QString kTcpFailed = QStringLiteral("modbus/TCP Connection Failed");
const QString kTelnetFailed = QStringLiteral("TelNet Connection Failed");
const QString kSerialFailed = QStringLiteral("Connection Failed!");
const QString kCallFailed = QStringLiteral("Connection Failed -- ");
const QString kTerminated = QStringLiteral("TCP/IP Connection Terminated!");
const QString kModemName = QStringLiteral("MODEM");

} // namespace

CConnectionCommands::CConnectionCommands(CConnectionList& list, CDocumentHost& host, CPrompter& prompter,
                                         QObject* parent)
    : QObject(parent), m_list(list), m_host(host), m_prompter(prompter),
      m_window(CEventRouter::newWindowId()), m_resolver(&CConnectionCommands::resolveHost)
{
    m_last.link.window = m_window;
    CEventRouter::registerWindow(m_window, this);
}

CConnectionCommands::~CConnectionCommands()
{
    CEventRouter::unregisterWindow(m_window);
}

void CConnectionCommands::setConnectionCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged(m_caption);
}

CConnectionCommands::Resolve CConnectionCommands::resolveHost(const QString& text, quint32& address)
{
    const QByteArray host = text.toLatin1();
    in_addr dotted{};
    if (inet_pton(AF_INET, host.constData(), &dotted) == 1) {
        address = dotted.s_addr;
        return Resolve::Ok;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) != 0 || !result)
        return Resolve::NoResult;
    Resolve outcome = Resolve::NoAddress;
    if (result->ai_addr && result->ai_family == AF_INET) {
        address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        outcome = Resolve::Ok;
    }
    freeaddrinfo(result);
    return outcome;
}

void CConnectionCommands::prepareConnectDialog(CConnectDlg& dlg)
{
    dlg.buildChoices(m_list.library());
    dlg.prefill(m_last, m_list.forceMultipleWrites());
}

CProtoDlg CConnectionCommands::protocolDialogFor(const CConnectDlg& dlg) const
{
    CProtoDlg proto;
    proto.protocol = dlg.protocol;
    proto.timeoutMs = dlg.timeoutMs;
    proto.forceMultipleWrites = dlg.forceMultipleWrites;
    proto.pollDelayMs = m_list.library().pollDelay();
    return proto;
}

void CConnectionCommands::applyProtocolDialog(const CProtoDlg& proto, CConnectDlg& dlg)
{
    dlg.protocol = proto.protocol;
    dlg.timeoutMs = proto.timeoutMs;
    dlg.forceMultipleWrites = proto.forceMultipleWrites;
    m_list.library().setPollDelay(proto.pollDelayMs);
}

bool CConnectionCommands::connectWith(const CConnectDlg& dlg)
{
    m_list.setForceMultipleWrites(dlg.forceMultipleWrites != 0);
    switch (dlg.choice()) {
    case CConnectDlg::Choice::Tcp:
        return connectTcpOrTelnet(dlg, false);
    case CConnectDlg::Choice::Telnet:
        return connectTcpOrTelnet(dlg, true);
    case CConnectDlg::Choice::Modem:
        m_last.name = dlg.address;
        return dial(dlg.lineNumber(), dlg.timeoutMs, dlg.protocol) != -1;
    case CConnectDlg::Choice::Serial:
        return connectSerial(dlg);
    }
    return false;
}

bool CConnectionCommands::connectTcpOrTelnet(const CConnectDlg& dlg, bool telnet)
{
    const QString& failed = telnet ? kTelnetFailed : kTcpFailed;
    CConnectionSettings s;
    s.link.window = m_window;
    s.link.reserved = 0;
    s.link.message = MB_MSG_CONNECTION_EVENT;
    s.link.timeoutMs = static_cast<quint32>(dlg.timeoutMs);
    // modbus/TCP over IPv4 always speaks protocol 1; the others carry the protocol chosen.
    s.link.protocol = static_cast<quint16>(!telnet && !dlg.ipv6 ? MB_PROTOCOL_RTU : dlg.protocol);

    CModbusLibrary& library = m_list.library();
    MbHandle handle = -1;
    if (!dlg.ipv6) {
        quint32 address = 0;
        const Resolve r = m_resolver(dlg.address, address);
        if (r != Resolve::Ok) {
            m_prompter.messageBox(r == Resolve::NoResult ? QStringLiteral("Invalid IP Address")
                                                         : QStringLiteral("Invalid Machine Name"));
            return false;
        }
        const auto port = static_cast<quint16>(dlg.servicePort);
        handle =
            telnet ? library.connectTelnet(address, port, s.link) : library.connectTcp(address, port, s.link);
    } else {
        const QByteArray host = dlg.address.left(200).toLatin1();
        const QByteArray port = QByteArray::number(dlg.servicePort);
        handle = telnet ? library.connectTelnetIp6(host.constData(), port.constData(), s.link)
                        : library.connectIp6(host.constData(), port.constData(), s.link);
    }
    if (handle == -1) {
        m_prompter.messageBox(failed);
        return false;
    }
    s.name = dlg.alias.isEmpty() ? dlg.address : dlg.alias;
    s.hostAddress = dlg.address;
    s.isTcp = telnet ? 0 : 1;
    s.isTelnet = telnet ? 1 : 0;
    s.isModem = 0;
    s.ipv6 = telnet ? 0 : dlg.ipv6;
    s.servicePort = dlg.servicePort;
    s.protocol = s.link.protocol;
    s.timeoutMs = dlg.timeoutMs;
    s.serial = m_last.serial;
    s.portNumber = m_last.portNumber;
    m_last = s;
    m_list.add(s, handle);
    setConnectionCaption(dlg.address);
    return true;
}

bool CConnectionCommands::connectSerial(const CConnectDlg& dlg)
{
    // The serial fields are kept even when the port then fails to open.
    m_last.serial = dlg.serialSettings();
    CConnectionSettings s;
    s.name = dlg.alias;
    s.portNumber = dlg.comPort();
    s.protocol = dlg.protocol;
    s.timeoutMs = dlg.timeoutMs;
    s.serial = dlg.serialSettings();
    s.link = m_last.link;
    return openSerial(s);
}

bool CConnectionCommands::openSerial(CConnectionSettings s)
{
    if (s.protocol < MB_PROTOCOL_ASCII || s.protocol > MB_PROTOCOL_DANIELS_RTU) {
        m_prompter.messageBox(kSerialFailed);
        return false;
    }
    const MbHandle handle = m_list.library().connectSerial(s.protocol, s.portNumber, s.timeoutMs, s.serial);
    if (handle == -1) {
        m_prompter.messageBox(kSerialFailed);
        return false;
    }
    const QString comm = QStringLiteral("COMM%1").arg(s.portNumber);
    setConnectionCaption(comm);
    if (s.name.isEmpty())
        s.name = comm;
    s.hostAddress.clear();
    s.isTcp = s.isTelnet = s.isModem = s.ipv6 = 0;
    m_last = s;
    CConnect* connection = m_list.add(s, handle);
    connection->enableCompletions();
    m_host.adoptConnection(s.name);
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
    CConnectionSettings s = m_last;
    if (s.isTcp || s.isTelnet) {
        s.link.window = m_window;
        CModbusLibrary& library = m_list.library();
        MbHandle handle = -1;
        if (s.ipv6) {
            const QByteArray host = s.hostAddress.left(200).toLatin1();
            const QByteArray port = QByteArray::number(s.servicePort);
            handle = s.isTcp ? library.connectIp6(host.constData(), port.constData(), s.link)
                             : library.connectTelnetIp6(host.constData(), port.constData(), s.link);
        } else {
            // The first start's record names 127.0.0.1 but has no host address: connect to the name then.
            const QString host = s.hostAddress.isEmpty() ? s.name : s.hostAddress;
            quint32 address = 0;
            const Resolve r = m_resolver(host, address);
            if (r != Resolve::Ok) {
                m_prompter.messageBox(r == Resolve::NoResult ? QStringLiteral("Invalid IP Address")
                                                             : QStringLiteral("Invalid Machine Name"));
                return false;
            }
            const auto port = static_cast<quint16>(s.servicePort);
            handle = s.isTcp ? library.connectTcp(address, port, s.link)
                             : library.connectTelnet(address, port, s.link);
        }
        if (handle == -1) {
            m_prompter.messageBox(s.isTcp ? kTcpFailed : kTelnetFailed);
            return false;
        }
        m_last.link.window = m_window;
        m_list.add(s, handle);
        setConnectionCaption(s.name);
        return true;
    }
    if (s.isModem) {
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
    record.window = m_window;
    record.message = MB_MSG_CONNECTION_EVENT;
    record.protocol = static_cast<quint16>(protocol);
    record.timeoutMs = static_cast<quint32>(timeoutMs);

    const qint64 call = m_list.library().dialCall(lineNumber - 1, record);
    if (call == -1) {
        m_prompter.messageBox(kCallFailed + callStateText());
        return -1;
    }
    m_call = call;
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
    setConnectionCaption(QString());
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

void CConnectionCommands::handleEvent(qint64 event, qint64 handle)
{
    endStatusDialog();
    switch (event) {
    case MB_EVENT_CALL_CONNECTED: {
        m_call = -1;
        CConnectionSettings s;
        s.name = kModemName;
        s.isModem = 1;
        s.portNumber = m_last.portNumber;
        s.timeoutMs = m_last.timeoutMs;
        s.protocol = m_last.protocol;
        m_last = s;
        CConnect* connection = m_list.add(s, handle);
        connection->enableCompletions();
        m_host.adoptConnection(kModemName);
        break;
    }
    case MB_EVENT_CALL_FAILED:
        m_call = -1;
        closeByName(kModemName);
        m_prompter.messageBox(kCallFailed + callStateText());
        setConnectionCaption(QString());
        break;
    case MB_EVENT_LINK_ESTABLISHED:
        if (CConnect* connection = m_list.findByHandle(handle)) {
            connection->enableCompletions();
            m_host.adoptConnection(connection->name());
        }
        break;
    case MB_EVENT_LINK_TERMINATED:
        if (CConnect* connection = m_list.findByHandle(handle)) {
            const QString name = connection->name();
            connection->invalidateHandle();
            closeByName(name);
        }
        m_prompter.messageBox(kTerminated);
        setConnectionCaption(QString());
        break;
    default:
        break;
    }
}

bool CConnectionCommands::closeByName(const QString& name)
{
    if (!m_list.closeByName(name))
        return false;
    m_host.loseConnection(name);
    return true;
}

void CConnectionCommands::prepareDisconnect(CDisconnectDlg& dlg) const
{
    dlg.fill(m_list);
}

void CConnectionCommands::finishDisconnect(const QString* selected)
{
    if (selected)
        closeByName(*selected);
    for (CQuorvel64Doc* doc : m_host.documents()) {
        doc->pollDefinition.completionCode = CModbusMsg::NotConnected;
        doc->notifyViews(CQuorvel64Doc::HintNewData);
    }
    setConnectionCaption(QString());
}

bool CConnectionCommands::event(QEvent* e)
{
    if (e->type() == CLibraryEvent::eventType()) {
        const auto* le = static_cast<CLibraryEvent*>(e);
        if (le->message() == MB_MSG_CONNECTION_EVENT)
            handleEvent(le->wparam(), le->lparam());
        return true;
    }
    return QObject::event(e);
}
