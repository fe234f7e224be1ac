/*
 * Keeps the list of open scan documents and passes connection and link events on to them. watch
 * connects the connector's and reconnector's signals to adoptConnection, loseConnection and
 * linkStateChanged, and it remembers both objects so that linkNote and linkReason can ask them
 * later. Every method that calls into documents walks a copy of the list and first checks that
 * each document is still registered, because a document's reaction may close a document. The
 * counter totals add up the counts of the registered documents.
 */
#include "scan/DocumentHost.h"

#include "link/Connector.h"
#include "link/ModbusTypes.h"
#include "link/Reconnector.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

CDocumentHost::CDocumentHost(CConnectionList* connections) : m_connections(connections) {}

CDocumentHost::~CDocumentHost() = default;

void CDocumentHost::addDocument(CQuorvel64Doc* doc)
{
    // Null pointers and documents already in the list are ignored, so each document appears once.
    if (doc && std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end())
        m_documents.push_back(doc);
}

void CDocumentHost::removeDocument(CQuorvel64Doc* doc)
{
    // Removes every entry equal to doc; a document that is not registered changes nothing.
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
    // The connector is the context object of each connection, so these links are dropped when the
    // connector is destroyed.
    QObject::connect(&connector, &CConnector::connectionUsable, &connector,
                     [this](const QString& name) { adoptConnection(name); });
    QObject::connect(&connector, &CConnector::connectionClosed, &connector,
                     [this](const QString& name) { loseConnection(name); });
    const CReconnector& reconnector = connector.reconnector();
    // Both pointers are kept for linkNote and linkReason; a later watch call replaces them.
    m_reconnector = &reconnector;
    m_connector = &connector;
    QObject::connect(&reconnector, &CReconnector::reconnecting, &connector,
                     [this](const QString& name) { linkStateChanged(name, UpdateHint::LinkState); });
    QObject::connect(&reconnector, &CReconnector::restored, &connector,
                     [this](const QString& name) { linkStateChanged(name, UpdateHint::LinkState); });
    QObject::connect(&reconnector, &CReconnector::abandoned, &connector,
                     [this](const QString& name) { linkStateChanged(name, UpdateHint::LinkState); });
    // A countdown tick sends the countdown hint for every name the reconnector currently lists.
    QObject::connect(&reconnector, &CReconnector::countdown, &connector, [this, &reconnector] {
        for (const QString& name : reconnector.names())
            linkStateChanged(name, UpdateHint::LinkCountdown);
    });
}

QString CDocumentHost::linkNote(const QString& name) const
{
    return m_reconnector && !name.isEmpty() ? m_reconnector->statusText(name) : QString();
}

QString CDocumentHost::linkReason(const QString& name) const
{
    if (name.isEmpty())
        return {};
    const QString why = m_reconnector ? m_reconnector->reason(name) : QString();
    // The reconnector's reason wins; only when it is empty, and a connector is being watched, is
    // the connector's lost reason asked for.
    return !why.isEmpty() || !m_connector ? why : m_connector->lostReason(name);
}

void CDocumentHost::linkStateChanged(const QString& name, int hint)
{
    const std::vector<CQuorvel64Doc*> docs = m_documents;
    for (CQuorvel64Doc* doc : docs) {
        // Only documents that have no connection now but are still bound to that name hear the
        // hint, which means the documents that lost it.
        if (std::find(m_documents.begin(), m_documents.end(), doc) != m_documents.end() &&
            doc->connectionName().isEmpty() && doc->boundConnectionName() == name)
            doc->linkStateChanged(hint);
    }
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
    // Sums are kept in 64 bits; with no documents the total is 0.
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
