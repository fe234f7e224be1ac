/*
 * Builds the stack each headless command stands on and passes link endings on as linkLost. open()
 * also gives each new link the session's poll delay. The destructor drops the signal handling
 * before it closes every connection.
 */
#include "app/HeadlessSession.h"

#include "app/TerminationSignals.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/EventRouter.h"

CHeadlessSession::CHeadlessSession(int pollDelayMs, QObject* parent)
    : QObject(parent), m_connections(m_library), m_connector(m_connections), m_host(&m_connections),
      m_pollDelayMs(pollDelayMs)
{
    // The poster is set first, in the constructor, so every event the library posts goes through
    // CEventRouter::post from the first link opened on.
    MbSetPoster(&CEventRouter::post);
    if (pollDelayMs >= 0)
        m_library.setPollDelay(pollDelayMs);
    m_host.watch(m_connector);
    connect(&m_connector, &CConnector::linkTerminated, this, [this](const QString& name, const QString&) {
        if (!name.isEmpty())
            Q_EMIT linkLost(name);
    });
    connect(&m_connector, &CConnector::serialDeviceLost, this, &CHeadlessSession::linkLost);
}

CHeadlessSession::~CHeadlessSession()
{
    // Signal delivery ends before the connections close, so a handler is never called while the
    // session is being torn down.
    m_signals.reset();
    m_connections.closeAll();
}

CConnect* CHeadlessSession::open(const CConnectionUri& uri, QString& error, int waitMs)
{
    CConnect* connection = m_connector.openAndWait(uri, error, waitMs);
    // The delay asked for holds on links of every kind, modbus/TCP too.
    if (connection && m_pollDelayMs >= 0)
        connection->setPollDelay(m_pollDelayMs);
    return connection;
}

void CHeadlessSession::onTerminationSignal(std::function<void(int signo)> handler)
{
    m_signals = std::make_unique<CTerminationSignals>(std::move(handler));
}
