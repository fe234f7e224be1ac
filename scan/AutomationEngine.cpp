#include "scan/AutomationEngine.h"

#include "scan/Quorvel64Doc.h"

#include <algorithm>
#include <bit>

namespace {

// A Modicon reference number as point type and stored address: 0xxxx coils, 1xxxx inputs, 3xxxx input
// registers, 4xxxx holding registers. Numbers below 10000 (negative ones too) are coils; the 2xxxx
// range and everything from 50000 on name nothing. The address is kept in 16 bits.
bool fromReference(qint32 reference, quint8& pointType, quint16& address)
{
    qint32 offset = 0;
    if (reference < 10000) {
        pointType = PointType::CoilStatus;
    } else if (reference < 20000) {
        pointType = PointType::InputStatus;
        offset = 10000;
    } else if (reference < 30000) {
        return false;
    } else if (reference < 40000) {
        pointType = PointType::InputRegister;
        offset = 30000;
    } else if (reference < 50000) {
        pointType = PointType::HoldingRegister;
        offset = 40000;
    } else {
        return false;
    }
    address = static_cast<quint16>(reference - offset);
    return true;
}

bool lengthInRange(qint16 length)
{
    return length >= 0 && length <= CAutomationEngine::MaxLength;
}

constexpr int kMaxSlave = 247;

} // namespace

CAutomationEngine::CAutomationEngine(CQuorvel64Doc& doc) : m_doc(doc) {}

// Requests still out find no issuer when they return and are let go.
CAutomationEngine::~CAutomationEngine() = default;

CModbusMsg* CAutomationEngine::findPoll(qint16 handle) const
{
    const auto it = m_pollByHandle.find(static_cast<quint16>(handle));
    return it == m_pollByHandle.end() ? nullptr : it->second->get();
}

const CModbusMsg* CAutomationEngine::pollRequest(qint16 handle) const
{
    return findPoll(handle);
}

bool CAutomationEngine::handleInUse(quint16 handle) const
{
    if (m_busy && m_outstandingHandle == handle)
        return true;
    // The write queue is bounded (MaxQueuedWrites); the poll requests are looked up by handle.
    const auto has = [handle](const auto& record) { return record->automationHandle == handle; };
    return m_pollByHandle.count(handle) != 0 || std::any_of(m_writes.begin(), m_writes.end(), has);
}

quint16 CAutomationEngine::takeHandle()
{
    // Handles count up in 16 bits and skip 0. One that a living request still holds is passed over, so
    // that a client's handle always finds its own request, also after the count has wrapped.
    for (int tries = 0; tries < LastHandle; ++tries) {
        ++m_lastHandle;
        if (m_lastHandle == 0)
            m_lastHandle = 1;
        if (!handleInUse(m_lastHandle))
            return m_lastHandle;
    }
    return 0;
}

std::unique_ptr<CModbusMsg> CAutomationEngine::newRecord()
{
    const quint16 handle = takeHandle();
    if (handle == 0)
        return nullptr;
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::AutomationRequest;
    record->ownerId = m_doc.ownerId();
    record->automationHandle = handle;
    record->completionCode = Completion::Uninitialized;
    return record;
}

qint16 CAutomationEngine::addPoll(std::unique_ptr<CModbusMsg> poll)
{
    const quint16 handle = poll->automationHandle;
    m_polls.push_back(std::move(poll));
    m_pollByHandle[handle] = std::prev(m_polls.end());
    return static_cast<qint16>(handle);
}

qint16 CAutomationEngine::createPollRequest(qint16 slave, qint32 reference, qint16 length)
{
    quint8 pointType = 0;
    quint16 address = 0;
    if (!lengthInRange(length) || !fromReference(reference, pointType, address))
        return 0;
    auto poll = newRecord();
    if (!poll)
        return 0;
    poll->slave = static_cast<quint8>(slave);
    poll->functionCode = pointType;
    poll->address = address;
    poll->quantity = static_cast<quint16>(length);
    return addPoll(std::move(poll));
}

qint16 CAutomationEngine::createPollRequest2(qint16 slave, qint16 functionCode, qint16 address, qint16 length)
{
    if (slave > kMaxSlave || !lengthInRange(length))
        return 0;
    auto poll = newRecord();
    if (!poll)
        return 0;
    poll->slave = static_cast<quint8>(slave);
    poll->functionCode = static_cast<quint8>(functionCode);
    poll->address = static_cast<quint16>(address);
    poll->quantity = static_cast<quint16>(length);
    return addPoll(std::move(poll));
}

qint16 CAutomationEngine::modifyPollRequest(qint16 handle, qint16 slave, qint32 reference, qint16 length)
{
    CModbusMsg* poll = findPoll(handle);
    if (!poll)
        return NoSuchRequest;
    if (slave > kMaxSlave)
        return InvalidSlave;
    if (!lengthInRange(length))
        return InvalidLength;
    quint8 pointType = 0;
    quint16 address = 0;
    if (!fromReference(reference, pointType, address))
        return OutOfRange;
    poll->functionCode = pointType;
    poll->address = address;
    poll->quantity = static_cast<quint16>(length);
    poll->slave = static_cast<quint8>(slave);
    poll->completionCode = Completion::Uninitialized;
    std::fill_n(poll->data.begin(), CModbusMsg::ResponseWords, quint16(0));
    return Done;
}

qint16 CAutomationEngine::deletePollRequest(qint16 handle)
{
    const auto it = m_pollByHandle.find(static_cast<quint16>(handle));
    if (it == m_pollByHandle.end())
        return NoSuchRequest;
    m_polls.erase(it->second);
    m_pollByHandle.erase(it);
    return Done;
}

qint16 CAutomationEngine::readValue(qint16 handle, qint16 index, qint16& value) const
{
    const CModbusMsg* poll = findPoll(handle);
    if (!poll)
        return NoSuchRequest;
    if (index < 0 || index >= poll->quantity)
        return OutOfRange;
    value = static_cast<qint16>(poll->data[static_cast<size_t>(index)]);
    return static_cast<qint16>(poll->completionCode);
}

qint16 CAutomationEngine::readFloatWords(qint16 handle, qint16 index, float& value,
                                         bool mostSignificantFirst) const
{
    const CModbusMsg* poll = findPoll(handle);
    if (!poll || PointType::isBit(poll->functionCode))
        return NoSuchRequest;
    if (index < 0 || index + 1 >= poll->quantity)
        return OutOfRange;
    const int format = mostSignificantFirst ? DisplayFormat::FloatMsrf : DisplayFormat::FloatLsrf;
    value = float(DisplayFormat::number(format, DisplayFormat::join(format, &poll->data[size_t(index)])));
    return static_cast<qint16>(poll->completionCode);
}

qint16 CAutomationEngine::readFloat(qint16 handle, qint16 index, float& value) const
{
    return readFloatWords(handle, index, value, false);
}

qint16 CAutomationEngine::readWSFloat(qint16 handle, qint16 index, float& value) const
{
    return readFloatWords(handle, index, value, true);
}

qint16 CAutomationEngine::writeValue(qint16 handle, qint16 index, qint16 value)
{
    const CModbusMsg* poll = findPoll(handle);
    if (!poll)
        return NoSuchRequest;
    if (index < 0 || index >= poll->quantity)
        return OutOfRange;
    if (queuedWriteCount() > MaxQueuedWrites || poll->functionCode == PointType::InputStatus ||
        poll->functionCode == PointType::InputRegister)
        return NotWritable;
    auto write = newRecord();
    if (!write)
        return NotWritable;
    write->slave = poll->slave;
    write->functionCode = poll->functionCode < PointType::HoldingRegister ? FunctionCode::WriteSingleCoil
                                                                          : FunctionCode::WriteSingleRegister;
    write->address = static_cast<quint16>(poll->address + index);
    write->quantity = 1;
    write->data[0] = static_cast<quint16>(value);
    m_writes.push_back(std::move(write));
    return Done;
}

qint16 CAutomationEngine::queueFloatWrite(qint16 handle, qint16 index, float value, bool mostSignificantFirst)
{
    const CModbusMsg* poll = findPoll(handle);
    if (!poll)
        return NoSuchRequest;
    if (index < 0 || index + 1 >= poll->quantity)
        return OutOfRange;
    if (queuedWriteCount() > MaxQueuedWrites || poll->functionCode != PointType::HoldingRegister)
        return NotWritable;
    auto write = newRecord();
    if (!write)
        return NotWritable;
    write->slave = poll->slave;
    write->functionCode = FunctionCode::WriteMultipleRegisters;
    write->address = static_cast<quint16>(poll->address + index);
    write->quantity = 2;
    DisplayFormat::split(mostSignificantFirst ? DisplayFormat::FloatMsrf : DisplayFormat::FloatLsrf,
                         std::bit_cast<quint32>(value), write->data.data());
    m_writes.push_back(std::move(write));
    return Done;
}

qint16 CAutomationEngine::writeFloat(qint16 handle, qint16 index, float value)
{
    return queueFloatWrite(handle, index, value, false);
}

qint16 CAutomationEngine::writeWSFloat(qint16 handle, qint16 index, float value)
{
    return queueFloatWrite(handle, index, value, true);
}

void CAutomationEngine::startStep()
{
    if (!m_busy)
        run(nullptr);
}

void CAutomationEngine::connectionLost()
{
    // Closing a connection lets its queued records go without completing them: nothing would ever
    // release the engine otherwise.
    if (m_busy && !m_doc.isConnectionOpen()) {
        if (m_outstandingIsWrite)
            writeDropped(m_outstandingHandle);
        m_busy = false;
        m_outstandingHandle = 0;
    }
}

void CAutomationEngine::writeDropped(quint16 handle) const
{
    if (m_writeDropped)
        m_writeDropped(static_cast<qint16>(handle));
}

void CAutomationEngine::requestReturned(std::unique_ptr<CModbusMsg> record)
{
    if (m_submitting && !m_returnedDuringSubmit) {
        m_returnedDuringSubmit = std::move(record);
        return;
    }
    run(std::move(record));
}

std::unique_ptr<CModbusMsg> CAutomationEngine::copyForSending(const CModbusMsg& poll) const
{
    auto copy = std::make_unique<CModbusMsg>();
    copy->copyFrom(poll);
    copy->connectionName = m_doc.connectionName();
    return copy;
}

std::unique_ptr<CModbusMsg> CAutomationEngine::nextToStart()
{
    if (m_busy)
        return nullptr;
    if (!m_doc.isConnectionOpen()) {
        for (const auto& poll : m_polls)
            poll->completionCode = Completion::NotConnected;
        std::deque<std::unique_ptr<CModbusMsg>> dropped;
        dropped.swap(m_writes);
        for (const auto& write : dropped)
            writeDropped(write->automationHandle);
        return nullptr;
    }
    if (!m_writes.empty()) {
        auto write = std::move(m_writes.front());
        m_writes.pop_front();
        write->connectionName = m_doc.connectionName();
        m_outstandingIsWrite = true;
        return write;
    }
    if (m_polls.empty())
        return nullptr;
    m_outstandingIsWrite = false;
    // A cycle cut short at its bound goes on where it stopped, while that request lives.
    const auto resume = m_pollByHandle.find(m_resumeHandle);
    m_resumeHandle = 0;
    return copyForSending(resume == m_pollByHandle.end() ? *m_polls.front() : **resume->second);
}

std::unique_ptr<CModbusMsg> CAutomationEngine::complete(std::unique_ptr<CModbusMsg> record, bool& startAgain)
{
    startAgain = false;
    const quint16 handle = record->automationHandle;
    const auto found = m_pollByHandle.find(handle);
    const auto it = found == m_pollByHandle.end() ? m_polls.end() : found->second;

    if (!m_busy || handle != m_outstandingHandle) {
        // Not the request the engine waits for (it was given up with a lost connection): its answer
        // is kept when it still fits its request, and nothing follows.
        if (it != m_polls.end() && record->isSameRequest(**it))
            (*it)->copyFrom(*record);
        return nullptr;
    }

    m_outstandingHandle = 0;
    if (m_outstandingIsWrite || it == m_polls.end()) {
        // A write is answered, or the poll request was deleted while its read was out: the answer goes
        // nowhere and the next start step runs.
        m_busy = false;
        startAgain = true;
        return nullptr;
    }
    // An answer to a request that was modified meanwhile is not taken.
    if (record->isSameRequest(**it))
        (*it)->copyFrom(*record);
    record.reset();
    const auto next = std::next(it);
    if (next == m_polls.end()) {
        m_busy = false; // the cycle is over; the next starts at the next tick
        return nullptr;
    }
    m_outstandingIsWrite = false;
    return copyForSending(**next);
}

void CAutomationEngine::run(std::unique_ptr<CModbusMsg> completed)
{
    int atOnce = 0; // requests the connection completed inside its submit call
    for (;;) {
        std::unique_ptr<CModbusMsg> next;
        bool startAgain = true;
        if (completed) {
            next = complete(std::move(completed), startAgain);
            if (next && atOnce >= MaxAtOncePerStep) {
                // The rest of the cycle waits for the next tick.
                m_resumeHandle = next->automationHandle;
                m_busy = false;
                m_outstandingHandle = 0;
                return;
            }
        }
        if (!next && startAgain)
            next = nextToStart();
        if (!next)
            return;

        m_busy = true;
        m_outstandingHandle = next->automationHandle;
        m_submitting = true;
        const bool taken = m_doc.submit(next, this);
        m_submitting = false;
        if (!taken) {
            // Not taken: the copy (or the write taken from the queue) is dropped and the engine rests
            // until the next tick.
            if (m_outstandingIsWrite)
                writeDropped(next->automationHandle);
            next.reset();
            m_busy = false;
            m_outstandingHandle = 0;
            return;
        }
        if (!m_returnedDuringSubmit)
            return; // pending at the connection
        completed = std::move(m_returnedDuringSubmit);
        ++atOnce;
    }
}
