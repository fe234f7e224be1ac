#include "scan/ScanCycle.h"

#include "link/Connect.h"
#include "scan/Quorvel64Doc.h"
#include "scan/TextCapture.h"

#include <QElapsedTimer>

namespace {

// Milliseconds of a monotonic clock, for the rate meter.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

CScanCycle::CScanCycle(CQuorvel64Doc& doc, QObject* parent) : QObject(parent), m_doc(doc)
{
    // Within 5 % of the period: the scan timers of many windows then fire in the same event loop turn,
    // which wakes the application once for all of them instead of once for each.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_immediate.setSingleShot(true);
    m_immediate.setInterval(0);
    connect(&m_immediate, &QTimer::timeout, this, [this] { tick(); });
    m_doc.addView(this);
    // One capture for the cycle's life: the time of its last line outlives Capture Off and a new start.
    m_capture = std::make_unique<CTextCapture>(m_doc);
    if (m_doc.capture().on)
        reopenCapture();
}

CScanCycle::~CScanCycle()
{
    m_doc.removeView(this);
}

void CScanCycle::start(int firstDelayMs)
{
    m_running = true;
    if (firstDelayMs <= 0) {
        restartTimer();
        if (firstDelayMs == 0)
            tick();
        return;
    }
    m_timer.stop();
    QTimer::singleShot(firstDelayMs, this, [this] {
        if (!m_running)
            return;
        restartTimer();
        tick();
    });
}

void CScanCycle::stop()
{
    m_running = false;
    m_timer.stop();
    m_immediate.stop();
}

void CScanCycle::restartTimer()
{
    if (!m_running)
        return;
    if (m_doc.scanRate() > 0) {
        m_timer.start(m_doc.scanRate());
    } else {
        m_timer.stop();
        scheduleImmediate();
    }
}

void CScanCycle::scheduleImmediate()
{
    // Without an open connection there is nothing to send: the next look comes after a pause instead of
    // in the next event loop turn, which would keep a processor busy for as long as the link is away.
    if (m_running && m_doc.scanRate() <= 0 && !m_immediate.isActive())
        m_immediate.start(m_doc.isConnectionOpen() ? 0 : kUnconnectedPauseMs);
}

bool CScanCycle::tick()
{
    if (m_outstanding || m_inTick || (m_visible && !m_visible()))
        return false;
    m_inTick = true;
    const CConnect* connection = m_doc.connection();
    const int ahead = connection ? connection->queueSize() : 0;
    const CQuorvel64Doc::PollOutcome outcome = m_doc.issueScanPoll();
    m_inTick = false;
    m_outstanding = outcome == CQuorvel64Doc::PollOutcome::Pending;
    if (m_outstanding)
        m_meter.pollIssued(monotonicMs(), ahead);
    else
        m_meter.reset(); // not connected or refused: no rate to speak of
    // Rate 0 without a poll in flight (not connected, refused, or completed inside the call): the next
    // tick waits for the event loop.
    if (!m_outstanding)
        scheduleImmediate();
    return outcome != CQuorvel64Doc::PollOutcome::NotTaken;
}

bool CScanCycle::startCapture()
{
    return m_capture->start();
}

bool CScanCycle::reopenCapture()
{
    return m_capture->reopen();
}

void CScanCycle::stopCapture()
{
    m_capture->stop();
}

void CScanCycle::onUpdate(int hint)
{
    switch (hint) {
    case UpdateHint::NewData:
        m_meter.pollCompleted(monotonicMs());
        m_outstanding = false;
        if (m_doc.capture().on && !m_capture->onScan(m_doc.definition()))
            Q_EMIT captureFailed(m_capture->error());
        Q_EMIT scanCompleted();
        if (!m_inTick)
            scheduleImmediate();
        return;
    case UpdateHint::ScanRate:
        m_meter.reset();
        restartTimer();
        return;
    case UpdateHint::LinkState: {
        // Lost, an attempt failed, or back: the capture says so in a line of its own.
        const QString note = m_doc.linkNote();
        if (m_doc.capture().on && !m_capture->onLinkNote(note.isEmpty() ? QStringLiteral("link back") : note))
            Q_EMIT captureFailed(m_capture->error());
        return;
    }
    default:
        return;
    }
}

CScanRateMeter::Verdict CScanCycle::rateVerdict() const
{
    const CConnect* connection = m_doc.connection();
    if (!connection)
        return {};
    return m_meter.verdict(monotonicMs(), m_doc.scanRate(), connection->pollDelay());
}
