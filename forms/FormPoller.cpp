/*
 * Runs a form's polling. It is a view of the document for its whole life. Each timer tick submits
 * copies of the value items' requests and of due trend pens, with this object as their issuer. The
 * document later hands completed copies to requestReturned, which routes them by kind, and
 * onUpdate applies scan rate changes to a running timer.
 */
#include "forms/FormPoller.h"

#include "items/MMI_TrendItem.h"
#include "link/ModbusMsg.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

CFormPoller::CFormPoller(CQuorvel64Doc& doc, QObject* parent) : QObject(parent), m_doc(doc)
{
    // The precise timer type keeps periods as short as ShortestPeriodMs close to their interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_doc.addView(this);
}

// Polls still out find nobody when they come back, and are let go.
CFormPoller::~CFormPoller()
{
    revokeIssuerHandle();
    m_doc.removeView(this);
}

int CFormPoller::period() const
{
    // For example, a stored scan rate of 0 or 2 gives a period of 5 ms.
    return std::max(m_doc.scanRate(), qint32(ShortestPeriodMs));
}

void CFormPoller::start()
{
    m_timer.start(period());
}

void CFormPoller::stop()
{
    m_timer.stop();
}

int CFormPoller::tick()
{
    // A hidden form skips the whole tick, trend countdowns included, so trends do not advance
    // while unseen.
    if (m_visible && !m_visible())
        return 0;
    int taken = 0;
    const qint32 owner = m_doc.ownerId();
    const qint32 refresh = period();
    // By index: a submission that completes at once hands its answer back within the call.
    CFormItemList& items = m_doc.formItems();
    for (int i = 0; i < items.size(); ++i) {
        CMMI_Item* item = items.at(i);
        if (CModbusMsg* request = item->pollRequest()) {
            // The item's own record carries the marks its answer is matched by.
            request->ownerId = owner;
            request->kind = RequestKind::FormItemPoll;
            // Only copies are queued. The item's own record keeps its last data until a matching
            // answer is copied into it.
            taken += m_doc.submitCopy(*request, RequestKind::FormItemPoll, this) ? 1 : 0;
            continue;
        }
        auto* trend = dynamic_cast<CMMI_TrendItem*>(item);
        // The trend is given the period so it can count down its own interval. Its pens are polled
        // only on ticks where countDown returns true.
        if (!trend || !trend->countDown(refresh))
            continue;
        for (CMMI_TrendItem::Pen& pen : trend->pens) {
            if (!pen.enabled)
                continue;
            pen.request.ownerId = owner;
            pen.request.kind = RequestKind::TrendPoll;
            taken += m_doc.submitCopy(pen.request, RequestKind::TrendPoll, this) ? 1 : 0;
        }
    }
    return taken;
}

void CFormPoller::takeItemAnswer(const CModbusMsg& answer)
{
    const CFormItemList& items = m_doc.formItems();
    for (const auto& item : items.items()) {
        CModbusMsg* request = item->pollRequest();
        // Every value item that polls the same point on the same connection takes the answer, so
        // duplicates on the form all update.
        if (request && request->isSameRequest(answer) && request->connectionName == answer.connectionName) {
            request->copyFrom(answer);
            item->needsRedraw = 1;
        }
    }
}

void CFormPoller::requestReturned(std::unique_ptr<CModbusMsg> record)
{
    if (!record)
        return;
    if (record->kind == RequestKind::FormItemPoll) {
        takeItemAnswer(*record);
        return;
    }
    // Records of any other kind are dropped.
    if (record->kind != RequestKind::TrendPoll)
        return;
    const CFormItemList& items = m_doc.formItems();
    for (const auto& item : items.items()) {
        // Each trend receives the answer, and its takeSample decides which pens use it.
        if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get()))
            trend->takeSample(*record);
    }
}

void CFormPoller::onUpdate(int hint)
{
    // The timer is restarted only if it is already running, so a stopped poller stays stopped.
    // Restarting applies the new interval.
    if (hint == UpdateHint::ScanRate && m_timer.isActive())
        m_timer.start(period());
}
