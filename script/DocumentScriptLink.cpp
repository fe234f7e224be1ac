#include "script/DocumentScriptLink.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptRunner.h"

CDocumentScriptLink::CDocumentScriptLink(CQuorvel64Doc& doc) : m_doc(doc)
{
    m_doc.setIssuer(CModbusMsg::ScriptCommand, this);
}

CDocumentScriptLink::~CDocumentScriptLink()
{
    m_doc.setIssuer(CModbusMsg::ScriptCommand, nullptr);
}

bool CDocumentScriptLink::submitScriptRequest(std::unique_ptr<CModbusMsg>& record)
{
    return m_doc.submit(record);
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
    return connection && connection->settings().isTcp;
}

int CDocumentScriptLink::stepTimeoutFor(const QString& connectionName) const
{
    const CConnectionList* list = m_doc.host().connections();
    const CConnect* connection = list ? list->find(connectionName) : nullptr;
    return CScriptRunner::stepTimeoutFor(connection ? connection->settings().timeoutMs : 0);
}
