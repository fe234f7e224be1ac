#include "scan/HeadlessPoller.h"

#include "display/StatusText.h"
#include "display/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QIODevice>

#include <algorithm>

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

const QByteArray& CHeadlessPoller::currentScreen()
{
    const CModbusMsg& d = m_doc.definition();
    const Shown now{d.functionCode,
                    d.address,
                    d.quantity,
                    d.completionCode,
                    m_doc.display().displayFormat,
                    m_doc.connectionProtocol(),
                    m_doc.display().hexAddresses != 0};
    // Every format reads at most four words per point.
    const auto words = std::min<size_t>(d.data.size(), 4 * size_t(d.quantity));
    if (now == m_shown && !m_screen.isNull() && m_shownWords.size() == words &&
        std::equal(m_shownWords.begin(), m_shownWords.end(), d.data.begin()))
        return m_screen;
    m_shown = now;
    m_shownWords.assign(d.data.begin(), d.data.begin() + qsizetype(words));
    m_screen = screenText(m_doc);
    return m_screen;
}

void CHeadlessPoller::scanCompleted()
{
    m_out.write(currentScreen());
    ++m_completed;
    m_lastCode = m_doc.definition().completionCode;
    if (!m_cycle.isRunning())
        return;
    if (m_count > 0 && m_completed >= m_count) {
        stop();
        Q_EMIT finished(m_lastCode == Completion::Success ? 0 : 1);
    }
}
