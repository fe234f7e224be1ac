#include "scan/DocumentHost.h"

#include "link/Connector.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

CDocumentHost::CDocumentHost(CConnectionList* connections) : m_connections(connections) {}

CDocumentHost::~CDocumentHost() = default;

void CDocumentHost::addDocument(CQuorvel64Doc* doc)
{
    if (doc && std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end())
        m_documents.push_back(doc);
}

void CDocumentHost::removeDocument(CQuorvel64Doc* doc)
{
    std::erase(m_documents, doc);
}

void CDocumentHost::adoptConnection(const QString& name)
{
    // A document may be closed by a view's reaction; walk a copy and re-check membership.
    const std::vector<CQuorvel64Doc*> docs = m_documents;
    for (CQuorvel64Doc* doc : docs) {
        if (std::find(m_documents.begin(), m_documents.end(), doc) != m_documents.end())
            doc->adoptConnection(name);
    }
}

void CDocumentHost::loseConnection(const QString& name)
{
    const std::vector<CQuorvel64Doc*> docs = m_documents;
    for (CQuorvel64Doc* doc : docs) {
        if (std::find(m_documents.begin(), m_documents.end(), doc) != m_documents.end())
            doc->loseConnection(name);
    }
}

void CDocumentHost::markAllNotConnected()
{
    const std::vector<CQuorvel64Doc*> docs = m_documents;
    for (CQuorvel64Doc* doc : docs) {
        if (std::find(m_documents.begin(), m_documents.end(), doc) != m_documents.end())
            doc->markNotConnected();
    }
}

void CDocumentHost::watch(CConnector& connector)
{
    QObject::connect(&connector, &CConnector::connectionUsable, &connector,
                     [this](const QString& name) { adoptConnection(name); });
    QObject::connect(&connector, &CConnector::connectionClosed, &connector,
                     [this](const QString& name) { loseConnection(name); });
}

void CDocumentHost::resetAllCounters()
{
    const std::vector<CQuorvel64Doc*> docs = m_documents;
    for (CQuorvel64Doc* doc : docs) {
        if (std::find(m_documents.begin(), m_documents.end(), doc) != m_documents.end())
            doc->resetCounters();
    }
}

qint64 CDocumentHost::totalPolls() const
{
    qint64 sum = 0;
    for (const CQuorvel64Doc* doc : m_documents)
        sum += doc->pollCount();
    return sum;
}

qint64 CDocumentHost::totalResponses() const
{
    qint64 sum = 0;
    for (const CQuorvel64Doc* doc : m_documents)
        sum += doc->responseCount();
    return sum;
}
