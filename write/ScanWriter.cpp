#include "write/ScanWriter.h"

#include "link/ModbusMsg.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>
#include <cstring>

CScanWriter::CScanWriter(CQuorvel64Doc& doc, QObject* parent)
    : QObject(parent), m_doc(doc), m_write(std::make_unique<CModbusMsg>()),
      m_command(std::make_unique<CModbusMsg>())
{
    m_write->kind = RequestKind::ScanWrite;
    m_command->kind = RequestKind::UserCommand;
    m_command->createRawBlock();
}

CScanWriter::~CScanWriter()
{
    // Records still queued find nobody when they come back, and are let go.
    revokeIssuerHandle();
    if (isWaiting())
        Q_EMIT waitingChanged(false);
}

void CScanWriter::setWaiting(bool& flag, bool on)
{
    const bool before = isWaiting();
    flag = on;
    if (before != isWaiting())
        Q_EMIT waitingChanged(isWaiting());
}

bool CScanWriter::write(const CWriteRequest& request, const QString& connectionName, bool wait)
{
    if (!m_write)
        return false;
    // Only the fields of a write change; the record is otherwise left as the last write left it.
    CModbusMsg& r = *m_write;
    r.kind = RequestKind::ScanWrite;
    r.connectionName = connectionName;
    r.slave = request.slave;
    r.functionCode = request.functionCode;
    r.address = request.address;
    r.quantity = request.quantity;
    // Exactly the request's words: the library may read more than the quantity (two words per 32-bit
    // register), and a word left from an earlier write must not go out with this one.
    const std::size_t words = std::min<std::size_t>(request.words.size(), CModbusMsg::DataWords);
    std::copy_n(request.words.begin(), words, r.data.begin());
    std::fill(r.data.begin() + std::ptrdiff_t(words), r.data.end(), quint16(0));
    r.transparent = 0;
    r.completionCode = Completion::Uninitialized;

    // Waiting starts before the submission: a record that the library refuses at once is back before
    // submit() returns, and its return ends the wait.
    if (wait)
        setWaiting(m_waitingForWrite, true);
    std::unique_ptr<CModbusMsg> record = std::move(m_write);
    if (m_doc.submit(record, this))
        return true;
    m_lastWriteCode = record->completionCode;
    m_write = std::move(record);
    setWaiting(m_waitingForWrite, false);
    return false;
}

bool CScanWriter::sendCommand(const QByteArray& frame, const QString& connectionName)
{
    if (!m_command || frame.size() > CModbusMsg::RawAreaSize)
        return false;
    CModbusMsg& r = *m_command;
    r.kind = RequestKind::UserCommand;
    r.connectionName = connectionName;
    r.createRawBlock();
    std::memset(r.rawRequest(), 0, CModbusMsg::RawAreaSize);
    std::memcpy(r.rawRequest(), frame.constData(), static_cast<std::size_t>(frame.size()));
    r.requestLength = static_cast<qint32>(frame.size());
    r.responseLength = 0;
    r.responseCapacity = CModbusMsg::RawAreaSize;
    r.transparent = 1;
    r.completionCode = Completion::Uninitialized;
    m_response.clear();

    setWaiting(m_waitingForCommand, true);
    std::unique_ptr<CModbusMsg> record = std::move(m_command);
    if (m_doc.submit(record, this))
        return true;
    m_lastCommandCode = record->completionCode;
    m_command = std::move(record);
    setWaiting(m_waitingForCommand, false);
    return false;
}

void CScanWriter::requestReturned(std::unique_ptr<CModbusMsg> record)
{
    if (!record)
        return;
    if (record->kind == RequestKind::UserCommand && !m_command) {
        const int length = std::clamp(int(record->responseLength), 0, int(CModbusMsg::RawAreaSize));
        m_response = record->hasRawBlock()
                         ? QByteArray(reinterpret_cast<const char*>(record->rawResponse()), length)
                         : QByteArray();
        m_lastCommandCode = record->completionCode;
        m_command = std::move(record);
        setWaiting(m_waitingForCommand, false);
        Q_EMIT commandDone(m_lastCommandCode);
    } else if (record->kind == RequestKind::ScanWrite && !m_write) {
        m_lastWriteCode = record->completionCode;
        m_write = std::move(record);
        setWaiting(m_waitingForWrite, false);
        Q_EMIT writeDone(m_lastWriteCode);
    }
}
