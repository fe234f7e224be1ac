#include "app/HeadlessSession.h"

#include "link/ConnectionUri.h"
#include "link/EventRouter.h"

#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

// The signal handler only writes to this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int signo)
{
    const char c = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

CHeadlessSession::CHeadlessSession(int pollDelayMs, QObject* parent)
    : QObject(parent), m_connections(m_library), m_connector(m_connections), m_host(&m_connections)
{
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
    if (m_signalNotifier) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        m_signalNotifier.reset();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    m_connections.closeAll();
}

CConnect* CHeadlessSession::open(const CConnectionUri& uri, QString& error, int waitMs)
{
    return m_connector.openAndWait(uri, error, waitMs);
}

void CHeadlessSession::onTerminationSignal(std::function<void(int signo)> handler)
{
    m_onSignal = std::move(handler);
    if (m_signalNotifier || ::pipe(signalPipe) != 0)
        return;
    m_signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_signalNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) == 1 && m_onSignal)
            m_onSignal(static_cast<unsigned char>(c));
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
