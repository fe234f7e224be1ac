#pragma once

#include <QtGlobal>

class CModbusMsg;

// Whoever issued requests under an owner id (a scan document) and receives them back when complete.
class CRequestOwner
{
public:
    virtual ~CRequestOwner() = default;

    virtual qint32 ownerId() const = 0;
    // The completion entry. The record is already out of its queue; a queue-owned record (kinds 1, 5,
    // 6, 7) is disposed of by the connection list when this returns, so the owner must not keep it.
    virtual void requestCompleted(CModbusMsg& record) = 0;
    // Traffic of the request that is about to complete: per byte a 16-bit entry, byte low,
    // direction high (0 sent, 1 received).
    virtual void trafficReceived(const quint16* entries, int count) = 0;
};
