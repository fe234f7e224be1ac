/*
 * Holds the pens, their sample rings and the view state of a chart. addPoints creates pens from a
 * block definition, and takeSample appends one value or gap per pen for each poll. visibleRange,
 * penRange and valueAt feed the drawing and cursor. csv merges the rings into a table. Both
 * addPoints and takeSample read values through CPointText with the same format and map, so the
 * samples match the window's text.
 */
#include "display/ChartModel.h"

#include "link/ModbusMsg.h"
#include "link/ValueFormat.h"
#include "scan/PointMap.h"
#include "scan/PointText.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// NaN marks a gap: penRange and csv skip it, and valueAt returns it as is.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// Swaps red and blue into the 0x00BBGGRR layout Pen.colour uses: 0x1F77B4 becomes 0xB4771F.
constexpr quint32 bgr(quint32 rgb)
{
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Pen colours in the order pens are added, distinct on a white background.
constexpr quint32 kColours[] = {
    bgr(0x1F77B4), bgr(0xD62728), bgr(0x2CA02C), bgr(0xFF7F0E), bgr(0x9467BD), bgr(0x8C564B),
    bgr(0xE377C2), bgr(0x7F7F7F), bgr(0xBCBD22), bgr(0x17BECF), bgr(0x000080), bgr(0x800000),
    bgr(0x008080), bgr(0x808000), bgr(0xFF00FF), bgr(0x000000),
};

// Quotes a field only when it holds a comma, quote or line break, doubling inner quotes: a"b
// becomes "a""b".
QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

} // namespace

const std::vector<int>& CChartModel::spanChoices()
{
    static const std::vector<int> spans = {10, 60, 5 * 60, 15 * 60, 60 * 60, 4 * 3600, 24 * 3600};
    return spans;
}

CChartModel::CChartModel(int ringCapacity) : m_ringCapacity(ringCapacity) {}

CChartModel::AddOutcome CChartModel::addPoints(const CModbusMsg& definition, const std::vector<int>& points,
                                               int displayFormat, int protocol, int addressStyle,
                                               const CPointMap* map)
{
    // Without a map an empty one is used, so labels and values come from the definition alone.
    const CPointMap none;
    const CPointText texts(definition, displayFormat, protocol, addressStyle, map ? *map : none);
    AddOutcome outcome;
    for (const int i : points) {
        // Indices outside the block or lines with no value in this format are skipped, not treated
        // as errors.
        if (i < 0 || i >= definition.quantity || !texts.value(i)) {
            ++outcome.withoutValue;
            continue;
        }
        const qint64 address = startAddress(definition.address) + i;
        // Identity is point type plus absolute address, so a duplicate within the same call counts
        // as already charted once the first has been pushed.
        const bool charted = std::any_of(m_pens.begin(), m_pens.end(), [&](const Pen& p) {
            return p.pointType == definition.functionCode && p.address == address;
        });
        if (charted) {
            ++outcome.alreadyCharted;
            continue;
        }
        if (penCount() >= MostPens) {
            ++outcome.overLimit;
            continue;
        }
        Pen pen;
        pen.pointType = definition.functionCode;
        pen.address = address;
        pen.label = texts.title(i);
        pen.unit = texts.unit(i);
        // m_nextColour only grows, so removing a pen does not free its colour; the 17th pen ever
        // added reuses the first colour.
        pen.colour = kColours[size_t(m_nextColour++) % std::size(kColours)];
        pen.singlePrecision = texts.isSinglePrecision(i);
        // Each pen gets its own ring of the model's capacity.
        pen.samples = CSampleRing(m_ringCapacity);
        m_pens.push_back(std::move(pen));
        ++outcome.added;
    }
    return outcome;
}

void CChartModel::removePen(int i)
{
    // Out-of-range indices are ignored, as in setAutoRange.
    if (i >= 0 && i < penCount())
        m_pens.erase(m_pens.begin() + i);
}

bool CChartModel::setFixedRange(int i, double low, double high)
{
    // isfinite rejects NaN and infinities, and !(low < high) also rejects equal limits.
    if (i < 0 || i >= penCount() || !std::isfinite(low) || !std::isfinite(high) || !(low < high))
        return false;
    Pen& pen = m_pens[size_t(i)];
    pen.autoRange = false;
    pen.low = low;
    pen.high = high;
    return true;
}

void CChartModel::setAutoRange(int i)
{
    if (i >= 0 && i < penCount())
        m_pens[size_t(i)].autoRange = true;
}

void CChartModel::takeSample(qint64 timeMs, const CModbusMsg& record, int displayFormat, int protocol,
                             const CPointMap* map)
{
    const CPointMap none;
    const CPointText texts(record, displayFormat, protocol, false, map ? *map : none);
    // A clock stepped backwards, for example 900 after 1000, stores 1000, so ring times never
    // decrease.
    if (m_lastTime && timeMs < *m_lastTime)
        timeMs = *m_lastTime;
    m_lastTime = timeMs;
    const qint64 first = startAddress(record.address);
    for (Pen& pen : m_pens) {
        double v = kGap;
        const qint64 index = pen.address - first;
        // A failed poll, another function code, or an address outside the polled block all leave
        // the gap.
        if (record.completionCode == Completion::Success && record.functionCode == pen.pointType &&
            index >= 0 && index < record.quantity) {
            if (const auto value = texts.value(int(index)); value && std::isfinite(*value)) {
                v = *value;
                const CPointInfo* info = texts.info(int(index));
                // A scaled value is not written back as a float even if the raw register was one.
                pen.singlePrecision = !(info && info->isScaled()) && texts.isSinglePrecision(int(index));
            }
        }
        pen.samples.append(timeMs, v);
    }
}

void CChartModel::setSpanMs(qint64 ms)
{
    // Limits the span to between one second and one day: 500 becomes 1000.
    m_spanMs = std::clamp<qint64>(ms, 1000, qint64(24) * 3600 * 1000);
}

void CChartModel::setPaused(bool paused)
{
    // The pause time is captured only on the transition, so pausing again keeps the first stop.
    if (paused && !m_paused)
        m_pausedAt = m_lastTime.value_or(0);
    m_paused = paused;
}

bool CChartModel::zoomTo(qint64 fromMs, qint64 toMs)
{
    // For example, a 5 ms span is refused and the zoom stack is unchanged.
    if (toMs - fromMs < NarrowestZoomMs)
        return false;
    m_zooms.emplace_back(fromMs, toMs);
    return true;
}

void CChartModel::zoomBack()
{
    if (!m_zooms.empty())
        m_zooms.pop_back();
}

std::pair<qint64, qint64> CChartModel::visibleRange() const
{
    if (!m_zooms.empty())
        return m_zooms.back();
    // Before the first poll the end is 0, so the axis shows negative times up to 0.
    const qint64 end = m_paused ? m_pausedAt : m_lastTime.value_or(0);
    return {end - m_spanMs, end};
}

std::pair<double, double> CChartModel::penRange(int i, qint64 fromMs, qint64 toMs) const
{
    const Pen& p = pen(i);
    if (!p.autoRange)
        return {p.low, p.high};
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int k = p.samples.lowerBound(fromMs); k < p.samples.size() && p.samples.at(k).timeMs <= toMs; ++k) {
        const double v = p.samples.at(k).value;
        if (std::isnan(v))
            continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Only possible when every sample in the span is a gap or none exist.
    if (low > high)
        return {0.0, 1.0};
    if (low == high)
        return {low - 1.0, high + 1.0};
    // Values 10 and 30 give a margin of 1, so the range drawn is 9 to 31.
    const double margin = (high - low) / 20.0;
    return {low - margin, high + margin};
}

std::optional<double> CChartModel::valueAt(int i, qint64 timeMs) const
{
    const CSampleRing& samples = pen(i).samples;
    // The first sample after the time, then one back.
    const int after =
        timeMs == std::numeric_limits<qint64>::max() ? samples.size() : samples.lowerBound(timeMs + 1);
    if (after == 0)
        return std::nullopt;
    return samples.at(after - 1).value;
}

QByteArray CChartModel::number(double value, bool singlePrecision)
{
    char text[64];
    std::to_chars_result r;
    // A float written as a float: 0.1 rather than 0.100000001490116.
    if (singlePrecision && double(float(value)) == value)
        r = std::to_chars(text, text + sizeof text, float(value));
    else
        r = std::to_chars(text, text + sizeof text, value);
    // to_chars gives the shortest round-trip text, well under 64 characters, and r.ptr marks its
    // end.
    return QByteArray(text, int(r.ptr - text));
}

QByteArray CChartModel::csv() const
{
    QByteArray out = "Time";
    for (const Pen& p : m_pens)
        out += ',' + csvField(p.label);
    out += "\r\n";

    // The pens sample the same polls, but a pen added later starts later: merge by time.
    std::vector<int> next(m_pens.size(), 0);
    // next holds each pen's read position. Each pass writes the earliest pending time and advances
    // only the pens holding it. With pen A at 1000 and 2000 and pen B at 2000, the result is
    // "1000,vA," then "2000,vA,vB".
    for (;;) {
        qint64 time = std::numeric_limits<qint64>::max();
        for (size_t k = 0; k < m_pens.size(); ++k) {
            if (next[k] < m_pens[k].samples.size())
                time = std::min(time, m_pens[k].samples.at(next[k]).timeMs);
        }
        if (time == std::numeric_limits<qint64>::max())
            break;
        // Times are written in UTC, so the file does not depend on the local time zone.
        out += QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        for (size_t k = 0; k < m_pens.size(); ++k) {
            out += ',';
            const CSampleRing& samples = m_pens[k].samples;
            if (next[k] < samples.size() && samples.at(next[k]).timeMs == time) {
                const double v = samples.at(next[k]).value;
                if (!std::isnan(v))
                    out += number(v, m_pens[k].singlePrecision);
                ++next[k];
            }
        }
        out += "\r\n";
    }
    return out;
}
