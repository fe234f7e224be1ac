#include "app/DocumentBusObject.h"

#include "app/AutomationService.h"
#include "scan/AutomationEngine.h"
#include "scan/AutomationTimer.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cmath>
#include <limits>

const QString CDocumentBusObject::BasePath = QStringLiteral("/Quorvel64/Document");
const QString CDocumentBusObject::InterfaceName = QStringLiteral("Quorvel64.Document");

namespace {

// I2 = n, I4 = i, R4 = d. The result comes first among the out arguments, a value read second.
const char kInterfaceXml[] = R"(  <interface name="Quorvel64.Document">
    <method name="CreatePollRequest">
      <arg name="slave" type="n" direction="in"/>
      <arg name="reference" type="i" direction="in"/>
      <arg name="length" type="n" direction="in"/>
      <arg name="handle" type="n" direction="out"/>
    </method>
    <method name="ReadValue">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
      <arg name="value" type="n" direction="out"/>
    </method>
    <method name="WriteValue">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="value" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
    </method>
    <method name="ModifyPollRequest">
      <arg name="handle" type="n" direction="in"/>
      <arg name="slave" type="n" direction="in"/>
      <arg name="reference" type="i" direction="in"/>
      <arg name="length" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
    </method>
    <method name="DeletePollRequest">
      <arg name="handle" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
    </method>
    <method name="CreatePollRequest2">
      <arg name="slave" type="n" direction="in"/>
      <arg name="functionCode" type="n" direction="in"/>
      <arg name="address" type="n" direction="in"/>
      <arg name="length" type="n" direction="in"/>
      <arg name="handle" type="n" direction="out"/>
    </method>
    <method name="ReadFloat">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
      <arg name="value" type="d" direction="out"/>
    </method>
    <method name="ReadWSFloat">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="result" type="n" direction="out"/>
      <arg name="value" type="d" direction="out"/>
    </method>
    <method name="WriteFloat">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="value" type="d" direction="in"/>
      <arg name="result" type="n" direction="out"/>
    </method>
    <method name="WriteWSFloat">
      <arg name="handle" type="n" direction="in"/>
      <arg name="index" type="n" direction="in"/>
      <arg name="value" type="d" direction="in"/>
      <arg name="result" type="n" direction="out"/>
    </method>
    <method name="SetScanRate">
      <arg name="milliseconds" type="i" direction="in"/>
      <arg name="milliseconds" type="i" direction="out"/>
    </method>
    <method name="Release">
    </method>
  </interface>
)";

// Each method's in-signature.
struct MethodSignature
{
    const char* name;
    const char* in;
};
const MethodSignature kMethods[] = {
    {"CreatePollRequest", "nin"},  {"ReadValue", "nn"},        {"WriteValue", "nnn"},
    {"ModifyPollRequest", "nnin"}, {"DeletePollRequest", "n"}, {"CreatePollRequest2", "nnnn"},
    {"ReadFloat", "nn"},           {"ReadWSFloat", "nn"},      {"WriteFloat", "nnd"},
    {"WriteWSFloat", "nnd"},       {"SetScanRate", "i"},       {"Release", ""},
};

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
    return documentAt(path) ? QString::fromLatin1(kInterfaceXml) : QString();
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
    const auto fail = [&](QDBusError::ErrorType type, const QString& text) {
        connection.send(message.createErrorReply(type, text));
        return true;
    };

    CQuorvel64Doc* doc = documentAt(message.path());
    if (!doc)
        return fail(QDBusError::UnknownObject, QStringLiteral("no document at %1").arg(message.path()));
    const QString method = message.member();
    const MethodSignature* signature = nullptr;
    for (const MethodSignature& m : kMethods) {
        if (method == QLatin1String(m.name))
            signature = &m;
    }
    if (!signature)
        return fail(QDBusError::UnknownMethod,
                    QStringLiteral("%1 has no method %2").arg(InterfaceName, method));
    if (message.signature() != QLatin1String(signature->in))
        return fail(QDBusError::InvalidArgs,
                    QStringLiteral("%1 takes (%2), not (%3)")
                        .arg(method, QLatin1String(signature->in), message.signature()));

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
