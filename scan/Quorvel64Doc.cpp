/*
 * Implements the scan document. The constructor registers it with its host and the host's
 * connection list, and the destructor undoes both after emptying the workers. Definition edits
 * drop the last answer, mark the document modified and send the views a hint; display commands
 * also copy each choice into the host's defaults. Requests leave through submit() or
 * issueScanPoll() for the connection list, and completed records come back through
 * requestCompleted(). The title follows the connection name except in a custom form.
 */
#include "scan/Quorvel64Doc.h"

#include "link/Clock.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/RequestKinds.h"
#include "scan/AutomationEngine.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"

#include <algorithm>

// m_definition carries this document's owner id and the scan poll kind from the start, so records
// copied from it already belong here.
CQuorvel64Doc::CQuorvel64Doc(CDocumentHost& host, Kind kind, QObject* parent)
    : QObject(parent), m_host(host), m_kind(kind), m_ownerId(host.takeOwnerId()),
      m_display(host.displayDefaults())
{
    m_definition.ownerId = m_ownerId;
    m_definition.kind = RequestKind::ScanPoll;
    rebuildTitle();
    host.addDocument(this);
    if (CConnectionList* list = host.connections())
        list->addOwner(this);
}

// Unregisters in the reverse of the constructor's order, and only once the workers are gone.
CQuorvel64Doc::~CQuorvel64Doc()
{
    // The workers refer to the document: they go while it is whole.
    m_workers.clear();
    if (CConnectionList* list = m_host.connections())
        list->removeOwner(this);
    m_host.removeDocument(this);
}

void CQuorvel64Doc::addView(CDocumentView* view)
{
    // Null and already known views are ignored, so each view hears a hint at most once.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CQuorvel64Doc::removeView(CDocumentView* view)
{
    // Removing a view that was never added changes nothing.
    std::erase(m_views, view);
}

void CQuorvel64Doc::notifyViews(int hint)
{
    // A view may leave (or another join) while it handles the hint.
    const std::vector<CDocumentView*> views = m_views;
    // Each view in the snapshot is looked up in the live list again, so one removed by an earlier
    // view's onUpdate is skipped; a view added meanwhile waits for the next hint.
    for (CDocumentView* view : views) {
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->onUpdate(hint);
    }
}

void CQuorvel64Doc::onNewDocument(const QString& title)
{
    m_baseTitle = title;
    // Takes the connection listed last; with no list or an empty one the name is left unchanged.
    if (CConnectionList* list = m_host.connections(); list && list->count() > 0)
        m_connectionName = list->connections().back()->name();
    // The bound name follows, so adoptConnection() later takes back only a connection of this
    // name.
    m_boundName = m_connectionName;
    rebuildTitle();
}

void CQuorvel64Doc::setBaseTitle(const QString& base)
{
    m_baseTitle = base;
    // A custom form's title is the bare base title, and the signal fires even when the text is
    // unchanged.
    if (isCustomForm()) {
        m_title = m_baseTitle;
        Q_EMIT titleChanged(m_title);
    } else {
        rebuildTitle();
    }
}

void CQuorvel64Doc::rebuildTitle()
{
    // A custom form's title is filled only while empty, and no signal is sent.
    if (isCustomForm()) {
        if (m_title.isEmpty())
            m_title = m_baseTitle;
        return;
    }
    // With base "Scan1": connection "Port1" gives "Scan1 (Port1)", and no connection gives "Scan1
    // (Not Connected)".
    const QString title = m_connectionName.isEmpty()
                              ? m_baseTitle + QStringLiteral(" (Not Connected)")
                              : m_baseTitle + QStringLiteral(" (") + m_connectionName + QStringLiteral(")");
    // titleChanged is emitted only when the text really differs.
    if (title != m_title) {
        m_title = title;
        Q_EMIT titleChanged(m_title);
    }
}

void CQuorvel64Doc::setConnectionName(const QString& name)
{
    m_connectionName = name;
    m_boundName = name;
    rebuildTitle();
}

void CQuorvel64Doc::adoptConnection(const QString& name)
{
    // Example: a document bound to "A" that lost it (name empty, bound "A") ignores "B" and takes
    // "A"; one with no bound name takes the first name offered.
    if (!m_connectionName.isEmpty() || (!m_boundName.isEmpty() && m_boundName != name))
        return;
    m_connectionName = name;
    m_boundName = name;
    rebuildTitle();
}

void CQuorvel64Doc::loseConnection(const QString& name)
{
    // Only the connection in use counts; the bound name is kept so the same connection can be
    // adopted again.
    if (m_connectionName.isEmpty() || m_connectionName != name)
        return;
    // The views are told while the name is still set; the title changes afterwards.
    markNotConnected();
    m_connectionName.clear();
    rebuildTitle();
}

void CQuorvel64Doc::markNotConnected()
{
    m_definition.completionCode = Completion::NotConnected;
    // Among the workers, only an automation engine is told, and only if one exists.
    if (CAutomationEngine* engine = m_workers.find<CAutomationEngine>())
        engine->connectionLost();
    notifyViews(UpdateHint::NewData);
}

QString CQuorvel64Doc::linkNote() const
{
    // A note exists only while disconnected, and the host builds it from the bound name.
    return m_connectionName.isEmpty() ? m_host.linkNote(m_boundName) : QString();
}

CConnect* CQuorvel64Doc::connection() const
{
    CConnectionList* list = m_host.connections();
    return list ? list->find(m_connectionName) : nullptr;
}

bool CQuorvel64Doc::isConnectionOpen() const
{
    const CConnect* c = connection();
    return c && c->isOpen();
}

int CQuorvel64Doc::connectionProtocol() const
{
    const CConnect* c = connection();
    return c ? c->settings().protocol : Protocol::None;
}

bool CQuorvel64Doc::usesLongRegisterProtocol() const
{
    return Protocol::hasLongRegisters(connectionProtocol());
}

void CQuorvel64Doc::dropAnswer()
{
    // The values of another block must not show under the new addresses: the definition starts
    // without an answer, as a new document does, until a poll of the new block is answered.
    m_definition.completionCode = Completion::Uninitialized;
    // Only the first ResponseWords words are zeroed.
    std::fill_n(m_definition.data.begin(), CModbusMsg::ResponseWords, quint16(0));
}

void CQuorvel64Doc::definitionEdited(int hint)
{
    // The flag is set before the hint, so views that read isModified() during their update see it.
    setModified();
    notifyViews(hint);
}

bool CQuorvel64Doc::setSlave(quint8 slave)
{
    // An unchanged value returns false without a hint and without the modified flag.
    if (slave == m_definition.slave)
        return false;
    m_definition.slave = slave;
    dropAnswer();
    definitionEdited(UpdateHint::Slave);
    return true;
}

bool CQuorvel64Doc::setStartAddress(quint16 storedAddress)
{
    if (storedAddress == m_definition.address)
        return false;
    m_definition.address = storedAddress;
    dropAnswer();
    definitionEdited(UpdateHint::Address);
    return true;
}

bool CQuorvel64Doc::setLength(quint16 quantity)
{
    if (quantity == m_definition.quantity)
        return false;
    m_definition.quantity = quantity;
    dropAnswer();
    definitionEdited(UpdateHint::Length);
    return true;
}

bool CQuorvel64Doc::setPointType(quint8 pointType)
{
    if (pointType == m_definition.functionCode)
        return false;
    m_definition.functionCode = pointType;
    dropAnswer();
    definitionEdited(UpdateHint::PointType);
    return true;
}

void CQuorvel64Doc::setDefinition(const QString& connection, quint8 slave, quint8 pointType,
                                  quint16 storedAddress, quint16 quantity, qint32 scanRateMs)
{
    // The title is rebuilt and signalled before the fields change.
    setConnectionName(connection);
    // The fields are set directly, skipping the setters' equality checks, so the Definition hint
    // goes out even when nothing changed; setScanRate then sends its own ScanRate hint.
    m_definition.slave = slave;
    m_definition.functionCode = pointType;
    m_definition.address = storedAddress;
    m_definition.quantity = quantity;
    dropAnswer();
    definitionEdited(UpdateHint::Definition);
    setScanRate(scanRateMs);
}

void CQuorvel64Doc::restoreDefinition(const CModbusMsg& stored)
{
    // Neither completionCode nor the modified flag is touched and no view is told; the connection
    // name stored in the record is separate from m_connectionName.
    m_definition.slave = stored.slave;
    m_definition.functionCode = stored.functionCode;
    m_definition.address = stored.address;
    m_definition.quantity = stored.quantity;
    m_definition.data = stored.data;
    m_definition.connectionName = stored.connectionName;
}

void CQuorvel64Doc::setScanRate(qint32 ms)
{
    m_scanRate = ms;
    notifyViews(UpdateHint::ScanRate);
}

bool CQuorvel64Doc::submit(std::unique_ptr<CModbusMsg>& record, CRequestIssuer* issuer)
{
    CConnectionList* list = m_host.connections();
    // A null record is refused before anything else.
    if (!record)
        return false;
    if (!list || !isConnectionOpen()) {
        // The record stays in the caller's pointer, carrying the not-connected code.
        record->completionCode = Completion::NotConnected;
        return false;
    }
    record->ownerId = m_ownerId;
    record->issuer = issuer ? issuer->issuerHandle() : CRequestIssuer::Handle();
    // Read before submitting: a record completed at once is gone when the call returns.
    const bool transparent = record->transparent != 0;
    switch (list->submitRequest(record)) {
    case CConnectionList::Outcome::Pending:
        // Transparent records never count as polls, and a record completed at once is not counted
        // either.
        if (!transparent)
            ++m_pollCount;
        return true;
    case CConnectionList::Outcome::CompletedAtOnce:
        return true;
    case CConnectionList::Outcome::Refused:
        break;
    }
    return false;
}

bool CQuorvel64Doc::submitCopy(const CModbusMsg& source, RequestKind kind, CRequestIssuer* issuer)
{
    // If the copy is not taken, it is destroyed when this call returns.
    auto copy = std::make_unique<CModbusMsg>(source);
    copy->ownerId = m_ownerId;
    copy->kind = kind;
    return submit(copy, issuer);
}

CQuorvel64Doc::PollOutcome CQuorvel64Doc::issueScanPoll()
{
    CConnectionList* list = m_host.connections();
    if (!list || !isConnectionOpen()) {
        // The code is set but the views are not told here.
        m_definition.completionCode = Completion::NotConnected;
        return PollOutcome::NotTaken;
    }
    auto poll = std::make_unique<CModbusMsg>();
    poll->copyFrom(m_definition);
    poll->kind = RequestKind::ScanPoll;
    poll->ownerId = m_ownerId;
    // The document is its own issuer, so the answer returns through requestReturned().
    poll->issuer = issuerHandle();
    poll->connectionName = m_connectionName;
    switch (list->submitRequest(poll)) {
    case CConnectionList::Outcome::Pending:
        // Only a pending poll is counted; its completion arrives later through requestCompleted().
        ++m_pollCount;
        return PollOutcome::Pending;
    case CConnectionList::Outcome::CompletedAtOnce:
        return PollOutcome::Completed;
    case CConnectionList::Outcome::Refused:
        break;
    }
    return PollOutcome::NotTaken;
}

void CQuorvel64Doc::requestCompleted(std::unique_ptr<CModbusMsg> record)
{
    // Only successful, non-transparent records count as responses, so pollCount minus
    // responseCount includes failures.
    if (!record->transparent && record->completionCode == Completion::Success)
        ++m_responseCount;
    // Read first: the issuer keeps the record, sends it again or lets it go.
    const int hint = RequestKinds::traits(record->kind).completedHint;
    CRequestIssuer::handBack(std::move(record));
    // A hint of 0 means that record kind notifies no view.
    if (hint != 0)
        notifyViews(hint);
}

void CQuorvel64Doc::requestReturned(std::unique_ptr<CModbusMsg> record)
{
    // No view is told here; requestCompleted() sends the kind's hint after the issuer has had the
    // record.
    if (record->answers(m_definition))
        m_definition.copyFrom(*record);
    else
        m_definition.completionCode = Completion::InvalidResponse;
}

void CQuorvel64Doc::trafficReceived(const quint16* entries, int count)
{
    // The ring returns how far older entries moved, and the signal passes it on so views can shift
    // the positions they hold.
    const int shift = m_traffic.append(entries, count, CClock::current().nowMs());
    Q_EMIT trafficAppended(shift);
}

void CQuorvel64Doc::resetCounters()
{
    // The reset does not mark the document modified.
    m_pollCount = 0;
    m_responseCount = 0;
    m_traffic.reset();
    notifyViews(UpdateHint::CountersReset);
}

void CQuorvel64Doc::setShowTraffic(bool on)
{
    // Like the format, address and font commands, this does not mark the document modified; only
    // colours and the point map do.
    m_display.showTraffic = on ? 1 : 0;
    m_host.displayDefaults().showTraffic = m_display.showTraffic;
    notifyViews(UpdateHint::DisplayOption);
}

void CQuorvel64Doc::setDisplayFormat(int code)
{
    m_display.displayFormat = code;
    m_host.displayDefaults().displayFormat = code;
    notifyViews(UpdateHint::DisplayOption);
}

void CQuorvel64Doc::toggleProtocolAddresses()
{
    // Stored as 0 or 1, and copied to the host so the next new document starts this way.
    m_display.protocolAddresses = m_display.protocolAddresses ? 0 : 1;
    m_host.displayDefaults().protocolAddresses = m_display.protocolAddresses;
    notifyViews(UpdateHint::DisplayOption);
}

void CQuorvel64Doc::toggleHexAddresses()
{
    m_display.hexAddresses = m_display.hexAddresses ? 0 : 1;
    m_host.displayDefaults().hexAddresses = m_display.hexAddresses;
    notifyViews(UpdateHint::DisplayOption);
}

void CQuorvel64Doc::setForegroundColour(quint32 colour)
{
    m_display.foregroundColour = colour;
    m_host.displayDefaults().foregroundColour = colour;
    setModified();
    notifyViews(UpdateHint::Colour);
}

void CQuorvel64Doc::setBackgroundColour(quint32 colour)
{
    m_display.backgroundColour = colour;
    m_host.displayDefaults().backgroundColour = colour;
    setModified();
    notifyViews(UpdateHint::Colour);
}

void CQuorvel64Doc::setStatusColour(quint32 colour)
{
    m_display.statusColour = colour;
    m_host.displayDefaults().statusColour = colour;
    setModified();
    notifyViews(UpdateHint::Colour);
}

void CQuorvel64Doc::setDisplayFont(const CFontRecord& font)
{
    m_display.font = font;
    m_host.displayDefaults().font = font;
    notifyViews(UpdateHint::Font);
}

void CQuorvel64Doc::restoreDisplay(const CDisplayOptions& options)
{
    // The host's defaults stay as they are, and no hint is sent; whoever restores tells the views.
    m_display = options;
}

void CQuorvel64Doc::setPointMap(const CPointMap& map)
{
    // The DisplayOption hint makes the views lay themselves out again with the new names and
    // units.
    m_pointMap = map;
    setModified();
    notifyViews(UpdateHint::DisplayOption);
}

void CQuorvel64Doc::setShowRawValues(bool raw)
{
    // Setting the current value again sends no hint.
    if (m_rawValues == raw)
        return;
    m_rawValues = raw;
    notifyViews(UpdateHint::DisplayOption);
}

bool CQuorvel64Doc::isFormatEnabled(int code) const
{
    // In a custom form every format is disabled; otherwise single-register formats are always
    // enabled, and the others only when the connection is not a long-register variant.
    if (isCustomForm())
        return false;
    if (DisplayFormat::isSingleRegister(code))
        return true;
    return !usesLongRegisterProtocol();
}

bool CQuorvel64Doc::isFormatChecked(int code) const
{
    // A multi-register format chosen while on a long-register protocol shows unchecked, though
    // displayFormat keeps it.
    if (!DisplayFormat::isSingleRegister(code) && usesLongRegisterProtocol())
        return false;
    return m_display.displayFormat == code;
}

void CQuorvel64Doc::setCaptureSettings(const CCaptureSettings& settings)
{
    // No hint and no modified flag; capture readers pick the settings up on their own.
    m_capture = settings;
}

void CQuorvel64Doc::setCaptureOn(bool on)
{
    m_capture.on = on ? 1 : 0;
}

void CQuorvel64Doc::replaceFormItems(CFormItemList items)
{
    m_formItems = std::move(items);
}

void CQuorvel64Doc::setFormLock(bool locked, const QString& password)
{
    // The password is stored as given, even when unlocking.
    m_formLocked = locked ? 1 : 0;
    m_formPassword = password;
}

void CQuorvel64Doc::setExtraTexts(const QString& first, const QString& second)
{
    m_extraText1 = first;
    m_extraText2 = second;
}
