#pragma once

#include <QDateTime>

// The one place the core takes the time of day from (capture lines, document construction). Tests
// install a clock of their own; install(nullptr) goes back to the system clock.
class CClock
{
public:
    virtual ~CClock() = default;

    // Seconds since 1970.
    virtual qint64 now() const;
    // Milliseconds since 1970.
    virtual qint64 nowMs() const;
    // Local date and time of a moment given in seconds since 1970.
    virtual QDateTime localTime(qint64 seconds) const;

    static const CClock& current();
    // The clock is not owned; it must outlive its installation.
    static void install(const CClock* clock);
};
