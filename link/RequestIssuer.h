#pragma once

#include <memory>

class CModbusMsg;

// Whoever issues requests for a scan document (its own scan poll, a window's writer, a script runner,
// the automation engine, a form's poller) and takes the completed records back. A record carries the
// handle of its issuer from its submission on; when it completes, the document hands it back through
// that handle. The handle goes empty when the issuer goes: a record whose issuer is gone is let go
// and nobody is called.
class CRequestIssuer
{
public:
    CRequestIssuer();
    virtual ~CRequestIssuer();
    CRequestIssuer(const CRequestIssuer&) = delete;
    CRequestIssuer& operator=(const CRequestIssuer&) = delete;

    using Handle = std::weak_ptr<CRequestIssuer>;

    // A record of this issuer, back with its completion code and answer.
    virtual void requestReturned(std::unique_ptr<CModbusMsg> record) = 0;

    // What a record carries to find this issuer again.
    Handle issuerHandle() const { return m_self; }

    // Gives a completed record to the issuer it carries, if that still lives; otherwise lets it go.
    // Returns whether an issuer took it.
    static bool handBack(std::unique_ptr<CModbusMsg> record);

protected:
    // Records out from now on find nobody when they return. The handle goes empty by itself when this
    // base goes, after the derived part: a derived issuer whose teardown may complete records (it
    // signals, it submits) calls this first.
    void revokeIssuerHandle() { m_self.reset(); }

private:
    // Owns nothing: it lends `this` to the handles and marks, by living, that `this` is still there.
    std::shared_ptr<CRequestIssuer> m_self;
};
