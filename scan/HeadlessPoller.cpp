#include "scan/HeadlessPoller.h"

#include "display/StatusText.h"
#include "display/TextCapture.h"
#include "display/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QIODevice>

CHeadlessPoller::CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, int rateMs, qint64 count,
                                 QObject* parent)
    : QObject(parent), m_doc(doc), m_out(out), m_rateMs(rateMs), m_count(count)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CHeadlessPoller::tick);
    m_doc.addView(this);
}

CHeadlessPoller::~CHeadlessPoller()
{
    m_doc.removeView(this);
}

void CHeadlessPoller::start(int firstDelayMs)
{
    m_running = true;
    if (firstDelayMs > 0) {
        QTimer::singleShot(firstDelayMs, this, [this] {
            if (!m_running)
                return;
            if (m_rateMs > 0)
                m_timer.start(m_rateMs);
            tick();
        });
        return;
    }
    if (m_rateMs > 0)
        m_timer.start(m_rateMs);
    tick();
}

void CHeadlessPoller::stop()
{
    m_running = false;
    m_timer.stop();
}

void CHeadlessPoller::tick()
{
    if (!m_running)
        return;
    m_inTick = true;
    m_doc.scanTick(true, m_outstanding);
    m_inTick = false;
    // Rate 0 without a poll in flight (not connected, refused, or completed inside the call): try again
    // from the event loop rather than recursing.
    if (m_rateMs == 0 && m_running && !m_outstanding && !m_retickPending) {
        m_retickPending = true;
        QTimer::singleShot(0, this, [this] {
            m_retickPending = false;
            tick();
        });
    }
}

QByteArray CHeadlessPoller::screenText(const CQuorvel64Doc& doc)
{
    const CModbusMsg& d = doc.pollDefinition;
    const int protocol = doc.connectionProtocol();
    QByteArray text;
    text.reserve(32 * d.quantity + 64);
    if (d.completionCode != 0) {
        text += StatusText::text(d.completionCode).toLatin1();
        text += '\n';
    }
    for (int i = 0; i < d.quantity; ++i) {
        ValueFormat::appendAddressLabel(text, d.functionCode, d.address, i, doc.hexAddresses != 0);
        ValueFormat::appendValueText(text, d, i, doc.displayFormat, protocol);
        text += '\n';
    }
    return text;
}

void CHeadlessPoller::onUpdate(int hint)
{
    if (hint != CQuorvel64Doc::HintNewData)
        return;
    m_outstanding = false;
    if (m_doc.captureOn && m_capture)
        m_capture->onScan(m_doc.pollDefinition);
    m_out.write(screenText(m_doc));
    ++m_completed;
    m_lastCode = m_doc.pollDefinition.completionCode;
    if (!m_running)
        return;
    if (m_count > 0 && m_completed >= m_count) {
        stop();
        Q_EMIT finished(m_lastCode == 0 ? 0 : 1);
        return;
    }
    // Rate 0: the next poll goes out from inside this completion; the connection sends it as soon as
    // the current one is off its queue.
    if (m_rateMs == 0 && !m_inTick)
        tick();
}
