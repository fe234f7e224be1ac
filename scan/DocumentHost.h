#pragma once

#include "scan/DisplayOptions.h"

#include <QString>

#include <vector>

class CConnectionList;
class CConnector;
class CReconnector;
class CQuorvel64Doc;

// The application-wide state that scan documents need: the document counter their owner ids come from,
// the display defaults, the kind of the next document, the connection list and the list of documents.
// The application keeps one; tests make their own. The host and its connection list must outlive the
// documents made with it.
class CDocumentHost
{
public:
    // Document kinds for the next document made (as the configuration file stores them).
    enum DocumentKind
    {
        ScanWindow = 0,
        CustomForm = 1
    };

    explicit CDocumentHost(CConnectionList* connections = nullptr);
    ~CDocumentHost();
    CDocumentHost(const CDocumentHost&) = delete;
    CDocumentHost& operator=(const CDocumentHost&) = delete;

    CConnectionList* connections() const { return m_connections; }
    void setConnections(CConnectionList* connections) { m_connections = connections; }

    // Increments the document counter and returns the new value: the first document gets 1, and ids are
    // never reused during a run.
    qint32 takeOwnerId() { return ++m_documentCounter; }
    qint32 documentCounter() const { return m_documentCounter; }

    CDisplayOptions& displayDefaults() { return m_defaults; }
    const CDisplayOptions& displayDefaults() const { return m_defaults; }

    int nextDocumentKind() const { return m_nextKind; }
    void setNextDocumentKind(int kind) { m_nextKind = kind; }

    // Documents register themselves when made and leave when destroyed; order is creation order.
    void addDocument(CQuorvel64Doc* doc);
    void removeDocument(CQuorvel64Doc* doc);
    const std::vector<CQuorvel64Doc*>& documents() const { return m_documents; }

    // A connection of that name has become usable: every document without a connection takes it.
    void adoptConnection(const QString& name);
    // A connection of that name was closed: every document that used it shows "not connected" and has no
    // connection.
    void loseConnection(const QString& name);
    // Every document shows "not connected" (after Disconnect).
    void markAllNotConnected();
    // From now on documents adopt the connections that the connector makes usable and lose the ones it
    // closes.
    void watch(CConnector& connector);
    // What the status line of a document that lost that connection says while its link is made again
    // ("link lost at 10:15:02 — reconnecting in 4 s"); empty when it is not.
    QString linkNote(const QString& name) const;
    // Why the link of that name was lost, where the connector knows it; else empty.
    QString linkReason(const QString& name) const;
    // The documents that lost that connection hear that its link changed state (`hint`).
    void linkStateChanged(const QString& name, int hint);

    // "Reset Ctrs" for every document.
    void resetAllCounters();

    // Sums over all documents, for the status bar.
    qint64 totalPolls() const;
    qint64 totalResponses() const;

private:
    CConnectionList* m_connections;
    qint32 m_documentCounter = 0;
    CDisplayOptions m_defaults;
    int m_nextKind = ScanWindow;
    std::vector<CQuorvel64Doc*> m_documents;
    const CReconnector* m_reconnector = nullptr;
    const CConnector* m_connector = nullptr;
};
