#pragma once

#include <QDBusError>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QVariantList>

// An object on the session bus that serves one interface, as the interface's installed XML describes it:
// introspection answers with that XML, and a call is served only when its method is described there and
// its arguments have the described types; any other call gets a D-Bus error. The standard interfaces
// (introspection, properties) are the bus library's; Ping and GetMachineId are answered also without an
// interface name, which D-Bus allows.
class CBusObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    CBusObject(const QString& interfaceName, const char* interfaceXml, QObject* parent = nullptr);

    const QString& interfaceName() const { return m_name; }
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

protected:
    // Whether an object is at the path (a subtree may hold several, or none).
    virtual bool servesPath(const QString& path) const = 0;
    // Serves a described call whose arguments have been checked: sends its reply or error now, or keeps
    // the message to answer later.
    virtual void serve(const QDBusMessage& call, const QDBusConnection& connection) = 0;

    static void reply(const QDBusConnection& connection, const QDBusMessage& call,
                      const QVariantList& values);
    static void fail(const QDBusConnection& connection, const QDBusMessage& call, QDBusError::ErrorType type,
                     const QString& text);

private:
    QString m_name;
    QString m_xml;                   // the <interface> element, as introspection answers it
    QMap<QString, QString> m_inArgs; // each method's in-signature
};
