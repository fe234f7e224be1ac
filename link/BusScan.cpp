/*
 * Walks the slave ids one request at a time through a CLinkProbe, and each reply comes back
 * through onReply. probeNext sends a one-point read for the next id. onReply either counts the id
 * as absent and moves on, or records the answer code. When asked, it then passes through
 * startIdent, sendIdent and identReplied: the device identification pages first, then Report Slave
 * ID. finishSlave files the slave and calls probeNext again. The state of the slave under way
 * lives in m_current, m_step, m_readCode, m_object and m_pages, and is reset for each id. end()
 * stops the walk, puts back the probe's time-out and emits finished.
 */
#include "link/BusScan.h"

#include "link/ConnectionList.h"
#include "link/ModbusTypes.h"
#include "link/StatusText.h"

namespace {

// A slave that keeps saying "more follows" is not followed for ever.
constexpr int kMaxIdentPages = 32;

// Exception codes a gateway answers with when it has no path to the device or the device did not
// answer; onReply treats them like a time-out.
constexpr qint32 kGatewayPathUnavailable = 10;
constexpr qint32 kGatewayTargetFailed = 11;

} // namespace

// This word goes into the CSV's answer column; exception codes are told apart from garbled answers
// by Completion::isException.
QString CBusScan::Found::answerName() const
{
    if (code == Completion::Success)
        return QStringLiteral("data");
    return Completion::isException(code) ? QStringLiteral("exception") : QStringLiteral("error");
}

QString CBusScan::Found::answerText() const
{
    if (code == Completion::Success)
        return QStringLiteral("data");
    // The code is shown as two upper-case hex digits, so 2 gives "exception 02" and 10 gives
    // "exception 0A". The meaning is added in parentheses only when StatusText knows one.
    if (Completion::isException(code)) {
        const QString text = QStringLiteral("exception ") +
                             QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        const QString meaning = StatusText::exceptionMeaning(code);
        return meaning.isEmpty() ? text : text + QStringLiteral(" (") + meaning + QLatin1Char(')');
    }
    // Codes that are neither data nor an exception, such as a checksum error, get their text from
    // StatusText.
    return StatusText::text(code);
}

CBusScan::CBusScan(CConnectionList& list, qint32 ownerId, QObject* parent)
    : QObject(parent), m_list(list), m_ownerId(ownerId)
{}

CBusScan::~CBusScan() = default;

bool CBusScan::meansAbsent(qint32 code)
{
    return code == kGatewayPathUnavailable || code == kGatewayTargetFailed;
}

// The checks run in this order because the lowest allowed id depends on whether the link has
// broadcast, which only the new probe can tell. The probe is replaced even when a later check
// fails, but it is connected to onReply only once every check has passed.
bool CBusScan::start(const Settings& settings, QString& error)
{
    if (m_running) {
        error = QStringLiteral("a scan is running");
        return false;
    }
    if (!m_list.isOpen(settings.connection)) {
        error = QStringLiteral("connection %1 is not open").arg(settings.connection);
        return false;
    }
    m_probe = std::make_unique<CLinkProbe>(m_list, settings.connection, m_ownerId);
    // Id 0 is excluded where it is the broadcast id, since a broadcast gets no answer.
    const int lowest = m_probe->hasBroadcast() ? 1 : 0;
    if (settings.first < lowest || settings.last > 255 || settings.first > settings.last) {
        error = QStringLiteral("slave ids must lie from %1 to 255, the first not after the last").arg(lowest);
        return false;
    }
    if (!PointType::isValid(settings.pointType)) {
        error = QStringLiteral("point type must be 1 to 4");
        return false;
    }
    if (settings.address < 1 || settings.address > 65536) {
        error = QStringLiteral("address must be 1 to 65536");
        return false;
    }
    connect(m_probe.get(), &CLinkProbe::replied, this, &CBusScan::onReply);
    m_settings = settings;
    m_found.clear();
    m_next = settings.first;
    m_done = 0;
    m_running = true;
    m_cancelled = false;
    // Each request waits this long; end() restores the probe's own time-out.
    m_probe->setTimeout(settings.timeoutMs);
    probeNext();
    return true;
}

// m_cancelled is set before end() so that slots of finished already see wasCancelled(). A reply
// that still arrives is dropped by the m_running check in onReply.
void CBusScan::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_probe->forget();
    end(QString());
}

void CBusScan::end(const QString& error)
{
    m_running = false;
    if (m_probe)
        m_probe->restoreTimeout();
    Q_EMIT finished(error);
}

// end() may already have run from inside a reply, so a stopped scan sends nothing more. m_current
// is reset so that nothing of the previous slave carries over.
void CBusScan::probeNext()
{
    if (!m_running)
        return;
    if (m_next > m_settings.last) {
        end(QString());
        return;
    }
    m_current = Found();
    m_current.slave = m_next++;
    m_step = Step::Probe;
    if (m_settings.identOnly) {
        startIdent();
        return;
    }
    // 65536 is held as 0.
    if (!m_probe->read(quint8(m_current.slave), m_settings.pointType, quint16(m_settings.address), 1))
        end(QStringLiteral("connection %1 is not open").arg(m_settings.connection));
}

// A lost connection ends the whole scan whatever step it is in.
void CBusScan::onReply(const CLinkProbe::Reply& reply)
{
    if (!m_running)
        return;
    if (reply.code == Completion::NotConnected) {
        end(QStringLiteral("connection %1 is not open").arg(m_settings.connection));
        return;
    }
    if (m_step != Step::Probe) {
        identReplied(reply);
        return;
    }
    // Only silence or the gateway codes 10 and 11 count as absent. Any other answer, even a
    // garbled one, makes the id a found slave.
    const bool absent = reply.code == Completion::Timeout || meansAbsent(reply.code);
    if (absent) {
        ++m_done;
        Q_EMIT progress(m_done, total());
        probeNext();
        return;
    }
    m_current.code = reply.code;
    if (!m_settings.identify) {
        finishSlave();
        return;
    }
    startIdent();
}

// Identification starts at the largest category, from object 0, with no pages counted yet.
void CBusScan::startIdent()
{
    m_current.identAsked = true;
    m_step = Step::Ident;
    m_readCode = CDeviceIdent::Extended;
    m_object = 0;
    m_pages = 0;
    sendIdent();
}

// m_step picks the request: an identification page for m_readCode from m_object, or Report Slave
// ID.
void CBusScan::sendIdent()
{
    const bool sent =
        m_step == Step::Ident
            ? m_probe->sendPdu(quint8(m_current.slave), CDeviceIdent::identRequest(m_readCode, m_object))
            : m_probe->sendPdu(quint8(m_current.slave), CDeviceIdent::slaveIdRequest());
    if (!sent)
        end(QStringLiteral("connection %1 is not open").arg(m_settings.connection));
}

void CBusScan::identReplied(const CLinkProbe::Reply& reply)
{
    CDeviceIdent& ident = m_current.ident;
    // Report Slave ID is always the last step for a slave. A successful reply that cannot be
    // parsed is kept as InvalidResponse, and any other failure keeps the reply's own code.
    if (m_step == Step::SlaveId) {
        QString error;
        QByteArray data;
        if (reply.code == Completion::Success && CDeviceIdent::readSlaveIdAnswer(reply.pdu, data, error)) {
            ident.slaveId = data;
            ident.slaveIdCode = Completion::Success;
        } else {
            ident.slaveIdCode = reply.code == Completion::Success ? Completion::InvalidResponse : reply.code;
        }
        finishSlave();
        return;
    }

    CDeviceIdent::Page page;
    QString error;
    const bool read =
        reply.code == Completion::Success && CDeviceIdent::readIdentAnswer(reply.pdu, page, error);
    if (!read) {
        // A slave that does not know a category refuses it: the next smaller one is asked for.
        if (Completion::isException(reply.code) && ident.objects.empty() &&
            m_readCode > CDeviceIdent::Basic) {
            // The fallback goes one category down and again from object 0, but only while nothing
            // has been collected. Once objects have been gathered, a refusal ends identification
            // and keeps them.
            --m_readCode;
            m_object = 0;
            sendIdent();
            return;
        }
        // A failure sets identCode only when no page was read, so an earlier page's Success
        // stands.
        if (ident.objects.empty())
            ident.identCode = reply.code == Completion::Success ? Completion::InvalidResponse : reply.code;
        m_step = Step::SlaveId;
        sendIdent();
        return;
    }
    ident.identCode = Completion::Success;
    ident.conformity = page.conformity;
    // Objects from later pages overwrite earlier ones with the same id.
    for (auto& [id, value] : page.objects)
        ident.objects[id] = value;
    // More follows from the next object on; a next object that does not move on would loop.
    if (page.moreFollows && ++m_pages < kMaxIdentPages && page.nextObject > m_object) {
        m_object = page.nextObject;
        sendIdent();
        return;
    }
    m_step = Step::SlaveId;
    sendIdent();
}

// The slave is appended before slaveFound is emitted, because slots rebuild their rows from
// found().
void CBusScan::finishSlave()
{
    m_found.append(m_current);
    ++m_done;
    Q_EMIT slaveFound(m_current);
    Q_EMIT progress(m_done, total());
    probeNext();
}
