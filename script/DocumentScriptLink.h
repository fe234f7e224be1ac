#pragma once

#include "link/RequestIssuer.h"
#include "script/ScriptRequestSink.h"

#include <QString>

class CQuorvel64Doc;
class CScriptRunner;

// Connects a script runner to a scan document: requests go through the document's submission, and the
// document hands completed script commands back here, which passes them to the runner. Registered with
// the document as the issuer of script commands while it lives.
class CDocumentScriptLink : public CScriptRequestSink, public CRequestIssuer
{
public:
    explicit CDocumentScriptLink(CQuorvel64Doc& doc);
    ~CDocumentScriptLink() override;
    CDocumentScriptLink(const CDocumentScriptLink&) = delete;
    CDocumentScriptLink& operator=(const CDocumentScriptLink&) = delete;

    void setRunner(CScriptRunner* runner) { m_runner = runner; }

    bool submitScriptRequest(std::unique_ptr<CModbusMsg>& record) override;
    void requestReturned(std::unique_ptr<CModbusMsg> record) override;

    // The framing flags of the document's connection: RTU framing when there is none or it frames RTU;
    // TCP for a modbus/TCP connection.
    bool rtuFraming() const;
    bool tcp() const;
    // The step time-out for requests to the connection of that name (CScriptRunner::stepTimeoutFor its
    // answer time-out); the shortest one when there is no such connection.
    int stepTimeoutFor(const QString& connectionName) const;

private:
    CQuorvel64Doc& m_doc;
    CScriptRunner* m_runner = nullptr;
};
