/*
 * Finds which addresses of one point type a slave answers by reading blocks through a CLinkProbe.
 * start() checks the settings, creates the probe and cuts the range into blocks of the largest
 * read size, kept in a map by first address. step() sends the next read, and onReply() records its
 * outcome and calls step() again, so one read is in flight at a time. Once every block is tried,
 * step() halves refused or unanswered blocks until single points remain, the request limit is
 * reached or no block can be split. ranges() then joins neighbouring blocks of equal outcome for
 * display.
 */
#include "link/RegisterSweep.h"

#include "link/ConnectionList.h"
#include "link/ModbusTypes.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"

namespace {

constexpr int kMaxBits = 2000;        /* coils or inputs in one read */
constexpr int kMaxRegisters = 125;    /* 16-bit registers in one read */
constexpr int kMaxLongRegisters = 62; /* 32-bit registers of the Daniel/Enron/Omni variants */

} // namespace

CRegisterSweep::CRegisterSweep(CConnectionList& list, qint32 ownerId, QObject* parent)
    : QObject(parent), m_list(list), m_ownerId(ownerId)
{}

CRegisterSweep::~CRegisterSweep() = default;

int CRegisterSweep::maxBlock(int pointType, int protocol)
{
    if (PointType::isBit(pointType))
        return kMaxBits;
    return Protocol::hasLongRegisters(protocol) ? kMaxLongRegisters : kMaxRegisters;
}

QString CRegisterSweep::label(int pointType, int address)
{
    // For example, a prefix of 4 with address 1 gives "40001"; address 12345 gives "412345",
    // because rightJustified only pads and never truncates.
    return QString::number(ValueFormat::referencePrefix(pointType)) +
           QString::number(address).rightJustified(4, QLatin1Char('0'));
}

bool CRegisterSweep::start(const Settings& settings, QString& error)
{
    if (m_running) {
        error = QStringLiteral("a sweep is running");
        return false;
    }
    if (!m_list.isOpen(settings.connection)) {
        error = QStringLiteral("connection %1 is not open").arg(settings.connection);
        return false;
    }
    if (!PointType::isValid(settings.pointType)) {
        error = QStringLiteral("point type must be 1 to 4");
        return false;
    }
    if (settings.first < 1 || settings.last > 65536 || settings.first > settings.last) {
        error = QStringLiteral("the range must lie within 1-65536, its first address not after its last");
        return false;
    }
    if (settings.slave < 0 || settings.slave > 255) {
        error = QStringLiteral("slave must be 0 to 255");
        return false;
    }
    if (settings.maxRequests < 1) {
        error = QStringLiteral("the request limit must be at least 1");
        return false;
    }
    // Replacing the probe destroys the previous one, and with it that probe's connection to
    // onReply.
    m_probe = std::make_unique<CLinkProbe>(m_list, settings.connection, m_ownerId);
    connect(m_probe.get(), &CLinkProbe::replied, this, &CRegisterSweep::onReply);
    m_settings = settings;
    m_blocks.clear();
    const int block = maxBlock(settings.pointType, m_probe->protocol());
    // For example, first 1, last 300 and a block of 125 give 1-125, 126-250 and 251-300; the last
    // block is cut at settings.last.
    for (int a = settings.first; a <= settings.last; a += block)
        m_blocks[a] = Block{std::min(settings.last, a + block - 1)};
    m_requests = 0;
    m_running = true;
    m_cancelled = false;
    m_limited = false;
    m_probe->setTimeout(settings.timeoutMs);
    // step() may end the sweep at once when the read cannot be sent, so finished can be emitted
    // before start() returns true.
    step();
    return true;
}

void CRegisterSweep::cancel()
{
    if (!m_running)
        return;
    // This is set before end() so that isComplete() stays false for a cancelled sweep.
    m_cancelled = true;
    m_probe->forget();
    end(QString());
}

void CRegisterSweep::end(const QString& error)
{
    m_running = false;
    if (m_probe)
        m_probe->restoreTimeout();
    Q_EMIT finished(error);
}

bool CRegisterSweep::isComplete() const
{
    if (m_running || m_cancelled || m_limited)
        return false;
    for (const auto& [first, b] : m_blocks) {
        // An untried block, or a block still waiting to be split, means some points are unknown.
        if (!b.tried || splittable(b, first))
            return false;
    }
    return true;
}

bool CRegisterSweep::splittable(const Block& b, int first) const
{
    // Single-point blocks and Failed blocks are final; only exceptions and time-outs over several
    // points are halved.
    return b.tried && b.last > first && (b.state == Range::Refused || b.state == Range::NoAnswer);
}

bool CRegisterSweep::readableAt(int address) const
{
    // upper_bound and one step back find the block that starts at or before the address. An
    // address before the first block gives begin, and so false.
    auto it = m_blocks.upper_bound(address);
    if (it == m_blocks.begin())
        return false;
    --it;
    return address <= it->second.last && it->second.tried && it->second.state == Range::Readable;
}

void CRegisterSweep::step()
{
    if (!m_running)
        return;
    // The lowest block not read yet.
    auto next = m_blocks.end();
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        if (!it->second.tried) {
            next = it;
            break;
        }
    }
    if (next == m_blocks.end()) {
        // A refused block to halve: one at the edge of a readable range first, else the largest.
        auto pick = m_blocks.end();
        int size = 0;
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (!splittable(it->second, it->first))
                continue;
            // The first splittable block next to a readable one, in address order, wins outright
            // and ends the search.
            if (readableAt(it->first - 1) || readableAt(it->second.last + 1)) {
                pick = it;
                break;
            }
            // Otherwise the largest block is taken; on equal sizes the lower address wins, since
            // only a strictly larger block replaces the pick.
            const int n = it->second.last - it->first + 1;
            if (n > size) {
                size = n;
                pick = it;
            }
        }
        if (pick == m_blocks.end()) {
            end(QString());
            return;
        }
        const int first = pick->first;
        const int last = pick->second.last;
        // For example, 126-250 gives a middle of 188, with halves 126-188 and 189-250; the lower
        // half is read next.
        const int middle = first + (last - first) / 2;
        // Overwriting the entry at first resets it to untried; the upper half gets a new key.
        m_blocks[first] = Block{middle};
        m_blocks[middle + 1] = Block{last};
        next = m_blocks.find(first);
    }
    // The limit is checked after a split, so halves just made can remain untried and are reported
    // as Untried.
    if (m_requests >= m_settings.maxRequests) {
        m_limited = true;
        end(QString());
        return;
    }
    // m_current tells onReply() which block the answer belongs to; step() runs again only after a
    // reply, so only this read is outstanding.
    m_current = next->first;
    const int count = next->second.last - next->first + 1;
    ++m_requests;
    // 65536 is held as 0.
    if (!m_probe->read(quint8(m_settings.slave), m_settings.pointType, quint16(m_current), quint16(count)))
        end(QStringLiteral("connection %1 is not open").arg(m_settings.connection));
}

void CRegisterSweep::onReply(const CLinkProbe::Reply& reply)
{
    if (!m_running)
        return;
    // A lost connection ends the sweep with an error instead of being recorded as a Failed block.
    if (reply.code == Completion::NotConnected) {
        end(QStringLiteral("connection %1 is not open").arg(m_settings.connection));
        return;
    }
    Block& b = m_blocks[m_current];
    b.tried = true;
    b.code = reply.code;
    if (reply.code == Completion::Success)
        b.state = Range::Readable;
    else if (Completion::isException(reply.code))
        b.state = Range::Refused;
    else if (reply.code == Completion::Timeout)
        b.state = Range::NoAnswer;
    else
        b.state = Range::Failed;
    // Emitted before step(), which may end the sweep and emit finished.
    Q_EMIT progress(m_requests, m_settings.maxRequests);
    step();
}

QList<CRegisterSweep::Range> CRegisterSweep::ranges() const
{
    QList<Range> out;
    for (const auto& [first, b] : m_blocks) {
        Range r;
        r.first = first;
        r.last = b.last;
        r.state = b.tried ? b.state : Range::Untried;
        // A code is kept only where it explains the outcome (exceptions and other failures), so
        // readable and time-out blocks join regardless of their codes.
        r.code = b.tried && b.state != Range::Readable && b.state != Range::NoAnswer ? b.code : 0;
        // A range is not exact only for a refused or unanswered block of several points, one that
        // was left unsplit.
        r.exact = !b.tried || b.state == Range::Readable || b.state == Range::Failed || b.last == first;
        if (!out.isEmpty()) {
            Range& prev = out.back();
            // For example, readable blocks 1-62 and 63-125 with equal code and exactness join into
            // 1-125.
            if (prev.state == r.state && prev.code == r.code && prev.exact == r.exact &&
                prev.last + 1 == r.first) {
                prev.last = r.last;
                continue;
            }
        }
        out.append(r);
    }
    return out;
}

QString CRegisterSweep::rangeText(int pointType, const Range& r)
{
    QString text = label(pointType, r.first);
    if (r.last != r.first)
        text += QLatin1Char('-') + label(pointType, r.last);
    switch (r.state) {
    case Range::Readable:
        return text + QStringLiteral(" readable");
    case Range::Refused: {
        QString meaning = StatusText::exceptionMeaning(r.code);
        if (meaning.isEmpty())
            meaning = QStringLiteral("exception %1")
                          .arg(QString::number(r.code, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        text += QLatin1Char(' ') + meaning;
        break;
    }
    case Range::NoAnswer:
        text += QStringLiteral(" no answer");
        break;
    case Range::Failed:
        return text + QLatin1Char(' ') + StatusText::text(r.code);
    case Range::Untried:
        return text + QStringLiteral(" not tried (request limit)");
    }
    // Readable, Failed and Untried have already returned, so only Refused and NoAnswer can get
    // this note.
    if (!r.exact)
        text += QStringLiteral(" (in blocks, not split further: some points in it may be readable)");
    return text;
}

QStringList CRegisterSweep::lines() const
{
    QStringList out;
    for (const Range& r : ranges())
        out << rangeText(m_settings.pointType, r);
    return out;
}
