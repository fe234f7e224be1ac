#pragma once

#include "link/ConnectionSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

// Makes lost links again, for the connections that ask for it (CConnectionSettings::reconnectFirstMs).
// A link that ends waits its first wait, then the connector opens it again with the same settings;
// every attempt that fails doubles the wait, up to 30 s (or the first wait when that is longer). The
// connection is gone from the list while it waits, so its documents show "not connected" and poll
// nothing; when it is usable again they take it back by its name.
//
// One single-shot timer wakes the object for the next attempt or the next second of the countdown
// that the texts show; nothing is retried outside it. The time comes from CClock, so that tests can
// set it and call attemptDue() instead of waiting.
class CReconnector : public QObject
{
    Q_OBJECT

public:
    enum class Attempt
    {
        Started, // a connect call is under way: its connection events tell how it ends
        Failed,  // it could not be started this time (the device is missing, the name does not resolve)
        GiveUp,  // it can never be made again under this name (another connection has the name now)
    };
    // Opens a connection with these settings again; `why` says what stood in the way.
    using Opener = std::function<Attempt(const CConnectionSettings& settings, QString& why)>;

    explicit CReconnector(Opener opener, QObject* parent = nullptr);
    ~CReconnector() override;

    // A link of these settings ended, or an attempt to make it again did: true when it will be tried
    // (again), false when the connection does not ask for it.
    bool linkLost(const CConnectionSettings& settings, const QString& why);
    // The connection of that name is usable again.
    void linkBack(const QString& name);
    // Stops making that link again; false when it was not waiting.
    bool cancel(const QString& name);
    void cancelAll();

    bool isReconnecting(const QString& name) const { return m_entries.count(name) > 0; }
    QStringList names() const;
    // "link lost at 10:15:02 — reconnecting in 4 s" (or "— reconnecting now" while an attempt is under
    // way); empty when the link is not waiting.
    QString statusText(const QString& name) const;
    // Why the link was lost, or why the last attempt failed, as the library says it (may be empty).
    QString reason(const QString& name) const;
    // The wait before the next attempt, as scheduled; -1 when not waiting.
    int currentWaitMs(const QString& name) const;
    int failedAttempts(const QString& name) const;

    // The wait after `failures` failed attempts: the first wait doubled as often, at most
    // max(first, CConnectionSettings::kReconnectMaxMs).
    static int backOffMs(int firstMs, int failures);

    // Makes the attempts whose time has come (the timer calls it).
    void attemptDue();

Q_SIGNALS:
    // The link was lost (`failures` 0) or an attempt failed: it waits `waitMs` before the next one.
    void reconnecting(const QString& name, int failures, int waitMs);
    // An attempt starts.
    void attempting(const QString& name);
    // The link is back.
    void restored(const QString& name);
    // It will not be made again (cancelled, or the name is taken).
    void abandoned(const QString& name, const QString& why);
    // Once a second while a link waits: the countdown in statusText() moved on.
    void countdown();

private:
    struct Entry
    {
        CConnectionSettings settings;
        qint64 lostAtMs = 0;
        qint64 dueMs = 0;
        int waitMs = 0;
        int failures = 0;
        bool attempting = false;
        QString why;
    };
    void failed(Entry& entry, const QString& name, const QString& why);
    void schedule();
    void wake();

    Opener m_opener;
    std::map<QString, Entry> m_entries;
    QTimer m_timer;
};
