#pragma once

#include "scan/DocumentView.h"
#include "script/ScriptRequestSink.h"

class CQuorvel64Doc;
class CScriptRunner;

// Connects a script runner to a scan document: requests go through the document's submission, and the
// document's "script command completed" hint is passed on to the runner. Registered as a view of the
// document while it lives.
class CDocumentScriptLink : public CScriptRequestSink, public CDocumentView
{
public:
    explicit CDocumentScriptLink(CQuorvel64Doc& doc);
    ~CDocumentScriptLink() override;
    CDocumentScriptLink(const CDocumentScriptLink&) = delete;
    CDocumentScriptLink& operator=(const CDocumentScriptLink&) = delete;

    void setRunner(CScriptRunner* runner) { m_runner = runner; }

    bool submitScriptRequest(CModbusMsg& record) override;
    void onUpdate(int hint) override;

    // The framing flags of the document's connection: RTU framing when there is none or it frames RTU;
    // TCP for a modbus/TCP connection.
    bool rtuFraming() const;
    bool tcp() const;

private:
    CQuorvel64Doc& m_doc;
    CScriptRunner* m_runner = nullptr;
};
