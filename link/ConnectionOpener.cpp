/*
 * Opens connections through the library. Serial connections open at once on a COM number lent to
 * their device path, while network connections wait in a local event loop for the library's link
 * event. The opener registers a window id with the event router, so library connection events
 * reach event(). While open() waits, events for the pending handle only record the result; at
 * other times a link-terminated event closes the matching connection and emits connectionLost. A
 * connection gets enableCompletions only once it is known to be usable.
 */
#include "link/ConnectionOpener.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ConnectionUri.h"
#include "link/EventRouter.h"
#include "link/LibraryEvent.h"
#include "link/ModbusLibrary.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>

CConnectionOpener::CConnectionOpener(CConnectionList& list, QObject* parent)
    : QObject(parent), m_list(list), m_window(CEventRouter::newWindowId())
{
    CEventRouter::registerWindow(m_window, this);
}

CConnectionOpener::~CConnectionOpener()
{
    CEventRouter::unregisterWindow(m_window);
}

MbHandle CConnectionOpener::startConnect(CModbusLibrary& library, const CConnectionSettings& s)
{
    if (s.isTcp || s.isTelnet) {
        const QByteArray host = s.hostAddress.toLatin1();
        if (!s.ipv6) {
            in_addr address{};
            // Only a dotted IPv4 text is accepted here; anything else returns -1 without calling
            // the library.
            if (inet_pton(AF_INET, host.constData(), &address) != 1)
                return -1;
            // The port is cut to 16 bits, so 70000 would connect to 4464.
            const auto port = static_cast<quint16>(s.servicePort);
            return s.isTcp ? library.connectTcp(address.s_addr, port, s.link)
                           : library.connectTelnet(address.s_addr, port, s.link);
        }
        const QByteArray port = QByteArray::number(s.servicePort);
        return s.isTcp ? library.connectIp6(host.constData(), port.constData(), s.link)
                       : library.connectTelnetIp6(host.constData(), port.constData(), s.link);
    }
    // Every kind that is neither TCP nor telnet is opened as serial on portNumber.
    return library.connectSerial(s.protocol, s.portNumber, s.timeoutMs, s.serial);
}

int CConnectionOpener::freeComPort() const
{
    // Counts down from 32, so lent numbers come from the top. With COM32 taken by a serial
    // connection, it returns 31; it returns 0 when all 32 are in use.
    for (int port = 32; port >= 1; --port) {
        bool used = false;
        for (const auto& c : m_list.connections()) {
            const CConnectionSettings& s = c->settings();
            if (!s.isTcp && !s.isTelnet && !s.isModem && s.portNumber == port)
                used = true;
        }
        if (!used)
            return port;
    }
    return 0;
}

CConnect* CConnectionOpener::open(const CConnectionUri& uri, QString& error, int waitMs)
{
    CConnectionSettings settings = uri.settings;
    // Connection events are addressed to this opener's window with the message that event()
    // filters on.
    settings.link.window = m_window;
    settings.link.message = MB_MSG_CONNECTION_EVENT;
    CModbusLibrary& library = m_list.library();

    if (uri.isSerial()) {
        // Headless connections name their device directly; lend it a COM number nobody else uses.
        const int port = freeComPort();
        if (port == 0) {
            error = QStringLiteral("too many serial connections");
            return nullptr;
        }
        settings.portNumber = port;
        // The lent COM number is mapped to the device before the connect opens it.
        library.setComPortPath(port, uri.devicePath.toLocal8Bit().constData());
        const MbHandle handle = startConnect(library, settings);
        if (handle == -1) {
            error = QStringLiteral("cannot open serial device %1").arg(uri.devicePath);
            return nullptr;
        }
        CConnect* connection = m_list.add(settings, handle);
        connection->enableCompletions();
        return connection;
    }

    // An IPv6 literal is bracketed for the messages, for example [::1]:502.
    const QString where = settings.ipv6 && settings.hostAddress.contains(QLatin1Char(':'))
                              ? QStringLiteral("[%1]:%2").arg(settings.hostAddress).arg(settings.servicePort)
                              : QStringLiteral("%1:%2").arg(settings.hostAddress).arg(settings.servicePort);
    // Reset so that a result left over from an earlier open cannot end this wait.
    m_pendingResult = 0;
    const MbHandle handle = startConnect(library, settings);
    if (handle == -1) {
        error = QStringLiteral("cannot connect to %1").arg(where);
        return nullptr;
    }
    m_pending = handle;
    CConnect* connection = m_list.add(settings, handle);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The single-shot timer puts an event in the queue at the deadline, so processEvents blocked
    // in WaitForMoreEvents returns and the deadline check ends the loop.
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(waitMs);
    QDeadlineTimer deadline(waitMs);
    while (m_pendingResult == 0 && !deadline.hasExpired()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Cleared so that later events for this handle take the ordinary path in event().
    m_pending = -1;

    // The lookup also confirms the connection is still listed under this handle, since events
    // handled during the wait may have closed it.
    if (m_pendingResult == MB_EVENT_LINK_ESTABLISHED && m_list.findByHandle(handle) == connection) {
        connection->enableCompletions();
        return connection;
    }
    if (m_list.findByHandle(handle) == connection)
        m_list.closeByName(connection->name());
    // A terminated link means the server refused; no event within waitMs means no answer.
    error = m_pendingResult == MB_EVENT_LINK_TERMINATED
                ? QStringLiteral("cannot connect to %1: server not available").arg(where)
                : QStringLiteral("cannot connect to %1: no answer within %2 ms").arg(where).arg(waitMs);
    return nullptr;
}

bool CConnectionOpener::event(QEvent* e)
{
    if (e->type() != CLibraryEvent::eventType())
        return QObject::event(e);
    const auto* le = static_cast<CLibraryEvent*>(e);
    if (le->message() != MB_MSG_CONNECTION_EVENT)
        return true;
    const MbHandle handle = le->lparam();
    // Only the established and terminated codes end the wait; any other code leaves it running.
    if (handle == m_pending && m_pending != -1) {
        if (le->wparam() == MB_EVENT_LINK_ESTABLISHED || le->wparam() == MB_EVENT_LINK_TERMINATED)
            m_pendingResult = static_cast<int>(le->wparam());
        return true;
    }
    if (le->wparam() == MB_EVENT_LINK_TERMINATED) {
        if (CConnect* connection = m_list.findByHandle(handle)) {
            // The name is copied because closeByName may delete the connection. The handle is
            // invalidated before the close, and the signal is emitted only after the connection is
            // gone.
            const QString name = connection->name();
            connection->invalidateHandle();
            m_list.closeByName(name);
            Q_EMIT connectionLost(name);
        }
    }
    return true;
}
