#include "link/RequestIssuer.h"

#include "link/ModbusMsg.h"

CRequestIssuer::CRequestIssuer() : m_self(this, [](CRequestIssuer*) {}) {}

CRequestIssuer::~CRequestIssuer() = default;

bool CRequestIssuer::handBack(std::unique_ptr<CModbusMsg> record)
{
    if (!record)
        return false;
    // Held for the call only; it keeps nothing alive (it owns nothing), it only answers whether the
    // issuer is still there.
    const std::shared_ptr<CRequestIssuer> issuer = record->issuer.lock();
    if (!issuer)
        return false;
    issuer->requestReturned(std::move(record));
    return true;
}
