#include "app/DocumentBusObject.h"

#include "app/DocumentInterface.h"

#include "app/AutomationService.h"
#include "scan/AutomationEngine.h"
#include "scan/AutomationTimer.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMap>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

const QString CDocumentBusObject::BasePath = QStringLiteral("/Quorvel64/Document");
const QString CDocumentBusObject::InterfaceName = QStringLiteral("Quorvel64.Document");

namespace {

// The interface as installed for clients (share/dbus-1/interfaces), built in: the one description of
// its methods. I2 = n, I4 = i, R4 = d; the result comes first among the out arguments.
struct InterfaceDescription
{
    QString xml;                   // the <interface> element, as introspection answers it
    QMap<QString, QString> inArgs; // each method's in-signature
};

const InterfaceDescription& description()
{
    static const InterfaceDescription d = [] {
        InterfaceDescription out;
        const QString text = QString::fromUtf8(kDocumentInterfaceXml);
        const qsizetype begin = text.indexOf(QLatin1String("<interface"));
        const qsizetype end = text.indexOf(QLatin1String("</interface>"));
        if (begin >= 0 && end > begin)
            out.xml = QStringLiteral("  ") + text.mid(begin, end - begin) + QStringLiteral("</interface>\n");
        QXmlStreamReader reader(text);
        QString method;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("method")) {
                method = reader.attributes().value(QLatin1String("name")).toString();
                out.inArgs.insert(method, QString());
            } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
                method.clear();
            } else if (reader.isStartElement() && reader.name() == QLatin1String("arg") && !method.isEmpty() &&
                       reader.attributes().value(QLatin1String("direction")) == QLatin1String("in")) {
                out.inArgs[method] += reader.attributes().value(QLatin1String("type")).toString();
            }
        }
        return out;
    }();
    return d;
}

QVariant i2(qint16 v)
{
    return QVariant::fromValue(v);
}

} // namespace

CDocumentBusObject::CDocumentBusObject(CAutomationService& service, QObject* parent)
    : QDBusVirtualObject(parent), m_service(service)
{}

CDocumentBusObject::~CDocumentBusObject() = default;

QString CDocumentBusObject::pathOf(const CQuorvel64Doc& doc)
{
    return BasePath + QLatin1Char('/') + QString::number(doc.ownerId());
}

CQuorvel64Doc* CDocumentBusObject::documentAt(const QString& path) const
{
    const QString prefix = BasePath + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return nullptr;
    bool ok = false;
    const qint32 id = path.mid(prefix.size()).toInt(&ok);
    return ok ? m_service.documentById(id) : nullptr;
}

QString CDocumentBusObject::introspect(const QString& path) const
{
    if (path == BasePath) {
        QString nodes;
        for (const CQuorvel64Doc* doc : m_service.host().documents())
            nodes += QStringLiteral("  <node name=\"%1\"/>\n").arg(doc->ownerId());
        return nodes;
    }
    return documentAt(path) ? description().xml : QString();
}

bool CDocumentBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != InterfaceName)
        return false; // introspection and the standard interfaces are the bus library's
    const auto reply = [&](const QVariantList& values) {
        connection.send(message.createReply(values));
        return true;
    };
    // The standard methods may come without their interface's name, which D-Bus allows: Introspect goes
    // to the bus library as with its name; the peer methods are answered here.
    if (interface.isEmpty() && message.signature().isEmpty()) {
        const QString member = message.member();
        if (member == QLatin1String("Introspect"))
            return false;
        if (member == QLatin1String("Ping"))
            return reply({});
        if (member == QLatin1String("GetMachineId"))
            return reply({QString::fromLatin1(QDBusConnection::localMachineId())});
    }
    const auto fail = [&](QDBusError::ErrorType type, const QString& text) {
        connection.send(message.createErrorReply(type, text));
        return true;
    };

    CQuorvel64Doc* doc = documentAt(message.path());
    if (!doc)
        return fail(QDBusError::UnknownObject, QStringLiteral("no document at %1").arg(message.path()));
    const QString method = message.member();
    const auto signature = description().inArgs.constFind(method);
    if (signature == description().inArgs.constEnd())
        return fail(QDBusError::UnknownMethod,
                    QStringLiteral("%1 has no method %2").arg(InterfaceName, method));
    if (message.signature() != *signature)
        return fail(QDBusError::InvalidArgs,
                    QStringLiteral("%1 takes (%2), not (%3)").arg(method, *signature, message.signature()));

    const QVariantList args = message.arguments();
    const auto n = [&](int i) { return args.at(i).value<qint16>(); };
    // A single-precision value: a double beyond its range is refused rather than cut.
    float single = 0;
    const auto toSingle = [&](int i) {
        const double d = args.at(i).toDouble();
        // NaN and infinity are no value a slave's register should get, as on the command line.
        if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
            return false;
        single = static_cast<float>(d);
        return true;
    };
    const QString outOfRange =
        QStringLiteral("%1: the value is not a finite number within the range of a single-precision float");

    CAutomationEngine& engine = doc->automation();
    if (method.startsWith(QLatin1String("Write"))) {
        // The write methods answer at once; a write dropped later (no open connection at the next
        // tick) is told to the clients as a signal of the document.
        engine.setWriteDroppedHandler([bus = connection, path = message.path()](qint16 handle) {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, InterfaceName, QStringLiteral("WriteDropped"));
            signal << QVariant::fromValue(handle);
            QDBusConnection(bus).send(signal);
        });
    }
    if (method == QLatin1String("CreatePollRequest"))
        return reply({i2(engine.createPollRequest(n(0), args.at(1).toInt(), n(2)))});
    if (method == QLatin1String("CreatePollRequest2"))
        return reply({i2(engine.createPollRequest2(n(0), n(1), n(2), n(3)))});
    if (method == QLatin1String("ModifyPollRequest"))
        return reply({i2(engine.modifyPollRequest(n(0), n(1), args.at(2).toInt(), n(3)))});
    if (method == QLatin1String("DeletePollRequest"))
        return reply({i2(engine.deletePollRequest(n(0)))});
    if (method == QLatin1String("ReadValue")) {
        qint16 value = 0;
        const qint16 result = engine.readValue(n(0), n(1), value);
        return reply({i2(result), i2(value)});
    }
    if (method == QLatin1String("ReadFloat") || method == QLatin1String("ReadWSFloat")) {
        float value = 0;
        const qint16 result = method == QLatin1String("ReadFloat") ? engine.readFloat(n(0), n(1), value)
                                                                   : engine.readWSFloat(n(0), n(1), value);
        return reply({i2(result), QVariant(double(value))});
    }
    if (method == QLatin1String("WriteValue"))
        return reply({i2(engine.writeValue(n(0), n(1), n(2)))});
    if (method == QLatin1String("WriteFloat") || method == QLatin1String("WriteWSFloat")) {
        if (!toSingle(2))
            return fail(QDBusError::InvalidArgs, outOfRange.arg(method));
        return reply({i2(method == QLatin1String("WriteFloat") ? engine.writeFloat(n(0), n(1), single)
                                                               : engine.writeWSFloat(n(0), n(1), single))});
    }
    if (method == QLatin1String("SetScanRate"))
        return reply({QVariant(m_service.timer().setScanRate(args.at(0).toInt()))});
    // Release
    if (!m_service.release(*doc))
        return fail(
            QDBusError::AccessDenied,
            QStringLiteral("%1 was opened by the user: only its window closes it").arg(message.path()));
    return reply({});
}
