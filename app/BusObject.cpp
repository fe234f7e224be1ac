/*
 * Serves one D-Bus interface as a virtual object, built from that interface's XML. The constructor
 * keeps the <interface> element for introspection and records each method's input signature.
 * handleMessage filters calls by type, interface, path, method and signature before handing them
 * to the subclass's serve. Subclasses choose their paths through servesPath and answer with reply
 * or fail.
 */
#include "app/BusObject.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QXmlStreamReader>

CBusObject::CBusObject(const QString& interfaceName, const char* interfaceXml, QObject* parent)
    : QDBusVirtualObject(parent), m_name(interfaceName)
{
    const QString text = QString::fromUtf8(interfaceXml);
    const qsizetype begin = text.indexOf(QLatin1String("<interface"));
    const qsizetype end = text.indexOf(QLatin1String("</interface>"));
    // Only the text from the first "<interface" to the first "</interface>" is kept, indented and
    // closed again. Without both tags m_xml stays empty, and introspect returns nothing.
    if (begin >= 0 && end > begin)
        m_xml = QStringLiteral("  ") + text.mid(begin, end - begin) + QStringLiteral("</interface>\n");
    QXmlStreamReader reader(text);
    QString method;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("method")) {
            method = reader.attributes().value(QLatin1String("name")).toString();
            // Each method starts with an empty signature, so a method without in arguments still
            // has an entry and matches a call with an empty signature.
            m_inArgs.insert(method, QString());
        } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
            method.clear();
        } else if (reader.isStartElement() && reader.name() == QLatin1String("arg") && !method.isEmpty() &&
                   reader.attributes().value(QLatin1String("direction")) == QLatin1String("in")) {
            // In-argument types are appended in document order: an "s" then an "i" give "si", the
            // form that message.signature() reports. Out arguments are left out.
            m_inArgs[method] += reader.attributes().value(QLatin1String("type")).toString();
        }
    }
}

QString CBusObject::introspect(const QString& path) const
{
    return servesPath(path) ? m_xml : QString();
}

void CBusObject::reply(const QDBusConnection& connection, const QDBusMessage& call,
                       const QVariantList& values)
{
    connection.send(call.createReply(values));
}

void CBusObject::fail(const QDBusConnection& connection, const QDBusMessage& call, QDBusError::ErrorType type,
                      const QString& text)
{
    connection.send(call.createErrorReply(type, text));
}

bool CBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Signals, replies and errors are not calls for this object; false leaves them to the
    // connection.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != m_name)
        return false; // introspection and the standard interfaces are the bus library's
    // The standard methods may come without their interface's name: Introspect goes to the bus library
    // as with its name; the peer methods are answered here.
    const QString method = message.member();
    // Peer methods carry no arguments, so only a call without an interface and with an empty
    // signature is taken for one.
    if (interface.isEmpty() && message.signature().isEmpty()) {
        if (method == QLatin1String("Introspect"))
            return false;
        if (method == QLatin1String("Ping")) {
            reply(connection, message, {});
            return true;
        }
        if (method == QLatin1String("GetMachineId")) {
            reply(connection, message, {QString::fromLatin1(QDBusConnection::localMachineId())});
            return true;
        }
    }
    // A call to a path this object does not serve gets an error reply rather than false.
    if (!servesPath(message.path())) {
        fail(connection, message, QDBusError::UnknownObject,
             QStringLiteral("no object at %1").arg(message.path()));
        return true;
    }
    const auto signature = m_inArgs.constFind(method);
    if (signature == m_inArgs.constEnd()) {
        fail(connection, message, QDBusError::UnknownMethod,
             QStringLiteral("%1 has no method %2").arg(m_name, method));
        return true;
    }
    // The match must be exact, so serve can read the arguments by position without checking their
    // types.
    if (message.signature() != *signature) {
        fail(connection, message, QDBusError::InvalidArgs,
             QStringLiteral("%1 takes (%2), not (%3)").arg(method, *signature, message.signature()));
        return true;
    }
    serve(message, connection);
    return true;
}
