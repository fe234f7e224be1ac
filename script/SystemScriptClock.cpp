/*
 * Gives scripts the local time of day and one single-shot Qt timer per id. Each timer is made on
 * first use, kept in m_timers and reused afterwards.
 */
#include "script/SystemScriptClock.h"

#include <QTimer>

CSystemScriptClock::CSystemScriptClock() = default;
CSystemScriptClock::~CSystemScriptClock() = default;

QTime CSystemScriptClock::timeOfDay() const
{
    return QTime::currentTime();
}

void CSystemScriptClock::startTimer(int id, int ms)
{
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // The timer itself is the lambda's context, so the connection lasts only as long as that
        // timer.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { fire(id); });
    }
    // A negative delay counts as 0. Starting a timer that is already running restarts it,
    // replacing its pending timeout.
    timer->start(ms < 0 ? 0 : ms);
}

void CSystemScriptClock::stopTimer(int id)
{
    const auto it = m_timers.find(id);
    // An id that was never started has no timer, and stopping it does nothing.
    if (it != m_timers.end())
        it->second->stop();
}
