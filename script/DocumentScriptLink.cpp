#include "script/DocumentScriptLink.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptRunner.h"

CDocumentScriptLink::CDocumentScriptLink(CQuorvel64Doc& doc) : m_doc(doc)
{
    m_doc.addView(this);
}

// A step still out when the link goes finds nobody when it comes back, and is let go.
CDocumentScriptLink::~CDocumentScriptLink()
{
    revokeIssuerHandle();
    m_doc.removeView(this);
}

void CDocumentScriptLink::onUpdate(int hint)
{
    // The connection was lost (closed, or its link ended): its queue is gone with the step's request.
    if (hint != UpdateHint::NewData || !m_runner || m_doc.isConnectionOpen() ||
        m_doc.definition().completionCode != Completion::NotConnected)
        return;
    m_runner->linkLost(m_doc.host().linkReason(m_doc.boundConnectionName()));
}

bool CDocumentScriptLink::submitScriptRequest(std::unique_ptr<CModbusMsg>& record)
{
    return m_doc.submit(record, this);
}

void CDocumentScriptLink::requestReturned(std::unique_ptr<CModbusMsg> record)
{
    if (m_runner)
        m_runner->responseArrived(std::move(record));
}

bool CDocumentScriptLink::rtuFraming() const
{
    const CConnect* connection = m_doc.connection();
    return !connection || connection->settings().protocol == Protocol::Rtu;
}

bool CDocumentScriptLink::tcp() const
{
    const CConnect* connection = m_doc.connection();
    return connection && connection->settings().traits().mbap;
}

int CDocumentScriptLink::stepTimeoutFor(const QString& connectionName) const
{
    const CConnectionList* list = m_doc.host().connections();
    const CConnect* connection = list ? list->find(connectionName) : nullptr;
    return CScriptRunner::stepTimeoutFor(connection ? connection->settings().timeoutMs : 0);
}
