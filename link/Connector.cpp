/*
 * Opens, watches and closes connections for one event window registered with CEventRouter, using
 * CConnectionList as the store of open connections. open() starts the library's connect call and
 * lists the connection; a link that is not usable at once waits for MB_EVENT_LINK_ESTABLISHED or
 * MB_EVENT_LINK_TERMINATED, which arrive as CLibraryEvents through event() and handleEvent().
 * openAsync records each pending network open in m_opening along with a timer. settle() removes
 * that entry before acting, so it finishes each open once, whether by event or by timeout, and
 * calls the callback only while its context object still exists. A lost link is closed and handed
 * to m_reconnector, which reopens it through reopen(); connectionUsable clears the lost reason and
 * tells the reconnector the link is back.
 */
#include "link/Connector.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ConnectionUri.h"
#include "link/EventRouter.h"
#include "link/LibraryEvent.h"
#include "link/ModbusLibrary.h"
#include "link/ModbusTypes.h"

#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

// The name given to the connection that an answered modem call produces; a failed call closes the
// connection under this name.
const QString kModemName = QStringLiteral("MODEM");

} // namespace

CConnector::CConnector(CConnectionList& list, QObject* parent)
    : QObject(parent), m_list(list), m_window(CEventRouter::newWindowId()),
      m_resolver(&CConnector::resolveHost),
      m_reconnector([this](const CConnectionSettings& s, QString& why) { return reopen(s, why); })
{
    // Registering the window is what routes library events for m_window to event(); the destructor
    // undoes it.
    CEventRouter::registerWindow(m_window, this);
    connect(this, &CConnector::connectionUsable, this, [this](const QString& name) {
        m_lostReasons.remove(name);
        m_reconnector.linkBack(name);
    });
}

CConnector::~CConnector()
{
    CEventRouter::unregisterWindow(m_window);
}

// A dotted IPv4 text is converted without a lookup. Anything else goes through getaddrinfo
// restricted to IPv4, and only the first result is used. The address is stored in network byte
// order. A failed lookup gives InvalidAddress, and a first result that is not IPv4 gives
// InvalidName.
CConnector::Failure CConnector::resolveHost(const QString& text, quint32& address)
{
    const QByteArray host = text.toLatin1();
    in_addr dotted{};
    if (inet_pton(AF_INET, host.constData(), &dotted) == 1) {
        address = dotted.s_addr;
        return Failure::None;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) != 0 || !result)
        return Failure::InvalidAddress;
    Failure outcome = Failure::InvalidName;
    if (result->ai_addr && result->ai_family == AF_INET) {
        address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        outcome = Failure::None;
    }
    freeaddrinfo(result);
    return outcome;
}

MbHandle CConnector::startConnect(const CConnectionSettings& s, Failure& failure)
{
    const LinkKindTraits& kind = s.traits();
    failure = Failure::None;
    LinkTarget target;
    target.kind = kind.kind;
    if (kind.network) {
        target.link = s.link;
        const QString host = s.hostAddress.isEmpty() ? s.name : s.hostAddress;
        // Only kinds connected by address, with ipv6 at 0, are resolved here into a numeric
        // target; every other network link passes the host as text.
        if (kind.byAddress && !s.ipv6) {
            failure = m_resolver(host, target.ipv4);
            if (failure != Failure::None)
                return -1;
            target.byAddress = true;
            target.servicePort = static_cast<quint16>(s.servicePort);
        } else {
            // Connected by text: the library resolves names to IPv4 and IPv6 alike, and TLS checks the
            // server's certificate against the name as written.
            target.host = host.left(200).toUtf8();
            target.port = QByteArray::number(s.servicePort);
        }
        if (kind.tlsFiles) {
            target.caFile = s.tlsCaFile.toLocal8Bit();
            target.certFile = s.tlsCertFile.toLocal8Bit();
            target.keyFile = s.tlsKeyFile.toLocal8Bit();
        }
    } else {
        // An invalid serial protocol returns -1 without calling the library, and `failure` stays
        // None, which open() reports as Refused.
        if (!Protocol::isValid(s.protocol))
            return -1;
        target.protocol = s.protocol;
        target.comPort = s.portNumber;
        target.timeoutMs = s.timeoutMs;
        target.serial = s.serial;
    }
    return m_list.library().connect(target);
}

CConnect* CConnector::open(CConnectionSettings settings, Failure* failure)
{
    // Set on the local copy so the library posts this link's events to this object's window.
    settings.link.window = m_window;
    settings.link.message = MB_MSG_CONNECTION_EVENT;
    // The record says its kind one way only: one flag, and no mark that another kind's record left.
    settings.setKind(settings.kind());
    // A duplicate name is refused before any library call is made.
    if (m_list.find(settings.name)) {
        if (failure)
            *failure = Failure::NameInUse;
        return nullptr;
    }
    Failure why = Failure::None;
    // Cleared so that a message left from an earlier open is never reported for this one.
    m_openError.clear();
    const MbHandle handle = startConnect(settings, why);
    const LinkKindTraits& kind = settings.traits();
    if (handle == -1) {
        // Only after a serial connect call that was made: the library's answer belongs to it.
        if (!kind.network && Protocol::isValid(settings.protocol))
            m_openError = QString::fromLocal8Bit(m_list.library().openError());
        if (failure)
            *failure = why == Failure::None ? Failure::Refused : why;
        return nullptr;
    }
    if (failure)
        *failure = Failure::None;
    CConnect* connection = m_list.add(settings, handle);
    if (!kind.usableAtOnce) {
        // Usable when the library reports the link established; a window restored with this
        // connection's name may ask before that.
        connection->holdUntilUsable();
    } else {
        connection->enableCompletions();
        // A serial line has no connection events: the library's "not connected" for a request is how
        // a device that went away shows. The connection is closed then, as a TCP link that ends is.
        connect(connection, &CConnect::deviceLost, this, [this, name = settings.name, connection] {
            // Ignores the signal if the name now belongs to another connection, or to none at all.
            if (m_list.find(name) != connection)
                return;
            const CConnectionSettings lost = connection->settings();
            // Read before the connection is closed. The loss of a reconnect attempt does not emit
            // linkReconnecting again, just as handleEvent behaves.
            const bool attempt = m_reconnector.isReconnecting(name);
            m_lostReasons.insert(name, QStringLiteral("the device is gone"));
            closeConnection(name);
            // If the reconnector does not take the lost link, serialDeviceLost reports it.
            if (!m_reconnector.linkLost(lost, QStringLiteral("the device is gone")))
                Q_EMIT serialDeviceLost(name);
            else if (!attempt)
                Q_EMIT linkReconnecting(name, QStringLiteral("%1: the device is gone").arg(name));
        });
        // A link that is usable at once is announced straight away; there is no connection event
        // to wait for.
        Q_EMIT connectionUsable(settings.name);
    }
    return connection;
}

int CConnector::freeComPort() const
{
    // Searches down from 32 for a number that no listed Serial connection uses: if 32 and 31 are
    // taken, the result is 30. When all 32 are taken, it returns 0.
    for (int port = 32; port >= 1; --port) {
        bool used = false;
        for (const auto& c : m_list.connections()) {
            const CConnectionSettings& s = c->settings();
            if (s.kind() == LinkKind::Serial && s.portNumber == port)
                used = true;
        }
        if (!used)
            return port;
    }
    return 0;
}

QString CConnector::addressText(const CConnectionSettings& settings)
{
    const QString host = settings.hostAddress.isEmpty() ? settings.name : settings.hostAddress;
    // A host containing ':' is bracketed: "::1" on port 502 gives "[::1]:502", while "plc" gives
    // "plc:502".
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(settings.servicePort)
                                           : QStringLiteral("%1:%2").arg(host).arg(settings.servicePort);
}

void CConnector::openAsync(const CConnectionUri& uri, int waitMs, QObject* context, Opened done)
{
    const QPointer<QObject> guard(context);
    // Captures by reference, which works because finish is called only while openAsync is still
    // running. The guard skips the callback once the context object is gone.
    const auto finish = [&](CConnect* connection, const QString& error) {
        if (guard)
            done(connection, error);
    };
    CConnectionSettings settings = uri.settings;
    if (uri.isSerial()) {
        // Headless connections name their device directly; lend it a COM number nobody else uses.
        const int port = freeComPort();
        if (port == 0) {
            finish(nullptr, QStringLiteral("too many serial connections"));
            return;
        }
        settings.portNumber = port;
        // The device path is registered under the lent COM number before open(), because the
        // serial target carries only the number.
        m_list.library().setComPortPath(port, uri.devicePath.toLocal8Bit().constData());
        Failure failure = Failure::None;
        CConnect* connection = open(settings, &failure);
        finish(connection, connection                      ? QString()
                           : failure == Failure::NameInUse ? nameInUseText(settings.name)
                           : m_openError.isEmpty()
                               ? QStringLiteral("cannot open serial device %1").arg(uri.devicePath)
                               : m_openError);
        return;
    }

    // Built before open(), so the failure messages can name the address even when no connection
    // exists.
    const QString where = addressText(settings);
    Failure failure = Failure::None;
    CConnect* connection = open(settings, &failure);
    if (!connection) {
        finish(nullptr, failure == Failure::NameInUse ? nameInUseText(settings.name)
                                                      : QStringLiteral("cannot connect to %1").arg(where));
        return;
    }
    const MbHandle handle = connection->handle();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A timeout settles with event 0, which is neither established nor terminated and therefore
    // produces the no-answer message.
    connect(timer, &QTimer::timeout, this, [this, handle] { settle(handle, 0); });
    m_opening[handle] = Opening{connection, where, waitMs, guard, std::move(done), timer};
    timer->start(waitMs);
}

void CConnector::settle(MbHandle handle, qint64 event)
{
    const auto it = m_opening.find(handle);
    if (it == m_opening.end())
        return;
    // The entry is moved out and erased before anything else, so a later event or timeout for the
    // same handle returns early.
    Opening opening = std::move(it->second);
    m_opening.erase(it);
    opening.timer->stop();
    opening.timer->deleteLater(); // it may be the sender that called here

    CConnect* connection = opening.connection;
    // The connection may have been closed, or its handle reused, while the open was pending; only
    // the same connection listed under this handle counts.
    const bool listed = m_list.findByHandle(handle) == connection;
    QString error;
    if (event == MB_EVENT_LINK_ESTABLISHED && listed) {
        if (opening.context)
            opening.done(connection, error);
        return;
    }
    // Why the link ended is asked before the connection is closed, which forgets it.
    QString why;
    if (event == MB_EVENT_LINK_TERMINATED)
        why = QString::fromUtf8(m_list.library().linkError(handle));
    // On a timeout or a failure, a connection that is still listed is closed, so a failed open
    // leaves nothing behind.
    if (listed)
        m_list.closeByName(connection->name());
    if (why.isEmpty() && event == MB_EVENT_LINK_TERMINATED)
        why = QStringLiteral("server not available");
    // For example: "cannot connect to plc:502: no answer within 10000 ms", or the library's reason
    // after a terminated link.
    error = !why.isEmpty() ? QStringLiteral("cannot connect to %1: %2").arg(opening.where, why)
                           : QStringLiteral("cannot connect to %1: no answer within %2 ms")
                                 .arg(opening.where)
                                 .arg(opening.waitMs);
    if (opening.context)
        opening.done(nullptr, error);
}

CConnect* CConnector::openAndWait(const CConnectionUri& uri, QString& error, int waitMs)
{
    bool settled = false;
    CConnect* result = nullptr;
    // The object itself is the context, so the callback runs as long as this object lives.
    openAsync(uri, waitMs, this, [&](CConnect* connection, const QString& why) {
        result = connection;
        error = why;
        settled = true;
    });
    QEventLoop loop;
    // Runs a nested event loop, so the library's events and the timer are processed while waiting
    // for the callback.
    while (!settled)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

QString CConnector::nameInUseText(const QString& name)
{
    return QStringLiteral("a connection named \"%1\" is open already").arg(name);
}

bool CConnector::closeByName(const QString& nameRef)
{
    // A copy: the name may be the closing connection's own, which goes with it.
    const QString name = nameRef;
    // Cancels a pending reconnect first. If nothing is open but a reconnect was waiting,
    // connectionClosed is still emitted and the result is true.
    const bool waiting = m_reconnector.cancel(name);
    if (closeConnection(name))
        return true;
    if (waiting)
        Q_EMIT connectionClosed(name);
    return waiting;
}

bool CConnector::closeConnection(const QString& nameRef)
{
    const QString name = nameRef; // may be the closing connection's own
    if (!m_list.closeByName(name))
        return false;
    // Emitted only when the list actually closed a connection under that name.
    Q_EMIT connectionClosed(name);
    return true;
}

CReconnector::Attempt CConnector::reopen(const CConnectionSettings& settings, QString& why)
{
    Failure failure = Failure::None;
    if (open(settings, &failure))
        return CReconnector::Attempt::Started;
    switch (failure) {
    case Failure::NameInUse:
        why = nameInUseText(settings.name);
        // NameInUse gives up; every other failure returns Failed together with a reason.
        return CReconnector::Attempt::GiveUp;
    case Failure::InvalidAddress:
    case Failure::InvalidName:
        why = QStringLiteral("the host name does not resolve");
        break;
    default:
        why = m_openError.isEmpty() ? QStringLiteral("the connect call was refused") : m_openError;
        break;
    }
    return CReconnector::Attempt::Failed;
}

void CConnector::handleEvent(qint64 event, qint64 handle)
{
    // Every event is re-emitted before it is handled, including the kinds this switch ignores.
    Q_EMIT connectionEvent(event, handle);
    switch (event) {
    case MB_EVENT_CALL_CONNECTED: {
        // The modem connection is built from m_pendingCall, under the fixed name, and is usable at
        // once.
        CConnectionSettings s = m_pendingCall;
        s.name = kModemName;
        s.setKind(LinkKind::Modem);
        CConnect* connection = m_list.add(s, handle);
        connection->enableCompletions();
        Q_EMIT callConnected(s.name);
        Q_EMIT connectionUsable(s.name);
        break;
    }
    case MB_EVENT_CALL_FAILED:
        closeByName(kModemName);
        Q_EMIT callFailed();
        break;
    case MB_EVENT_LINK_ESTABLISHED:
        // Completions are enabled before settle() reports success, so the caller gets a connection
        // that is already usable.
        if (CConnect* connection = m_list.findByHandle(handle)) {
            connection->enableCompletions();
            Q_EMIT connectionUsable(connection->name());
        }
        settle(handle, event);
        break;
    case MB_EVENT_LINK_TERMINATED: {
        if (m_opening.contains(handle)) {
            // A connect that failed: whoever opened it reports it.
            settle(handle, event);
            return;
        }
        // For a handle that is not listed, linkTerminated is emitted with an empty name and an
        // empty description.
        QString name;
        QString description;
        if (CConnect* connection = m_list.findByHandle(handle)) {
            // Named before it goes: with several connections the user must see which one ended.
            name = connection->name();
            description = QStringLiteral("%1 (%2)").arg(name, addressText(connection->settings()));
            // Asked before the connection is closed, which forgets it.
            const QString why = QString::fromUtf8(m_list.library().linkError(handle));
            if (!why.isEmpty())
                description += QStringLiteral(": ") + why;
            const CConnectionSettings lost = connection->settings();
            // The link of an attempt to make it again that ended is no news: the reconnector says so.
            const bool attempt = m_reconnector.isReconnecting(name);
            m_lostReasons.insert(name, why);
            // The handle is invalidated before the connection is closed.
            connection->invalidateHandle();
            closeConnection(name);
            // When the reconnector takes the lost link, linkTerminated is not emitted.
            if (m_reconnector.linkLost(lost, why)) {
                if (!attempt)
                    Q_EMIT linkReconnecting(name, description);
                break;
            }
        }
        Q_EMIT linkTerminated(name, description);
        break;
    }
    default:
        break;
    }
}

bool CConnector::event(QEvent* e)
{
    // takeOver is called for every incoming event, whatever its type.
    CLibraryEvent::takeOver(e);
    if (e->type() == CLibraryEvent::eventType()) {
        const auto* le = static_cast<CLibraryEvent*>(e);
        if (le->message() == MB_MSG_CONNECTION_EVENT)
            handleEvent(le->wparam(), le->lparam());
        // A library event is consumed even when it carries some other message.
        return true;
    }
    return QObject::event(e);
}
