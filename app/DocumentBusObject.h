#pragma once

#include "app/BusObject.h"

#include <vector>

class CAutomationTimer;
class CQuorvel64Doc;

// What the document objects need of the application that serves them: its documents, the automation
// timer, and the release of a document that a client created.
class CBusDocuments
{
public:
    virtual ~CBusDocuments() = default;
    virtual const std::vector<CQuorvel64Doc*>& busDocuments() const = 0;
    virtual CQuorvel64Doc* documentById(qint32 ownerId) const = 0;
    virtual CAutomationTimer& timer() const = 0;
    // Closes the window of a document that a client created; false for documents of the user.
    virtual bool release(CQuorvel64Doc& doc) = 0;
};

// Every scan document on the session bus, at /Quorvel64/Document/N (N its owner id), with the interface
// Quorvel64.Document: the automation methods of the document's engine, SetScanRate of the automation
// timer, and Release. One object serves the whole subtree, so documents that windows open and close are
// reachable without registering each. Bad calls get a D-Bus error; none waits for a slave.
class CDocumentBusObject : public CBusObject
{
    Q_OBJECT

public:
    static const QString BasePath;      // "/Quorvel64/Document"
    static const QString InterfaceName; // "Quorvel64.Document"

    explicit CDocumentBusObject(CBusDocuments& documents, QObject* parent = nullptr);
    ~CDocumentBusObject() override;

    static QString pathOf(const CQuorvel64Doc& doc);

    QString introspect(const QString& path) const override;

protected:
    bool servesPath(const QString& path) const override;
    void serve(const QDBusMessage& call, const QDBusConnection& connection) override;

private:
    // The document at that path, or null.
    CQuorvel64Doc* documentAt(const QString& path) const;

    CBusDocuments& m_documents;
};
