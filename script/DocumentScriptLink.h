#pragma once

#include "link/RequestIssuer.h"
#include "scan/DocumentView.h"
#include "script/ScriptRequestSink.h"

#include <QString>

class CQuorvel64Doc;
class CScriptRunner;

// Connects a script runner to a scan document: requests go through the document's submission with this
// link as their issuer, and the document hands completed script commands back here, which passes them to
// the runner. A view of the document while it lives: when the document loses its connection, the step
// that waits for an answer fails with the link's reason at once, and the next step goes to the link that
// is made again, if any.
class CDocumentScriptLink : public CScriptRequestSink, public CRequestIssuer, public CDocumentView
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

    void onUpdate(int hint) override;

private:
    CQuorvel64Doc& m_doc;
    CScriptRunner* m_runner = nullptr;
};
