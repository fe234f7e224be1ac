#pragma once

#include "link/ModbusMsg.h"
#include "link/RequestIssuer.h"

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

class CQuorvel64Doc;

// The requests that other programs make on a scan document, and the engine that polls them through the
// document's connection: a list of poll requests read one after another, each started as soon as the
// previous one is answered, and a first-in first-out queue of writes sent before each cycle. Clients
// name their requests by 16-bit handles; every method returns at once with a completion code and never
// waits for the slave. The automation timer runs the start step of every document; completed
// automation requests come back here from the document. One of the document's workers.
class CAutomationEngine : public CRequestIssuer
{
public:
    // What the client methods answer besides the completion code of a request's last answer.
    enum Result : qint16
    {
        Done = Completion::Success,
        NoSuchRequest = Completion::NoSuchRequest, // no poll request has the handle (or a float read of bits)
        OutOfRange = Completion::InvalidAddress,   // index or reference out of range
        InvalidSlave = Completion::InvalidSlave,
        InvalidLength = Completion::InvalidLength,
        NotWritable =
            Completion::WriteFailure, // the request cannot be written to, or the write queue is full
    };

    static constexpr int MaxLength = 2000;       // points of one poll request
    static constexpr int MaxQueuedWrites = 2000; // a write is refused while more than this are queued
    static constexpr int LastHandle = 0xFFFF;    // handles run 1 … 65535, then 1 again
    // Requests that the connection completes at once (it refuses them) are run through at most this many
    // per start step; the cycle goes on at the next tick. A client may hold every handle: a tick costs a
    // bounded time however many it holds.
    static constexpr int MaxAtOncePerStep = 256;

    // The document's workers own the engine; it issues its requests for the document.
    explicit CAutomationEngine(CQuorvel64Doc& doc);
    ~CAutomationEngine() override;
    CAutomationEngine(const CAutomationEngine&) = delete;
    CAutomationEngine& operator=(const CAutomationEngine&) = delete;

    // --- the client methods; handles travel as signed 16-bit numbers
    // A poll request of `length` points at a Modicon reference (00001 coils, 10001 inputs, 30001 input
    // registers, 40001 holding registers). Returns its handle, or 0 when refused.
    qint16 createPollRequest(qint16 slave, qint32 reference, qint16 length);
    // A poll request with the function code and address as they are. Returns its handle, or 0.
    qint16 createPollRequest2(qint16 slave, qint16 functionCode, qint16 address, qint16 length);
    qint16 modifyPollRequest(qint16 handle, qint16 slave, qint32 reference, qint16 length);
    qint16 deletePollRequest(qint16 handle);
    // The data word `index` of the last answer; the result is the answer's completion code.
    qint16 readValue(qint16 handle, qint16 index, qint16& value) const;
    // The float in data words index and index+1: the first register is the least significant half
    // (readFloat) or the most significant half (readWSFloat).
    qint16 readFloat(qint16 handle, qint16 index, float& value) const;
    qint16 readWSFloat(qint16 handle, qint16 index, float& value) const;
    // Queues a write of one point (function 5 for bits, 6 for registers) or of a float into two holding
    // registers (function 16) in either register order.
    qint16 writeValue(qint16 handle, qint16 index, qint16 value);
    qint16 writeFloat(qint16 handle, qint16 index, float value);
    qint16 writeWSFloat(qint16 handle, qint16 index, float value);

    // --- the engine
    // The start step, at each tick of the automation timer: unless a request is outstanding, the next
    // queued write or else the first poll request goes to the document's connection. Without an open
    // connection every poll request gets the not-connected code and the queued writes are dropped.
    void startStep();
    // The document lost its connection: a request that was outstanding on it will not come back.
    void connectionLost();
    // Told the handle of every queued write that is dropped without being answered: no open connection
    // at a start step, refused by the connection, or outstanding on a connection that closed. Its
    // method had answered 0 long before, so this is the only word the client gets of it.
    void setWriteDroppedHandler(std::function<void(qint16 handle)> handler)
    {
        m_writeDropped = std::move(handler);
    }
    bool isBusy() const { return m_busy; }

    // CRequestIssuer: a completed automation request.
    void requestReturned(std::unique_ptr<CModbusMsg> record) override;

    // --- state, for the windows and tests
    int pollRequestCount() const { return static_cast<int>(m_polls.size()); }
    int queuedWriteCount() const { return static_cast<int>(m_writes.size()); }
    // The poll request with the handle, or null.
    const CModbusMsg* pollRequest(qint16 handle) const;
    // The queued writes, oldest first.
    const std::deque<std::unique_ptr<CModbusMsg>>& queuedWrites() const { return m_writes; }

private:
    CModbusMsg* findPoll(qint16 handle) const;
    qint16 readFloatWords(qint16 handle, qint16 index, float& value, bool mostSignificantFirst) const;
    qint16 queueFloatWrite(qint16 handle, qint16 index, float value, bool mostSignificantFirst);
    std::unique_ptr<CModbusMsg> newRecord();
    qint16 addPoll(std::unique_ptr<CModbusMsg> poll);
    quint16 takeHandle();
    bool handleInUse(quint16 handle) const;

    // Submits and completes requests until one is pending at the connection or there is nothing to
    // send. `completed` (may be null) is a record that has just come back; without one it is a start
    // step. Records the connection completes within the submit call are taken in the same loop, so a
    // long list never recurses.
    void run(std::unique_ptr<CModbusMsg> completed);
    // The start step's choice: the next write, else a copy of the first poll request; null when busy,
    // when there is nothing to send, or without an open connection.
    std::unique_ptr<CModbusMsg> nextToStart();
    // Takes a completed record in. Returns a copy of the poll request to send next, or null; sets
    // `startAgain` when a start step follows.
    std::unique_ptr<CModbusMsg> complete(std::unique_ptr<CModbusMsg> record, bool& startAgain);
    std::unique_ptr<CModbusMsg> copyForSending(const CModbusMsg& poll) const;

    CQuorvel64Doc& m_doc;
    using PollList = std::list<std::unique_ptr<CModbusMsg>>;
    PollList m_polls;                                               // in the order created
    std::unordered_map<quint16, PollList::iterator> m_pollByHandle; // each of them by its handle
    quint16 m_resumeHandle = 0; // where the cycle goes on after a step that reached its bound; 0: the first
    std::deque<std::unique_ptr<CModbusMsg>> m_writes; // oldest first
    quint16 m_lastHandle = 0;
    bool m_busy = false;               // a request is outstanding at the connection
    quint16 m_outstandingHandle = 0;   // its handle
    bool m_outstandingIsWrite = false; // it was taken from the write queue
    bool m_submitting = false;         // inside the document's submit call
    std::unique_ptr<CModbusMsg> m_returnedDuringSubmit;
    std::function<void(qint16)> m_writeDropped;

    void writeDropped(quint16 handle) const;
};
