/*
 * Routes SIGINT and SIGTERM into the Qt event loop. The signal handler only writes the signal
 * number as one byte to a process-wide pipe, and a QSocketNotifier on the pipe's read end reads
 * that byte and calls the stored handler from the event loop.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

// The signal handler only writes to this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int signo)
{
    const char c = static_cast<char>(signo);
    // Only a one-byte write happens inside the handler; its result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int signo)> handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // When the pipe is already open or cannot be created, no notifier is made: the signals keep
    // their actions and the destructor does nothing.
    if (signalPipe[0] != -1 || ::pipe(signalPipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) == 1 && m_handler)
            m_handler(static_cast<unsigned char>(c));
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_notifier)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
