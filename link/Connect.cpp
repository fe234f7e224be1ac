/*
 * Runs one link's request queue against the Modbus master library. append() queues records under
 * rising serials, submitHead() hands the front record to the library and marks the link busy, and
 * requestDone() fills in the head's answer, completes it and submits the next one; requestDone()
 * is reached from a posted library event through event() or from the socket notifier through
 * readAnswers(). Completed and refused records go back through the connection list's dispatch,
 * inside a depth counter that isDispatching() reports. After shutdown() every entry point returns
 * early, and both shutdown() and invalidateHandle() unregister the handle and stop the reader.
 */
#include "link/Connect.h"

#include "link/ConnectionList.h"
#include "link/EventRouter.h"
#include "link/LibraryEvent.h"
#include "link/ModbusLibrary.h"
#include "link/ModbusMsg.h"
#include "link/RequestOwner.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>

#include <unistd.h>

namespace {

// Keeps the connection alive across a call into an owner: a connection closed meanwhile is deleted
// later, not under our feet.
class DispatchScope
{
public:
    // The counter is raised for the scope's lifetime and lowered by the destructor even if the
    // call inside throws, so isDispatching() is true exactly while owner code runs.
    explicit DispatchScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~DispatchScope() { --m_depth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    int& m_depth;
};

} // namespace

CConnect::CConnect(CConnectionList& list, CModbusLibrary& library, const CConnectionSettings& settings,
                   MbHandle handle)
    : m_list(list), m_library(library), m_settings(settings), m_handle(handle)
{
    // A negative delay in the settings stands for the kind's default, so only a set value is
    // pushed to the library; a handle of -1 has no library connection to tell.
    if (m_settings.pollDelayMs >= 0 && m_handle != -1)
        m_library.setConnectionPollDelay(m_handle, m_settings.pollDelayMs);
}

void CConnect::setPollDelay(int ms)
{
    // Anything below -1 collapses to -1: setPollDelay(-20) stores -1. The library gets the same
    // stored value, so settings and library agree.
    m_settings.pollDelayMs = std::max(-1, ms);
    if (m_handle != -1)
        m_library.setConnectionPollDelay(m_handle, m_settings.pollDelayMs);
}

int CConnect::pollDelay() const
{
    // The library's figure for this handle wins; when it has none (negative, or no handle) the
    // settings resolve the delay against the library-wide one.
    const int now = m_handle != -1 ? m_library.connectionPollDelay(m_handle) : -1;
    return now >= 0 ? now : m_settings.effectivePollDelay(m_library.pollDelay());
}

CConnect::~CConnect()
{
    // Same close path as an explicit shutdown; the m_shutdown guard makes a second call do
    // nothing.
    shutdown();
}

void CConnect::invalidateHandle()
{
    // The reader's descriptor is closed before the handle goes, and with m_handle at -1 a later
    // shutdown() no longer unregisters or closes anything in the library.
    stopReading();
    if (m_handle != -1)
        CEventRouter::unregisterHandle(m_handle, this);
    m_handle = -1;
    m_completionsEnabled = false;
}

bool CConnect::contains(quint64 serial) const
{
    // Linear scan of the queue, head included; a serial is unique per connection because
    // m_nextSerial only rises.
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [serial](const Entry& e) { return e.serial == serial; });
}

void CConnect::enableCompletions()
{
    // Without a handle or after shutdown nothing is registered, and a held queue stays held.
    if (m_handle == -1 || m_shutdown)
        return;
    CEventRouter::registerHandle(m_handle, this);
    m_library.enableCallback(m_handle, &CEventRouter::completionCallback);
    m_completionsEnabled = true;
    // Answers are read here where the library allows it, without a hop through its own thread.
    if (!m_reader) {
        // A descriptor of 0 or more means this thread may read the link itself; a negative value
        // leaves completions to the posted events.
        const int fd = m_library.readOnCaller(m_handle);
        if (fd >= 0) {
            // The notifier is owned through m_reader and calls readAnswers() each time the
            // descriptor becomes readable.
            m_reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(m_reader.get(), &QSocketNotifier::activated, this, &CConnect::readAnswers);
        }
    }
    // Requests queued while the network link was being made go out now that their completions have
    // a listener.
    if (m_holding) {
        m_holding = false;
        submitHead();
    }
}

quint64 CConnect::append(std::unique_ptr<CModbusMsg> record)
{
    // Serials start at 1 and grow by one per appended record.
    const quint64 serial = m_nextSerial++;
    m_queue.push_back({std::move(record), serial});
    return serial;
}

std::unique_ptr<CModbusMsg> CConnect::takeHead()
{
    // Precondition: the queue is not empty; every caller checks this first or holds a head pointer
    // taken from it.
    std::unique_ptr<CModbusMsg> head = std::move(m_queue.front().record);
    m_queue.pop_front();
    return head;
}

void CConnect::dropRecordsOf(qint32 ownerId)
{
    // While busy the front entry is with the library and must stay until its answer comes.
    // Example: [A(owner 5, sent), B(owner 5), C(owner 7)] with ownerId 5 leaves [A, C].
    const auto first = m_busy && !m_queue.empty() ? std::next(m_queue.begin()) : m_queue.begin();
    m_queue.erase(std::remove_if(first, m_queue.end(),
                                 [ownerId](const Entry& e) { return e.record->ownerId == ownerId; }),
                  m_queue.end());
}

bool CConnect::hasDuplicateOf(const CModbusMsg& record) const
{
    // The head counts too, so a request identical to one already in flight is reported as a
    // duplicate.
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&record](const Entry& e) { return e.record->isSameRequest(record); });
}

void CConnect::dispatch(std::unique_ptr<CModbusMsg> record)
{
    // The scope is held across the list's dispatch because the owner it reaches may close this
    // connection.
    DispatchScope scope(m_dispatchDepth);
    m_list.dispatch(std::move(record));
}

void CConnect::submitHead()
{
    // An owner that submits from its completion entry lands here again; the running loop below picks
    // its record up in turn.
    if (m_submitting)
        return;
    // Set before the loop so that a submitHead() from inside a dispatch returns at once instead of
    // nesting.
    m_submitting = true;
    // Stops once a request is accepted (busy), when a dispatch has shut the link, while held, or
    // when the queue runs dry.
    while (!m_busy && !m_shutdown && !m_holding && !m_queue.empty()) {
        CModbusMsg* head = m_queue.front().record.get();
        int result = 0;
        if (head->transparent) {
            // A transparent record needs its raw block and a length in 0..RawAreaSize; otherwise
            // it is refused with MB_ERR_INVALID_LENGTH without reaching the library.
            if (!head->hasRawBlock() || head->requestLength < 0 ||
                head->requestLength > CModbusMsg::RawAreaSize)
                result = MB_ERR_INVALID_LENGTH;
            else
                result = m_library.writeTransparent(m_handle, static_cast<quint16>(head->requestLength),
                                                    head->rawRequest());
        } else {
            // The function code is rewritten on the record itself, so requestDone() compares the
            // answer against the multiple-write code that was actually sent.
            if (m_list.forceMultipleWrites()) {
                if (head->functionCode == FunctionCode::WriteSingleCoil)
                    head->functionCode = FunctionCode::WriteMultipleCoils;
                else if (head->functionCode == FunctionCode::WriteSingleRegister)
                    head->functionCode = FunctionCode::WriteMultipleRegisters;
            }
            const MbRequestHeader header{head->slave, head->functionCode, head->address, head->quantity};
            // Reads go out through poll(); every other function code goes through write() with the
            // record's data.
            result = head->isRead() ? m_library.poll(m_handle, header)
                                    : m_library.write(m_handle, header, head->data.data());
        }
        // 0 means accepted: at most one request is outstanding, so the loop ends here.
        if (result == 0) {
            m_busy = true;
            break;
        }
        // Any other result refuses the head at once: it completes with that code and the loop
        // tries the next record. Three refused records are all dispatched within this one call.
        noteNotConnected(result);
        std::unique_ptr<CModbusMsg> refused = takeHead();
        refused->completionCode = result;
        dispatch(std::move(refused));
    }
    m_submitting = false;
}

void CConnect::requestDone(quint32 tag, quint32 count)
{
    // A completion with nothing queued, or after shutdown, has no record to belong to and is
    // ignored.
    if (m_queue.empty() || m_shutdown)
        return;
    CModbusMsg* head = m_queue.front().record.get();
    int result = 0;
    if (head->transparent) {
        int length = 0;
        // A record without a raw block still has its answer read, into this scratch buffer, which
        // is then dropped.
        std::array<quint8, CModbusMsg::RawAreaSize> scratch{};
        quint8* frame = head->hasRawBlock() ? head->rawResponse() : scratch.data();
        result = m_library.transparentResponse(m_handle, &length, frame, CModbusMsg::RawAreaSize);
        // The stored length stays inside the raw area: a reported -1 becomes 0, anything above
        // RawAreaSize becomes RawAreaSize.
        head->responseLength = std::clamp(length, 0, int(CModbusMsg::RawAreaSize));
    } else {
        // The library fills only the words the slave delivered: a request that failed keeps the data
        // it was sent with, so a time-out does not show as a block of zeros.
        MbRequestHeader answer{};
        std::array<quint16, CModbusMsg::ResponseWords> words{};
        std::copy_n(head->data.begin(), words.size(), words.begin());
        result = m_library.response(m_handle, &answer, words.data(), CModbusMsg::ResponseWords);
        // Slave, function, address and quantity must all match the head; any difference means
        // answer and queue are out of step.
        if (answer.slave != head->slave || answer.function != head->functionCode ||
            answer.address != head->address || answer.quantity != head->quantity) {
            // Every queued record fails, in order; requesters re-issue on their next cycle.
            std::deque<Entry> failed;
            // The queue is emptied and busy cleared before dispatching, so an owner that submits
            // from its completion starts on a fresh queue.
            failed.swap(m_queue);
            m_busy = false;
            for (Entry& e : failed) {
                e.record->completionCode = Completion::InvalidResponse;
                dispatch(std::move(e.record));
            }
            return;
        }
        // Worked number: quantity 10 in a long-register block copies 20 words, capped at
        // ResponseWords.
        int n = head->quantity;
        if (Protocol::isLongRegisterBlock(m_settings.protocol, head->functionCode, head->address))
            n = 2 * head->quantity; // two words per 32-bit register
        n = std::min(n, int(CModbusMsg::ResponseWords));
        std::copy_n(words.begin(), n, head->data.begin());
    }

    // Traffic is fetched only when count fits the buffer. The owner's handler may close the link
    // or reshape the queue, so the head is checked to be the same record before it is completed.
    if (count < MB_MAX_TRAFFIC_ENTRIES) {
        std::array<quint16, MB_MAX_TRAFFIC_ENTRIES> traffic{};
        m_library.debugData(m_handle, traffic.data(), tag, count);
        // With no owner found (it went away), the traffic is dropped.
        if (CRequestOwner* owner = m_list.findOwner(head->ownerId)) {
            DispatchScope scope(m_dispatchDepth);
            owner->trafficReceived(traffic.data(), static_cast<int>(count));
        }
        if (m_shutdown || m_queue.empty() || m_queue.front().record.get() != head)
            return;
    }

    noteNotConnected(result);
    head->completionCode = result;
    dispatch(takeHead());
    // The dispatch may have shut the link down; nothing more may be submitted then.
    if (m_shutdown)
        return;
    // Busy is cleared only after the dispatch, so records an owner queues during its completion
    // wait and go out through the submitHead() below, one at a time.
    m_busy = false;
    submitHead();
}

void CConnect::readAnswers()
{
    if (m_handle == -1 || m_shutdown)
        return;
    quint32 tag = 0;
    quint32 count = 0;
    // 1 means a request finished with tag and count, and 0 that nothing is complete yet; any other
    // value disables the notifier, so it stops firing on the ended link.
    const int result = m_library.serveConnection(m_handle, &tag, &count);
    if (result == 1)
        requestDone(tag, count);
    else if (result != 0 && m_reader)
        m_reader->setEnabled(false); // the link has ended; its event follows
}

void CConnect::stopReading()
{
    if (!m_reader)
        return;
    // Possibly from inside its own signal: the notifier goes later, disabled; the descriptor now.
    const int fd = static_cast<int>(m_reader->socket());
    m_reader->setEnabled(false);
    m_reader.release()->deleteLater();
    ::close(fd);
}

void CConnect::noteNotConnected(int result)
{
    // Serial lines only: the other kinds report their end by a connection event (a network link's, a
    // modem call's).
    if (result != Completion::NotConnected || m_deviceLost || !m_settings.traits().usableAtOnce)
        return;
    // The flag limits the signal to once per connection. Queued delivery runs listeners from the
    // event loop, after submitHead() or requestDone() has returned.
    m_deviceLost = true;
    QMetaObject::invokeMethod(this, &CConnect::deviceLost, Qt::QueuedConnection);
}

void CConnect::shutdown()
{
    if (m_shutdown)
        return;
    // Set first, so anything reached during the close sees the link as ended.
    m_shutdown = true;
    stopReading();
    if (m_handle != -1) {
        CEventRouter::unregisterHandle(m_handle, this);
        m_library.closeConnection(m_handle);
        m_handle = -1;
    }
    // Queued records are destroyed without a dispatch: their owners get no completion.
    m_queue.clear();
    m_busy = false;
}

bool CConnect::event(QEvent* e)
{
    CLibraryEvent::takeOver(e);
    if (e->type() == CLibraryEvent::eventType()) {
        const auto* le = static_cast<CLibraryEvent*>(e);
        // Only the request-done message carries work; any other library event is still consumed as
        // handled.
        if (le->message() == MB_MSG_REQUEST_DONE)
            requestDone(static_cast<quint32>(le->wparam()), static_cast<quint32>(le->lparam()));
        return true;
    }
    return QObject::event(e);
}
