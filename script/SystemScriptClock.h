#pragma once

#include "script/ScriptClock.h"

#include <map>
#include <memory>

class QTimer;

// The real clock: the local time of day and Qt timers on the calling thread.
class CSystemScriptClock : public CScriptClock
{
public:
    CSystemScriptClock();
    ~CSystemScriptClock() override;

    QTime timeOfDay() const override;
    void startTimer(int id, int ms) override;
    void stopTimer(int id) override;

private:
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};
