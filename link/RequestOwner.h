#pragma once

#include <QtGlobal>

#include <memory>

class CModbusMsg;

// Whoever issued requests under an owner id (a scan document) and receives them back when complete.
class CRequestOwner
{
public:
    virtual ~CRequestOwner() = default;

    virtual qint32 ownerId() const = 0;
    // The completion entry. The record is out of its queue and belongs to the owner again: it keeps it,
    // hands it on to whoever issued it, or lets it go.
    virtual void requestCompleted(std::unique_ptr<CModbusMsg> record) = 0;
    // Traffic of the request that is about to complete: per byte a 16-bit entry, byte low,
    // direction high (0 sent, 1 received).
    virtual void trafficReceived(const quint16* entries, int count) = 0;
};
