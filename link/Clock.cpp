/*
 * Gives the system time unless a clock was installed; current() returns the installed clock, and
 * install(nullptr) returns to the system one.
 */
#include "link/Clock.h"

namespace {

const CClock SystemClock;
const CClock* installed = nullptr;

} // namespace

qint64 CClock::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 CClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QDateTime CClock::localTime(qint64 seconds) const
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
}

const CClock& CClock::current()
{
    return installed ? *installed : SystemClock;
}

void CClock::install(const CClock* clock)
{
    installed = clock;
}
