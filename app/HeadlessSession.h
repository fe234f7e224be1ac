#pragma once

#include "link/ConnectionList.h"
#include "link/Connector.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"

#include <QObject>

#include <functional>
#include <memory>

class CConnect;
class CConnectionUri;
class CTerminationSignals;

// What every headless command stands on: the real library with its poster, the connection list, the
// connector and the document host that watches it; SIGINT and SIGTERM delivered through the event loop.
// Needs a QCoreApplication.
class CHeadlessSession : public QObject
{
    Q_OBJECT

public:
    // `pollDelayMs` below 0 keeps the library's own and each link's default; otherwise every link the
    // session opens waits it.
    explicit CHeadlessSession(int pollDelayMs, QObject* parent = nullptr);
    ~CHeadlessSession() override;

    CConnectionList& connections() { return m_connections; }
    CConnector& connector() { return m_connector; }
    CDocumentHost& host() { return m_host; }

    // Opens the connection and waits until it is usable (see CConnector::openAndWait).
    CConnect* open(const CConnectionUri& uri, QString& error, int waitMs = 10000);

    // From now on SIGINT and SIGTERM call `handler` with the signal's number from the event loop (not
    // from the signal handler), once for every signal that arrives.
    void onTerminationSignal(std::function<void(int signo)> handler);

Q_SIGNALS:
    // A link that was usable ended (a TCP or Telnet link, or the device of a serial line went away).
    void linkLost(const QString& name);

private:
    CMbmasterLibrary m_library;
    CConnectionList m_connections;
    CConnector m_connector;
    CDocumentHost m_host;
    std::unique_ptr<CTerminationSignals> m_signals;
    int m_pollDelayMs;
};
