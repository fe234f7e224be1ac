#pragma once

#include <QDBusVirtualObject>

class CAutomationService;
class CQuorvel64Doc;

// Every scan document on the session bus, at /Quorvel64/Document/N (N its owner id), with the interface
// Quorvel64.Document: the automation methods of the document's engine, SetScanRate of the automation
// timer, and Release. One object serves the whole subtree, so documents that windows open and close are
// reachable without registering each. Bad calls get a D-Bus error; none waits for a slave.
class CDocumentBusObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static const QString BasePath;      // "/Quorvel64/Document"
    static const QString InterfaceName; // "Quorvel64.Document"

    explicit CDocumentBusObject(CAutomationService& service, QObject* parent = nullptr);
    ~CDocumentBusObject() override;

    static QString pathOf(const CQuorvel64Doc& doc);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    // The document at that path, or null.
    CQuorvel64Doc* documentAt(const QString& path) const;

    CAutomationService& m_service;
};
