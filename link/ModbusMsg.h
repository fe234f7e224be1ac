#pragma once

#include "link/ModbusTypes.h"
#include "link/RequestIssuer.h"
#include "link/RequestKinds.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class CArchive;

// One Modbus request and, once answered, its response: the unit of work that every requester hands
// to a connection. A plain value class; it knows nothing of windows or connections.
class CModbusMsg
{
public:
    static constexpr int DataWords = 4000;
    static constexpr int ResponseWords = 2000; // all that one response can fill
    static constexpr int RawAreaSize = 540;

    CModbusMsg();
    CModbusMsg(const CModbusMsg& other);
    CModbusMsg& operator=(const CModbusMsg& other);
    ~CModbusMsg();

    // Copies the request, its outcome and the first 2000 data words; the raw block follows the source
    // (created when the source has one, released when it has none).
    void copyFrom(const CModbusMsg& other);

    // Identical for the duplicate test of a queue: same owner, kind, slave, function, address and
    // quantity (the data words do not count).
    bool isSameRequest(const CModbusMsg& other) const
    {
        return ownerId == other.ownerId && kind == other.kind && slave == other.slave &&
               functionCode == other.functionCode && address == other.address && quantity == other.quantity;
    }
    // The answer to a poll of this definition: the same request, whatever its data.
    bool answers(const CModbusMsg& definition) const { return isSameRequest(definition); }

    // Reads travel without data words; all others as writes with them.
    bool isRead() const { return FunctionCode::isRead(functionCode); }

    // Raw frame areas: 540 request bytes then 540 response bytes, zero-filled when created.
    bool hasRawBlock() const { return m_raw != nullptr; }
    void createRawBlock();
    void releaseRawBlock();
    quint8* rawRequest() { return m_raw ? m_raw->data() : nullptr; }
    const quint8* rawRequest() const { return m_raw ? m_raw->data() : nullptr; }
    quint8* rawResponse() { return m_raw ? m_raw->data() + RawAreaSize : nullptr; }
    const quint8* rawResponse() const { return m_raw ? m_raw->data() + RawAreaSize : nullptr; }

    // Archive form inside document and form files; `version` comes from the enclosing file.
    void store(CArchive& ar, int version) const;
    void load(CArchive& ar, int version);

    // The value of point i as a number, for averaging (see the value texts for the display rules).
    float pointValue(int i, int displayFormat, int protocol) const;

    QString connectionName;
    qint32 ownerId = 0;
    // What the record is for. Whoever submits a record hands it over with its ownership; the connection
    // hands it back to the document of `ownerId` when it completes, and the document to `issuer`.
    RequestKind kind = RequestKind::ScanPoll;
    CRequestIssuer::Handle issuer;
    quint16 automationHandle = 0;
    qint32 completionCode = Completion::Uninitialized;
    quint8 slave = 1;
    quint8 functionCode = 1;
    quint16 address = 1; // 1-based point number; 65536 is held as 0
    quint16 quantity = 100;
    std::array<quint16, DataWords> data{};
    qint32 transparent = 0;
    qint32 responseLength = 0;
    qint32 requestLength = 0;
    qint32 responseCapacity = 0;

private:
    std::unique_ptr<std::array<quint8, 2 * RawAreaSize>> m_raw;
};
