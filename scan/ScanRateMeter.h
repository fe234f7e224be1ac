#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>

// Whether a scan window gets the polls its scan rate asks for, and if not, why: the scan cycle tells it
// when each scan poll goes out (with the requests queued ahead of it on the connection) and when its
// outcome arrives. Over the polls of the last few seconds it compares the rate achieved with the rate
// asked and names the larger cause of the shortfall: the connection's poll delay, the requests of other
// windows on the same connection, or the time the answers take. Times are milliseconds of any
// monotonic clock.
class CScanRateMeter
{
public:
    enum class Reason
    {
        None,       // the rate is met (or not yet known)
        PollDelay,  // the connection pauses before every request
        Shared,     // other requests on the connection go first
        SlowAnswers // the round trip itself is longer than the period
    };
    struct Verdict
    {
        Reason reason = Reason::None;
        double achievedPerSecond = 0;
        double askedPerSecond = 0;
        int pollDelayMs = 0;
        int roundTripMs = 0;
        double queuedAhead = 0;
    };

    // Forgets what was measured (a new scan rate, definition or connection).
    void reset();
    void pollIssued(qint64 nowMs, int queuedAhead);
    void pollCompleted(qint64 nowMs);

    // The verdict for a scan period (0: as fast as possible, always met) on a connection that waits
    // `pollDelayMs` before each request, over the last two seconds or four periods, whichever is
    // longer; known once polls have gone out for that long.
    Verdict verdict(qint64 nowMs, int scanRateMs, int pollDelayMs) const;
    // The status line's text for a verdict; empty when the rate is met.
    static QString text(const Verdict& verdict);

    // A shortfall of less than this share of the rate asked is timer jitter, not a fault.
    static constexpr double Tolerance = 0.1;
    static constexpr qint64 WindowMs = 2000;

private:
    struct Poll
    {
        qint64 issuedMs;
        qint64 completedMs;
        int queuedAhead;
    };
    std::deque<Poll> m_polls; // completed polls, oldest first
    qint64 m_pendingSince = -1;
    int m_pendingAhead = 0;
    qint64 m_firstIssued = -1;
};
