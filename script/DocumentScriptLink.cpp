#include "script/DocumentScriptLink.h"

#include "link/Connect.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptRunner.h"

CDocumentScriptLink::CDocumentScriptLink(CQuorvel64Doc& doc) : m_doc(doc)
{
    m_doc.addView(this);
}

CDocumentScriptLink::~CDocumentScriptLink()
{
    m_doc.removeView(this);
}

bool CDocumentScriptLink::submitScriptRequest(CModbusMsg& record)
{
    return m_doc.submit(&record);
}

void CDocumentScriptLink::onUpdate(int hint)
{
    if (hint == CQuorvel64Doc::HintScriptCommandDone && m_runner)
        m_runner->completionNotified();
}

bool CDocumentScriptLink::rtuFraming() const
{
    const CConnect* connection = m_doc.connection();
    return !connection || connection->settings().protocol == MB_PROTOCOL_RTU;
}

bool CDocumentScriptLink::tcp() const
{
    const CConnect* connection = m_doc.connection();
    return connection && connection->settings().isTcp;
}
