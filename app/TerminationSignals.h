#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT and SIGTERM delivered through the event loop: while an object of this class lives, each signal
// that arrives calls the handler with its number from the event loop (the signal handler only writes a
// byte to a pipe). One at a time in a process; the default actions come back when it goes.
class CTerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit CTerminationSignals(std::function<void(int signo)> handler, QObject* parent = nullptr);
    ~CTerminationSignals() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(int)> m_handler;
};
