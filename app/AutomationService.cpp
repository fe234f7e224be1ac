#include "app/AutomationService.h"

#include "app/AppPaths.h"
#include "app/ApplicationInterface.h"
#include "app/ChildFrame.h"
#include "app/ConnectionCommands.h"
#include "app/DocumentBusObject.h"
#include "app/MainFrame.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ConnectionUri.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDialog>
#include <QMdiSubWindow>
#include <QStringList>
#include <QTimer>

const QString CAutomationService::ServiceName = QStringLiteral("Quorvel64.Application");
const QString CAutomationService::ApplicationName = CAppPaths::applicationId();
const QString CAutomationService::ObjectPath = QStringLiteral("/Quorvel64");

namespace {

const QString kConnectFailed = QStringLiteral("Quorvel64.Error.ConnectionFailed");

// How long Connect waits for a TCP or Telnet link to be established.
constexpr int kConnectWaitMs = 10000;
// How many Connect calls may wait for their links at once; further calls are refused at once.
constexpr int kMaxWaitingConnects = 16;

// How often a released window whose dialogs are still returning looks again.
constexpr int kReleaseRetryMs = 50;

} // namespace

CAutomationService::CAutomationService(CMainFrame& frame, CDocumentHost& host, CConnectionCommands& commands,
                                       CAutomationTimer& timer, QObject* parent)
    : CBusObject(QStringLiteral("Quorvel64.Application"), kApplicationInterfaceXml, parent), m_frame(frame),
      m_host(host), m_commands(commands), m_timer(timer),
      m_documents(std::make_unique<CDocumentBusObject>(*this)), m_bus(QStringLiteral("none"))
{}

CAutomationService::~CAutomationService()
{
    if (m_registered) {
        m_bus.unregisterService(ServiceName);
        m_bus.unregisterService(ApplicationName);
        m_bus.unregisterObject(CDocumentBusObject::BasePath, QDBusConnection::UnregisterTree);
        m_bus.unregisterObject(ObjectPath, QDBusConnection::UnregisterTree);
    }
    // Calls waiting for their connection get an answer rather than a time-out.
    for (const auto& [name, messages] : m_waitingConnects) {
        for (const QDBusMessage& message : messages)
            m_bus.send(message.createErrorReply(kConnectFailed, QStringLiteral("the application is ending")));
    }
}

CAutomationService::Registration CAutomationService::registerOnBus(QString& error)
{
    m_bus = QDBusConnection::sessionBus();
    if (!m_bus.isConnected()) {
        error = m_bus.lastError().message();
        if (error.isEmpty())
            error = QStringLiteral("no D-Bus session bus");
        return Registration::NoBus;
    }
    if (!m_bus.registerVirtualObject(ObjectPath, this, QDBusConnection::SingleNode) ||
        !m_bus.registerVirtualObject(CDocumentBusObject::BasePath, m_documents.get(),
                                     QDBusConnection::SubPath)) {
        error = QStringLiteral("cannot register %1 on the session bus").arg(ObjectPath);
        m_bus.unregisterObject(ObjectPath, QDBusConnection::UnregisterTree);
        return Registration::NoBus;
    }
    // Both names or none: a client of either name finds the same application.
    QStringList owned;
    for (const QString& name : {ApplicationName, ServiceName}) {
        if (m_bus.registerService(name)) {
            owned << name;
            continue;
        }
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(name);
        error = owner.isValid() ? QStringLiteral("%1 is served by process %2").arg(name).arg(owner.value())
                                : QStringLiteral("%1 is taken on the session bus").arg(name);
        for (const QString& got : owned)
            m_bus.unregisterService(got);
        m_bus.unregisterObject(CDocumentBusObject::BasePath, QDBusConnection::UnregisterTree);
        m_bus.unregisterObject(ObjectPath, QDBusConnection::UnregisterTree);
        return Registration::NameTaken;
    }
    m_registered = true;
    return Registration::Registered;
}

CQuorvel64Doc* CAutomationService::documentById(qint32 ownerId) const
{
    for (CQuorvel64Doc* doc : m_host.documents()) {
        if (doc->ownerId() == ownerId)
            return doc;
    }
    return nullptr;
}

bool CAutomationService::isClientDocument(const CQuorvel64Doc& doc) const
{
    return m_clientDocuments.count(doc.ownerId()) != 0;
}

QDBusObjectPath CAutomationService::CreateDocument()
{
    // A client connects and then creates its documents: they take the connection it named, also one
    // that was open already, rather than whichever connection was opened last.
    const bool named = !m_connected.isEmpty() && m_commands.connector().connections().find(m_connected);
    return createDocument(named ? m_connected : QString());
}

QDBusObjectPath CAutomationService::CreateDocumentOn(const QString& connection, const QDBusMessage& message)
{
    if (!m_commands.connector().connections().find(connection)) {
        fail(m_bus, message, QDBusError::InvalidArgs,
             QStringLiteral("no connection named \"%1\" is open").arg(connection));
        return {};
    }
    return createDocument(connection);
}

QDBusObjectPath CAutomationService::createDocument(const QString& connection)
{
    // A scan window, whatever kind the menus chose last.
    m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
    CChildFrame* frame = m_frame.newDocument();
    CQuorvel64Doc& doc = frame->document();
    if (!connection.isEmpty())
        doc.setConnectionName(connection);
    m_clientDocuments.insert(doc.ownerId());
    connect(frame, &QObject::destroyed, this, [this, id = doc.ownerId()] { m_clientDocuments.erase(id); });
    return QDBusObjectPath(CDocumentBusObject::pathOf(doc));
}

const std::vector<CQuorvel64Doc*>& CAutomationService::busDocuments() const
{
    return m_host.documents();
}

bool CAutomationService::servesPath(const QString& path) const
{
    return path == ObjectPath;
}

void CAutomationService::serve(const QDBusMessage& call, const QDBusConnection& connection)
{
    const QString method = call.member();
    const QVariantList args = call.arguments();
    const auto path = [](const QDBusObjectPath& p) { return QVariant::fromValue(p); };
    if (method == QLatin1String("CreateDocument")) {
        reply(connection, call, {path(CreateDocument())});
    } else if (method == QLatin1String("CreateDocumentOn")) {
        const QDBusObjectPath document = CreateDocumentOn(args.at(0).toString(), call);
        if (!document.path().isEmpty())
            reply(connection, call, {path(document)});
    } else if (method == QLatin1String("ListDocuments")) {
        reply(connection, call, {QVariant::fromValue(ListDocuments())});
    } else { // Connect
        Connect(args.at(0).toString(), call);
    }
}

QList<QDBusObjectPath> CAutomationService::ListDocuments()
{
    QList<QDBusObjectPath> paths;
    for (const CQuorvel64Doc* doc : m_host.documents())
        paths << QDBusObjectPath(CDocumentBusObject::pathOf(*doc));
    return paths;
}

bool CAutomationService::release(CQuorvel64Doc& doc)
{
    if (!isClientDocument(doc))
        return false;
    m_clientDocuments.erase(doc.ownerId());
    // The window goes later; the document is the last when no other is left.
    const bool last = m_clientDocuments.empty() && m_host.documents().size() == 1;
    const QList<CChildFrame*> frames = m_frame.childFrames();
    for (CChildFrame* frame : frames) {
        if (&frame->document() != &doc)
            continue;
        doc.setModified(false); // its window closes without asking
        if (auto* window = qobject_cast<QMdiSubWindow*>(frame->parentWidget())) {
            closeWhenIdle(window, frame, m_quitWhenReleased && last);
            return true;
        }
        break;
    }
    if (m_quitWhenReleased && last) {
        // After the reply has gone out.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return true;
}

void CAutomationService::closeWhenIdle(QPointer<QMdiSubWindow> window, QPointer<CChildFrame> frame, bool quit)
{
    if (!window || !frame)
        return;
    // A dialog of the window (a write dialog the person at the screen has open) is cancelled. Code of
    // the window that waits for it is still on the stack until it returns: the window goes after that.
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        if (dialog->isVisible())
            dialog->reject();
    }
    if (frame->isBusy()) {
        QTimer::singleShot(kReleaseRetryMs, this,
                           [this, window, frame, quit] { closeWhenIdle(window, frame, quit); });
        return;
    }
    window->close();
    if (quit) {
        // After the reply has gone out.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}

void CAutomationService::Connect(const QString& connection, const QDBusMessage& message)
{
    if (m_waitingCount >= kMaxWaitingConnects) {
        m_bus.send(message.createErrorReply(
            QDBusError::LimitsExceeded,
            QStringLiteral("%1 connections are being opened; try again when one has answered")
                .arg(m_waitingCount)));
        return;
    }
    openConnection(connection, message);
}

void CAutomationService::openConnection(const QString& text, const QDBusMessage& message)
{
    CConnectionUri uri;
    QString error;
    if (!CConnectionUri::parse(text, uri, error)) {
        m_bus.send(message.createErrorReply(QDBusError::InvalidArgs, error));
        return;
    }
    CConnectionList& list = m_commands.connector().connections();
    // A script that connects again finds its connection open (or still opening): the same name, no
    // second link. Another link that would take an open connection's name (the same host on another
    // port) gets a name of its own, which the reply tells.
    QString name = uri.settings.name;
    const auto sameLink = [&uri](const CConnect& c) {
        const CConnectionSettings& s = c.settings();
        return s.kind() == uri.settings.kind() &&
               (uri.isSerial() ||
                (s.hostAddress == uri.settings.hostAddress && s.servicePort == uri.settings.servicePort));
    };
    for (int n = 1; const CConnect* open = list.find(name); ++n) {
        if (open->isOpen() && sameLink(*open)) {
            if (const auto waiting = m_waitingConnects.find(name); waiting != m_waitingConnects.end()) {
                waiting->second.push_back(message);
                ++m_waitingCount;
                return;
            }
            m_connected = name;
            m_bus.send(message.createReply(QVariant(name)));
            return;
        }
        name = uri.isSerial() || n > 1
                   ? QStringLiteral("%1 #%2").arg(uri.settings.name).arg(n + 1)
                   : QStringLiteral("%1:%2").arg(uri.settings.name).arg(uri.settings.servicePort);
    }
    uri.settings.name = name;
    m_waitingConnects[name].push_back(message);
    ++m_waitingCount;
    m_commands.connector().openAsync(uri, kConnectWaitMs, this,
                                     [this, name](CConnect* connection, const QString& why) {
                                         if (connection) {
                                             m_commands.setConnectionCaption(name);
                                             m_connected = name;
                                         }
                                         answerWaiting(name, connection ? QString() : why);
                                     });
}

void CAutomationService::answerWaiting(const QString& name, const QString& error)
{
    const auto it = m_waitingConnects.find(name);
    if (it == m_waitingConnects.end())
        return;
    const std::vector<QDBusMessage> messages = std::move(it->second);
    m_waitingConnects.erase(it);
    m_waitingCount -= int(messages.size());
    for (const QDBusMessage& message : messages) {
        m_bus.send(error.isEmpty() ? message.createReply(QVariant(name))
                                   : message.createErrorReply(kConnectFailed, error));
    }
}
