/*
 * Serves the D-Bus calls made on documents. Each document sits under the base path followed by its
 * owner id; a call's path leads back to the document, whose automation engine carries out the
 * method, except the scan rate, which goes to the timer all documents share. introspect lists one
 * child node per bus document at the base path, and servesPath accepts only paths that resolve to
 * a document. serve picks the method by name, answers with 16-bit integers, and treats any name it
 * does not match as Release.
 */
#include "app/DocumentBusObject.h"

#include "app/DocumentInterface.h"

#include "scan/AutomationEngine.h"
#include "scan/AutomationTimer.h"
#include "scan/Quorvel64Doc.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cmath>
#include <limits>

const QString CDocumentBusObject::BasePath = QStringLiteral("/Quorvel64/Document");
const QString CDocumentBusObject::InterfaceName = QStringLiteral("Quorvel64.Document");

namespace {

// Wraps the value as a qint16 QVariant, so the reply carries the 16-bit type that the interface
// declares rather than a wider integer.
QVariant i2(qint16 v)
{
    return QVariant::fromValue(v);
}

} // namespace

CDocumentBusObject::CDocumentBusObject(CBusDocuments& documents, QObject* parent)
    : CBusObject(InterfaceName, kDocumentInterfaceXml, parent), m_documents(documents)
{}

CDocumentBusObject::~CDocumentBusObject() = default;

QString CDocumentBusObject::pathOf(const CQuorvel64Doc& doc)
{
    // For example, owner id 7 gives "/Quorvel64/Document/7".
    return BasePath + QLatin1Char('/') + QString::number(doc.ownerId());
}

CQuorvel64Doc* CDocumentBusObject::documentAt(const QString& path) const
{
    const QString prefix = BasePath + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return nullptr;
    bool ok = false;
    // Everything after the prefix must parse as one integer. "/Quorvel64/Document/7x" or a deeper
    // path fails toInt, so it yields no document and no lookup is made.
    const qint32 id = path.mid(prefix.size()).toInt(&ok);
    return ok ? m_documents.documentById(id) : nullptr;
}

QString CDocumentBusObject::introspect(const QString& path) const
{
    // At the base path itself, the answer is only the child nodes, one per document, so an
    // introspecting client can walk to each document's own path.
    if (path == BasePath) {
        QString nodes;
        for (const CQuorvel64Doc* doc : m_documents.busDocuments())
            nodes += QStringLiteral("  <node name=\"%1\"/>\n").arg(doc->ownerId());
        return nodes;
    }
    return CBusObject::introspect(path);
}

bool CDocumentBusObject::servesPath(const QString& path) const
{
    return documentAt(path) != nullptr;
}

void CDocumentBusObject::serve(const QDBusMessage& message, const QDBusConnection& connection)
{
    const auto answer = [&](const QVariantList& values) { reply(connection, message, values); };
    const auto refuse = [&](QDBusError::ErrorType type, const QString& text) {
        fail(connection, message, type, text);
    };
    CQuorvel64Doc* doc = documentAt(message.path());
    const QString method = message.member();

    const QVariantList args = message.arguments();
    // Arguments are read by position, in the order the interface declares them for each method.
    const auto n = [&](int i) { return args.at(i).value<qint16>(); };
    // A single-precision value: a double beyond its range is refused rather than cut.
    float single = 0;
    // For example, 1e39 is beyond the largest float (about 3.4e38) and is refused, while 1e38 fits
    // and is left in single for the write below.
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

    CAutomationEngine& engine = doc->workers().get<CAutomationEngine>();
    // The handler is replaced on every Write call, so WriteDropped signals go to the connection
    // and path of the latest write. It captures a copy of both, because the message and connection
    // it was given are gone when a write is dropped.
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
        return answer({i2(engine.createPollRequest(n(0), args.at(1).toInt(), n(2)))});
    if (method == QLatin1String("CreatePollRequest2"))
        return answer({i2(engine.createPollRequest2(n(0), n(1), n(2), n(3)))});
    if (method == QLatin1String("ModifyPollRequest"))
        return answer({i2(engine.modifyPollRequest(n(0), n(1), args.at(2).toInt(), n(3)))});
    if (method == QLatin1String("DeletePollRequest"))
        return answer({i2(engine.deletePollRequest(n(0)))});
    if (method == QLatin1String("ReadValue")) {
        qint16 value = 0;
        const qint16 result = engine.readValue(n(0), n(1), value);
        return answer({i2(result), i2(value)});
    }
    if (method == QLatin1String("ReadFloat") || method == QLatin1String("ReadWSFloat")) {
        float value = 0;
        const qint16 result = method == QLatin1String("ReadFloat") ? engine.readFloat(n(0), n(1), value)
                                                                   : engine.readWSFloat(n(0), n(1), value);
        // D-Bus has no single-precision type, so the float read goes back as a double.
        return answer({i2(result), QVariant(double(value))});
    }
    if (method == QLatin1String("WriteValue"))
        return answer({i2(engine.writeValue(n(0), n(1), n(2)))});
    if (method == QLatin1String("WriteFloat") || method == QLatin1String("WriteWSFloat")) {
        if (!toSingle(2))
            return refuse(QDBusError::InvalidArgs, outOfRange.arg(method));
        return answer({i2(method == QLatin1String("WriteFloat") ? engine.writeFloat(n(0), n(1), single)
                                                                : engine.writeWSFloat(n(0), n(1), single))});
    }
    if (method == QLatin1String("SetScanRate"))
        return answer({QVariant(m_documents.timer().setScanRate(args.at(0).toInt()))});
    // Release
    if (!m_documents.release(*doc))
        return refuse(
            QDBusError::AccessDenied,
            QStringLiteral("%1 was opened by the user: only its window closes it").arg(message.path()));
    return answer({});
}
