#include "scan/Quorvel64Doc.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/Clock.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"

#include <algorithm>

CQuorvel64Doc::CQuorvel64Doc(CDocumentHost& host, QObject* parent)
    : QObject(parent), m_host(host), m_ownerId(host.takeOwnerId())
{
    lastCaptureTime = CClock::current().now();
    pollDefinition.ownerId = m_ownerId;
    pollDefinition.kind = CModbusMsg::ScanPoll;

    const CDisplayDefaults& defaults = host.displayDefaults();
    displayFont = defaults.font;
    foregroundColour = defaults.foregroundColour;
    backgroundColour = defaults.backgroundColour;
    statusColour = defaults.statusColour;
    showTraffic = defaults.showTraffic;
    hexAddresses = defaults.hexAddresses;
    displayFormat = defaults.displayFormat;
    isCustomForm = host.nextDocumentKind() == CDocumentHost::CustomForm ? 1 : 0;

    rebuildTitle();
    host.addDocument(this);
    if (CConnectionList* list = host.connections())
        list->addOwner(this);
}

CQuorvel64Doc::~CQuorvel64Doc()
{
    if (CConnectionList* list = m_host.connections())
        list->removeOwner(this);
    m_host.removeDocument(this);
}

void CQuorvel64Doc::addView(CDocumentView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CQuorvel64Doc::removeView(CDocumentView* view)
{
    std::erase(m_views, view);
}

void CQuorvel64Doc::notifyViews(int hint)
{
    // A view may leave (or another join) while it handles the hint.
    const std::vector<CDocumentView*> views = m_views;
    for (CDocumentView* view : views) {
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->onUpdate(hint);
    }
}

void CQuorvel64Doc::onNewDocument(const QString& title)
{
    baseTitle = title;
    if (CConnectionList* list = m_host.connections(); list && list->count() > 0)
        connectionName = list->connections().back()->name();
    rebuildTitle();
}

void CQuorvel64Doc::setBaseTitle(const QString& base)
{
    baseTitle = base;
    if (isCustomForm) {
        m_title = baseTitle;
        Q_EMIT titleChanged(m_title);
    } else {
        rebuildTitle();
    }
}

void CQuorvel64Doc::rebuildTitle()
{
    if (isCustomForm) {
        if (m_title.isEmpty())
            m_title = baseTitle;
        return;
    }
    const QString title = connectionName.isEmpty()
                              ? baseTitle + QStringLiteral(" (Not Connected)")
                              : baseTitle + QStringLiteral(" (") + connectionName + QStringLiteral(")");
    if (title != m_title) {
        m_title = title;
        Q_EMIT titleChanged(m_title);
    }
}

void CQuorvel64Doc::setConnectionName(const QString& name)
{
    connectionName = name;
    rebuildTitle();
}

void CQuorvel64Doc::adoptConnection(const QString& name)
{
    if (!connectionName.isEmpty())
        return;
    connectionName = name;
    rebuildTitle();
}

void CQuorvel64Doc::loseConnection(const QString& name)
{
    if (connectionName.isEmpty() || connectionName != name)
        return;
    pollDefinition.completionCode = CModbusMsg::NotConnected;
    notifyViews(HintNewData);
    connectionName.clear();
    rebuildTitle();
}

CConnect* CQuorvel64Doc::connection() const
{
    CConnectionList* list = m_host.connections();
    return list ? list->find(connectionName) : nullptr;
}

bool CQuorvel64Doc::isConnectionOpen() const
{
    const CConnect* c = connection();
    return c && c->isOpen();
}

int CQuorvel64Doc::connectionProtocol() const
{
    const CConnect* c = connection();
    return c ? c->settings().protocol : -1;
}

bool CQuorvel64Doc::usesLongRegisterProtocol() const
{
    const int protocol = connectionProtocol();
    return protocol == 2 || protocol == 3;
}

bool CQuorvel64Doc::submit(CModbusMsg* record)
{
    CConnectionList* list = m_host.connections();
    if (!record)
        return false;
    if (!list || !isConnectionOpen()) {
        record->completionCode = CModbusMsg::NotConnected;
        return false;
    }
    record->ownerId = m_ownerId;
    // Read before submitting: a record completed at once may be gone when the call returns.
    const bool transparent = record->transparent != 0;
    switch (list->submitRequest(record)) {
    case CConnectionList::Outcome::Pending:
        if (!transparent)
            ++pollCount;
        return true;
    case CConnectionList::Outcome::CompletedAtOnce:
        return true;
    case CConnectionList::Outcome::Refused:
        break;
    }
    return false;
}

bool CQuorvel64Doc::submitCopy(const CModbusMsg& source, quint16 kind)
{
    auto copy = std::make_unique<CModbusMsg>(source);
    copy->ownerId = m_ownerId;
    copy->kind = kind;
    const bool queueOwned = copy->isQueueOwned();
    if (!submit(copy.get()))
        return false;
    // Taken: the queue owns a queue-kind record from now on.
    if (queueOwned)
        copy.release();
    return true;
}

bool CQuorvel64Doc::scanTick(bool visible, bool& outstanding)
{
    if (!visible || outstanding)
        return false;
    CConnectionList* list = m_host.connections();
    if (!list || !isConnectionOpen()) {
        pollDefinition.completionCode = CModbusMsg::NotConnected;
        outstanding = false;
        return false;
    }
    auto poll = std::make_unique<CModbusMsg>();
    poll->copyFrom(pollDefinition);
    poll->kind = CModbusMsg::ScanPoll;
    poll->ownerId = m_ownerId;
    poll->connectionName = connectionName;
    switch (list->submitRequest(poll.get())) {
    case CConnectionList::Outcome::Pending:
        poll.release();
        ++pollCount;
        outstanding = true;
        return true;
    case CConnectionList::Outcome::CompletedAtOnce:
        // Already completed and disposed of; its hint 1 has released the window.
        poll.release();
        outstanding = false;
        return true;
    case CConnectionList::Outcome::Refused:
        break;
    }
    outstanding = false;
    return false;
}

void CQuorvel64Doc::requestCompleted(CModbusMsg& record)
{
    if (!record.transparent && record.completionCode == CModbusMsg::Success)
        ++responseCount;

    switch (record.kind) {
    case CModbusMsg::ScanPoll: {
        const CModbusMsg& d = pollDefinition;
        const bool matches = record.ownerId == d.ownerId && record.kind == d.kind &&
                             record.slave == d.slave && record.functionCode == d.functionCode &&
                             record.address == d.address && record.quantity == d.quantity;
        if (matches)
            pollDefinition.copyFrom(record);
        else
            pollDefinition.completionCode = CModbusMsg::InvalidResponse;
        notifyViews(HintNewData);
        break;
    }
    case CModbusMsg::ScanWrite:
        notifyViews(HintWriteDone);
        break;
    case CModbusMsg::UserCommand:
        notifyViews(HintUserCommandDone);
        break;
    case CModbusMsg::ScriptCommand:
        notifyViews(HintScriptCommandDone);
        break;
    case CModbusMsg::AutomationRequest:
        Q_EMIT automationRequestCompleted(record);
        break;
    case CModbusMsg::FormItemPoll:
        Q_EMIT formItemPollCompleted(record);
        notifyViews(HintNewData);
        break;
    case CModbusMsg::TrendPoll:
        Q_EMIT trendPollCompleted(record);
        notifyViews(HintNewData);
        break;
    default:
        break;
    }
}

void CQuorvel64Doc::trafficReceived(const quint16* entries, int count)
{
    const int shift = traffic.append(entries, count);
    Q_EMIT trafficAppended(shift);
}

void CQuorvel64Doc::setShowTraffic(bool on)
{
    showTraffic = on ? 1 : 0;
    m_host.displayDefaults().showTraffic = showTraffic;
    notifyViews(HintDisplayOption);
}

void CQuorvel64Doc::setDisplayFormat(int code)
{
    displayFormat = code;
    m_host.displayDefaults().displayFormat = code;
    notifyViews(HintDisplayOption);
}

void CQuorvel64Doc::toggleHexAddresses()
{
    hexAddresses = hexAddresses ? 0 : 1;
    m_host.displayDefaults().hexAddresses = hexAddresses;
    notifyViews(HintDisplayOption);
}

void CQuorvel64Doc::setForegroundColour(quint32 colour)
{
    foregroundColour = colour;
    m_host.displayDefaults().foregroundColour = colour;
    setModified();
    notifyViews(HintColour);
}

void CQuorvel64Doc::setBackgroundColour(quint32 colour)
{
    backgroundColour = colour;
    m_host.displayDefaults().backgroundColour = colour;
    setModified();
    notifyViews(HintColour);
}

void CQuorvel64Doc::setStatusColour(quint32 colour)
{
    statusColour = colour;
    m_host.displayDefaults().statusColour = colour;
    setModified();
    notifyViews(HintColour);
}

void CQuorvel64Doc::setDisplayFont(const CFontRecord& font)
{
    displayFont = font;
    m_host.displayDefaults().font = font;
    notifyViews(HintFont);
}

void CQuorvel64Doc::resetCounters()
{
    pollCount = 0;
    responseCount = 0;
    traffic.reset();
    notifyViews(HintCountersReset);
}

bool CQuorvel64Doc::isFormatEnabled(int code) const
{
    if (isCustomForm)
        return false;
    if (code == Hex || code == UnsignedDecimal || code == Integer)
        return true;
    return !usesLongRegisterProtocol();
}

bool CQuorvel64Doc::isFormatChecked(int code) const
{
    if (code != Hex && code != UnsignedDecimal && code != Integer && usesLongRegisterProtocol())
        return false;
    return displayFormat == code;
}

qint64 CQuorvel64Doc::trendSampleInterval(qint64 timeSpan, bool spanInSeconds, qint64 maxPoints)
{
    const qint64 span = timeSpan * (spanInSeconds ? 1000 : 60000);
    return maxPoints > 0 ? span / maxPoints : span;
}

bool CQuorvel64Doc::trendCountdown(qint64& countdown, qint32 scanRate, qint64 timeSpan, bool spanInSeconds,
                                   qint64 maxPoints)
{
    countdown -= scanRate;
    if (countdown > 0)
        return false;
    countdown = trendSampleInterval(timeSpan, spanInSeconds, maxPoints);
    return true;
}
