#pragma once

#include <memory>

class CModbusMsg;

// Whatever issues requests of one kind for a scan document (its write dialogs, its user command, a
// script runner, the automation engine, a form view) and takes the completed records back: the
// document hands each completed record of that kind to the issuer registered for it.
class CRequestIssuer
{
public:
    virtual ~CRequestIssuer() = default;

    // A record of this issuer's kind, back with its completion code and answer.
    virtual void requestReturned(std::unique_ptr<CModbusMsg> record) = 0;
};
