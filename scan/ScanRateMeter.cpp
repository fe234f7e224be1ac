#include "scan/ScanRateMeter.h"

#include <algorithm>

namespace {
// Completed polls kept: enough for the window at any rate a window can reach.
constexpr size_t kMaxPolls = 4096;
// Polls older than this are of no window (periods of up to a quarter of it).
constexpr qint64 kKeepMs = 600'000;
} // namespace

void CScanRateMeter::reset()
{
    m_polls.clear();
    m_pendingSince = -1;
    m_pendingAhead = 0;
    m_firstIssued = -1;
}

void CScanRateMeter::pollIssued(qint64 nowMs, int queuedAhead)
{
    m_pendingSince = nowMs;
    m_pendingAhead = std::max(0, queuedAhead);
    if (m_firstIssued < 0)
        m_firstIssued = nowMs;
}

void CScanRateMeter::pollCompleted(qint64 nowMs)
{
    if (m_pendingSince < 0)
        return;
    m_polls.push_back({m_pendingSince, nowMs, m_pendingAhead});
    m_pendingSince = -1;
    while (m_polls.size() > kMaxPolls ||
           (m_polls.size() > 2 && m_polls.front().completedMs < nowMs - kKeepMs))
        m_polls.pop_front();
}

CScanRateMeter::Verdict CScanRateMeter::verdict(qint64 nowMs, int scanRateMs, int pollDelayMs) const
{
    Verdict v;
    // Long enough for several periods, so that where a window's edges fall costs one poll at most.
    const qint64 window = std::max<qint64>(WindowMs, 4 * qint64(scanRateMs));
    if (scanRateMs <= 0 || m_firstIssued < 0 || nowMs - m_firstIssued < window)
        return v;
    v.askedPerSecond = 1000.0 / scanRateMs;
    // The polls completed in the last window; a poll still out counts from the time it has waited.
    int count = 0;
    qint64 roundTrips = 0;
    qint64 ahead = 0;
    for (auto it = m_polls.rbegin(); it != m_polls.rend() && it->completedMs > nowMs - window; ++it) {
        ++count;
        roundTrips += it->completedMs - it->issuedMs;
        ahead += it->queuedAhead;
    }
    v.achievedPerSecond = count * 1000.0 / window;
    const double expected = v.askedPerSecond * window / 1000.0;
    if (count >= expected * (1 - Tolerance) - 1)
        return v;
    if (count > 0) {
        v.roundTripMs = int(roundTrips / count);
        v.queuedAhead = double(ahead) / count;
    } else if (m_pendingSince >= 0) {
        v.roundTripMs = int(nowMs - m_pendingSince);
        v.queuedAhead = m_pendingAhead;
    }
    v.pollDelayMs = std::max(0, pollDelayMs);
    // Each request on the connection costs its poll delay and its own exchange; this poll waited for
    // those ahead of it and then for its own.
    const double perRequest = v.roundTripMs / (1 + v.queuedAhead);
    if (v.pollDelayMs > 0 && v.pollDelayMs * 2 >= perRequest)
        v.reason = Reason::PollDelay;
    else if (v.queuedAhead >= 0.5)
        v.reason = Reason::Shared;
    else
        v.reason = Reason::SlowAnswers;
    return v;
}

QString CScanRateMeter::text(const Verdict& v)
{
    QString why;
    switch (v.reason) {
    case Reason::None:
        return {};
    case Reason::PollDelay:
        why = QStringLiteral("poll delay %1 ms on the connection").arg(v.pollDelayMs);
        break;
    case Reason::Shared:
        why = QStringLiteral("%1 requests ahead on the connection").arg(v.queuedAhead, 0, 'f', 1);
        break;
    case Reason::SlowAnswers:
        why = QStringLiteral("answers take %1 ms").arg(v.roundTripMs);
        break;
    }
    return QStringLiteral("** Scan rate not met: %1 of %2 polls/s, %3 **")
        .arg(v.achievedPerSecond, 0, 'f', 1)
        .arg(v.askedPerSecond, 0, 'f', 1)
        .arg(why);
}
