#include "scan/HeadlessPoller.h"

#include "display/StatusText.h"
#include "display/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QIODevice>

CHeadlessPoller::CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, qint64 count, QObject* parent)
    : QObject(parent), m_doc(doc), m_cycle(doc), m_out(out), m_count(count)
{
    connect(&m_cycle, &CScanCycle::scanCompleted, this, &CHeadlessPoller::scanCompleted);
}

CHeadlessPoller::~CHeadlessPoller() = default;

void CHeadlessPoller::start(int firstDelayMs)
{
    m_cycle.start(firstDelayMs);
}

void CHeadlessPoller::stop()
{
    m_cycle.stop();
}

QByteArray CHeadlessPoller::screenText(const CQuorvel64Doc& doc)
{
    const CModbusMsg& d = doc.definition();
    const int protocol = doc.connectionProtocol();
    const bool hexAddresses = doc.display().hexAddresses != 0;
    QByteArray text;
    text.reserve(32 * d.quantity + 64);
    if (d.completionCode != Completion::Success) {
        text += StatusText::text(d.completionCode).toLatin1();
        text += '\n';
    }
    for (int i = 0; i < d.quantity; ++i) {
        ValueFormat::appendAddressLabel(text, d.functionCode, d.address, i, hexAddresses);
        ValueFormat::appendValueText(text, d, i, doc.display().displayFormat, protocol);
        text += '\n';
    }
    return text;
}

void CHeadlessPoller::scanCompleted()
{
    m_out.write(screenText(m_doc));
    ++m_completed;
    m_lastCode = m_doc.definition().completionCode;
    if (!m_cycle.isRunning())
        return;
    if (m_count > 0 && m_completed >= m_count) {
        stop();
        Q_EMIT finished(m_lastCode == Completion::Success ? 0 : 1);
    }
}
