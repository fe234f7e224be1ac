/*
 * Keeps a bounded, time-stamped history of connection events and announces each new line through
 * the added signal.
 */
#include "link/ConnectionLog.h"

#include "link/Clock.h"

CConnectionLog::CConnectionLog(QObject* parent) : QObject(parent) {}

void CConnectionLog::add(const QString& text)
{
    const CClock& clock = CClock::current();
    const QString line =
        clock.localTime(clock.now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss  ")) + text;
    m_lines.push_back(line);
    // One add pushes one line, so this drops at most the single oldest line once the limit is
    // reached.
    while (m_lines.size() > std::size_t(kMaxLines))
        m_lines.pop_front();
    Q_EMIT added(line);
}

QString CConnectionLog::text() const
{
    QString all;
    for (const QString& line : m_lines)
        all += line + QLatin1Char('\n');
    return all;
}
