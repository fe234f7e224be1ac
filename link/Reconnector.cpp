/*
 * Keeps one entry per lost connection, keyed by name, and drives its reconnection with one
 * single-shot timer. linkLost() creates an entry, or counts one more failure for an entry already
 * present. attemptDue() calls the opener for entries whose due time has passed. linkBack(),
 * cancel() and a GiveUp result remove entries. Each of these changes ends in schedule(), which
 * starts the timer for the nearest due time or countdown second; wake() runs attemptDue() and then
 * signals countdown. Times come from CClock::current().
 */
#include "link/Reconnector.h"

#include "link/Clock.h"

#include <algorithm>

CReconnector::CReconnector(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CReconnector::wake);
}

CReconnector::~CReconnector() = default;

int CReconnector::backOffMs(int firstMs, int failures)
{
    // The ceiling is at least the first wait, so a first wait longer than kReconnectMaxMs is never
    // cut down.
    const qint64 ceiling = std::max<qint64>(firstMs, CConnectionSettings::kReconnectMaxMs);
    // A first wait of 0 or less counts as 1 ms, so that doubling makes progress.
    qint64 wait = std::max(firstMs, 1);
    // For example, firstMs 1000 and 3 failures double to 2000, 4000, then 8000, when the ceiling
    // is above that. The loop stops once the ceiling is reached, and qint64 holds the last
    // doubling without overflow.
    for (int i = 0; i < failures && wait < ceiling; ++i)
        wait *= 2;
    return int(std::min(wait, ceiling));
}

bool CReconnector::linkLost(const CConnectionSettings& settings, const QString& why)
{
    // An entry already present means a link reopened by this object ended, so it counts as a
    // failed attempt and the back-off keeps growing.
    const auto found = m_entries.find(settings.name);
    if (found != m_entries.end()) {
        // An attempt's link ended before it was usable.
        found->second.attempting = false;
        failed(found->second, settings.name, why);
        return true;
    }
    const int first = settings.reconnectFirstMs();
    // The connection does not ask for reconnection: nothing is stored, and the caller learns this
    // from false.
    if (first <= 0)
        return false;
    Entry entry;
    entry.settings = settings;
    entry.lostAtMs = CClock::current().nowMs();
    entry.waitMs = first;
    entry.dueMs = entry.lostAtMs + first;
    entry.why = why;
    m_entries[settings.name] = entry;
    // A failures count of 0 marks the first loss rather than a failed attempt.
    Q_EMIT reconnecting(settings.name, 0, first);
    schedule();
    return true;
}

void CReconnector::failed(Entry& entry, const QString& name, const QString& why)
{
    ++entry.failures;
    // An empty reason keeps the previous one, so reason() still has something to show.
    if (!why.isEmpty())
        entry.why = why;
    entry.waitMs = backOffMs(entry.settings.reconnectFirstMs(), entry.failures);
    // The due time counts from now, not from the old due time, so a slow attempt pushes the next
    // one back.
    entry.dueMs = CClock::current().nowMs() + entry.waitMs;
    Q_EMIT reconnecting(name, entry.failures, entry.waitMs);
    schedule();
}

void CReconnector::linkBack(const QString& name)
{
    // An unknown name is ignored: no signal and no rescheduling.
    if (m_entries.erase(name) == 0)
        return;
    Q_EMIT restored(name);
    schedule();
}

bool CReconnector::cancel(const QString& name)
{
    if (m_entries.erase(name) == 0)
        return false;
    // The empty reason distinguishes a cancel from a GiveUp, which carries the opener's reason.
    Q_EMIT abandoned(name, QString());
    schedule();
    return true;
}

void CReconnector::cancelAll()
{
    // Clears all entries without emitting abandoned for each one.
    m_entries.clear();
    m_timer.stop();
}

QStringList CReconnector::names() const
{
    QStringList list;
    for (const auto& [name, entry] : m_entries)
        list << name;
    return list;
}

QString CReconnector::statusText(const QString& name) const
{
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
        return {};
    const Entry& e = found->second;
    const CClock& clock = CClock::current();
    const QString lost = clock.localTime(e.lostAtMs / 1000).toString(QStringLiteral("HH:mm:ss"));
    if (e.attempting)
        return QStringLiteral("link lost at %1 \u2014 reconnecting now").arg(lost);
    // Whole seconds, rounded up: "in 1 s" until the attempt is made.
    const qint64 left = std::max<qint64>(0, e.dueMs - clock.nowMs());
    // The count is rounded up: 1 ms left shows 1 s, 1001 ms shows 2 s, and only 0 ms shows 0 s.
    return QStringLiteral("link lost at %1 \u2014 reconnecting in %2 s").arg(lost).arg((left + 999) / 1000);
}

QString CReconnector::reason(const QString& name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? QString() : found->second.why;
}

int CReconnector::currentWaitMs(const QString& name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? -1 : found->second.waitMs;
}

int CReconnector::failedAttempts(const QString& name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? 0 : found->second.failures;
}

void CReconnector::attemptDue()
{
    const qint64 now = CClock::current().nowMs();
    // Names are collected first because the opener may erase entries (through linkBack or cancel)
    // while the loop runs, which would invalidate a live map iterator.
    QStringList due;
    for (const auto& [name, entry] : m_entries) {
        if (!entry.attempting && entry.dueMs <= now)
            due << name;
    }
    // An attempt may end inside the opener (a serial line is usable at once, or refused): each name
    // is looked up again.
    for (const QString& name : due) {
        auto found = m_entries.find(name);
        if (found == m_entries.end() || found->second.attempting)
            continue;
        // The entry is marked before the call, so a schedule() run during the opener skips it and
        // statusText() shows "reconnecting now".
        found->second.attempting = true;
        // The settings are copied because the entry may be erased while the opener runs.
        const CConnectionSettings settings = found->second.settings;
        Q_EMIT attempting(name);
        QString why;
        const Attempt attempt = m_opener(settings, why);
        // The name is looked up again because the earlier iterator may refer to an entry erased
        // during the call.
        found = m_entries.find(name);
        if (found == m_entries.end())
            continue; // usable at once, or cancelled
        switch (attempt) {
        case Attempt::Started:
            // The entry stays attempting until linkBack() or linkLost() reports how the connect
            // call ended.
            break;
        case Attempt::Failed:
            found->second.attempting = false;
            failed(found->second, name, why);
            break;
        case Attempt::GiveUp:
            m_entries.erase(found);
            Q_EMIT abandoned(name, why);
            break;
        }
    }
    schedule();
}

void CReconnector::wake()
{
    attemptDue();
    // No countdown signal is sent once nothing waits.
    if (!m_entries.empty())
        Q_EMIT countdown();
}

void CReconnector::schedule()
{
    const qint64 now = CClock::current().nowMs();
    qint64 next = -1;
    for (const auto& [name, entry] : m_entries) {
        // An entry in an attempt has no due time; its outcome arrives from outside.
        if (entry.attempting)
            continue;
        const qint64 left = std::max<qint64>(0, entry.dueMs - now);
        // Wake when the attempt is due, or when its countdown shows one second less.
        const qint64 step = left % 1000 == 0 ? std::min<qint64>(left, 1000) : left % 1000;
        next = next < 0 ? step : std::min(next, step);
    }
    // With nothing waiting, the timer is stopped so that wake() does not run needlessly.
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(next));
}
