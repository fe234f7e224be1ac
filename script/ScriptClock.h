#pragma once

#include <QTime>

#include <functional>

// Where the script runner takes its time of day and its one-shot timers from, so that tests can set
// the time and fire the timers themselves.
class CScriptClock
{
public:
    virtual ~CScriptClock() = default;

    virtual QTime timeOfDay() const = 0;
    // Starts (or restarts) the one-shot timer `id`; it fires once after `ms` milliseconds.
    virtual void startTimer(int id, int ms) = 0;
    virtual void stopTimer(int id) = 0;

    // Who is told when a timer fires.
    void setHandler(std::function<void(int)> handler) { m_handler = std::move(handler); }

protected:
    void fire(int id)
    {
        if (m_handler)
            m_handler(id);
    }

private:
    std::function<void(int)> m_handler;
};
