#pragma once

#include "app/BusObject.h"
#include "app/DocumentBusObject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

class CAutomationTimer;
class CChildFrame;
class CConnectionCommands;
class CDocumentHost;
class CMainFrame;
class CQuorvel64Doc;
class QMdiSubWindow;

// The application on the D-Bus session bus: the service org.quorvel64.Quorvel64 (the application id; the
// first name, Quorvel64.Application, is kept for the clients that use it) with the object
// /Quorvel64 (interface Quorvel64.Application, as its installed XML describes it) that creates and lists
// documents and opens connections, and the documents beneath it (CDocumentBusObject). Documents that a
// client creates live until the client releases them or the application ends; documents of the user are
// reachable too and stay.
class CAutomationService : public CBusObject, public CBusDocuments
{
    Q_OBJECT

public:
    static const QString ServiceName;     // "Quorvel64.Application"
    static const QString ApplicationName; // "org.quorvel64.Quorvel64", owned beside ServiceName
    static const QString ObjectPath;      // "/Quorvel64"

    enum class Registration
    {
        Registered,
        NameTaken, // another process serves the name
        NoBus,     // no session bus to register on
    };

    CAutomationService(CMainFrame& frame, CDocumentHost& host, CConnectionCommands& commands,
                       CAutomationTimer& timer, QObject* parent = nullptr);
    ~CAutomationService() override;

    // Registers the objects and then the name on the session bus; `error` says why not.
    Registration registerOnBus(QString& error);

    // Started for automation only: the application ends when clients have released the last document.
    void setQuitWhenReleased(bool on) { m_quitWhenReleased = on; }

    CDocumentHost& host() const { return m_host; }
    const std::vector<CQuorvel64Doc*>& busDocuments() const override;
    CAutomationTimer& timer() const override { return m_timer; }
    CQuorvel64Doc* documentById(qint32 ownerId) const override;
    bool isClientDocument(const CQuorvel64Doc& doc) const;
    // Closes the window of a document that a client created, without asking; false for documents of
    // the user. A dialog open on the window is cancelled first, and the window goes once it has
    // returned.
    bool release(CQuorvel64Doc& doc) override;

    // The methods of the interface.
    // A new scan window on the connection that the last Connect named (the newest connection before
    // any Connect).
    QDBusObjectPath CreateDocument();
    // A new scan window on the open connection of that name (as Connect returned it).
    QDBusObjectPath CreateDocumentOn(const QString& connection, const QDBusMessage& message);
    QList<QDBusObjectPath> ListDocuments();
    // Answered when the link is usable or has failed; the reply is sent then.
    void Connect(const QString& connection, const QDBusMessage& message);

protected:
    bool servesPath(const QString& path) const override;
    void serve(const QDBusMessage& call, const QDBusConnection& connection) override;

private:
    // Answers a Connect: parses the URI and opens its connection, or finds it open or opening.
    void openConnection(const QString& text, const QDBusMessage& message);
    // Answers the calls that wait for the connection `name`: its name, or the error.
    void answerWaiting(const QString& name, const QString& error);
    // Closes a released window once no modal dialog runs; then ends the application with `quit`.
    void closeWhenIdle(QPointer<QMdiSubWindow> window, QPointer<CChildFrame> frame, bool quit);
    // A client's new scan window; on `connection` when it is not empty.
    QDBusObjectPath createDocument(const QString& connection);

    CMainFrame& m_frame;
    CDocumentHost& m_host;
    CConnectionCommands& m_commands;
    CAutomationTimer& m_timer;
    std::unique_ptr<CDocumentBusObject> m_documents;
    QDBusConnection m_bus;
    bool m_registered = false;
    std::set<qint32> m_clientDocuments; // owner ids
    // Connect calls waiting for their link, by the connection's name. Opens run side by side, so a
    // slow address delays only the calls that asked for it; at most kMaxWaitingConnects calls wait.
    std::map<QString, std::vector<QDBusMessage>> m_waitingConnects;
    int m_waitingCount = 0;
    bool m_quitWhenReleased = false;
    QString m_connected; // the connection the last Connect named
};
