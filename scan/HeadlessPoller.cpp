/*
 * Drives the document's scan cycle and turns each completed scan into one write to the output
 * device: screen text, a JSON line or CSV rows. The constructor takes the cycle from the
 * document's workers, so any other front end of the same document drives the same cycle. The
 * constructor also connects the cycle's scanCompleted signal to the poller. The static formatters
 * read only the document (definition, display options, map, protocol), so they work without a
 * poller. scanCompleted picks the formatter by m_output, counts the poll and stops the cycle once
 * the count is reached.
 */
#include "scan/HeadlessPoller.h"

#include "link/DisplayFormats.h"
#include "link/MachineText.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"

#include <QDateTime>
#include <QIODevice>

#include <algorithm>

// m_cycle is bound once through get<CScanCycle>(), which makes the cycle now if the document had
// none; the reference stays valid while the document's workers keep it.
CHeadlessPoller::CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, qint64 count, QObject* parent)
    : QObject(parent), m_doc(doc), m_cycle(doc.workers().get<CScanCycle>()), m_out(out), m_count(count)
{
    connect(&m_cycle, &CScanCycle::scanCompleted, this, &CHeadlessPoller::scanCompleted);
}

// The cycle is the document's: it stops polling with the poller that drove it.
CHeadlessPoller::~CHeadlessPoller()
{
    m_cycle.stop();
}

void CHeadlessPoller::start(int firstDelayMs)
{
    m_cycle.start(firstDelayMs);
}

void CHeadlessPoller::stop()
{
    m_cycle.stop();
}

// The reserve is only an estimate: for 10 points it asks for 384 bytes, and the text grows past
// that if needed.
QByteArray CHeadlessPoller::screenText(const CQuorvel64Doc& doc)
{
    const CModbusMsg& d = doc.definition();
    const int protocol = doc.connectionProtocol();
    const int style = ValueFormat::addressStyle(doc.display().hexAddresses, doc.display().protocolAddresses);
    QByteArray text;
    text.reserve(32 * d.quantity + 64);
    // A failed poll does not end the text here: the status line comes first and the point lines
    // still follow it.
    if (d.completionCode != Completion::Success) {
        text += StatusText::text(d.completionCode).toLatin1();
        text += '\n';
    }
    if (!doc.pointMap().isEmpty()) {
        // Points with names read as the data view shows them: label, name, scaled value and unit.
        const CPointText texts(doc);
        for (int i = 0; i < d.quantity; ++i)
            text += texts.line(i).toUtf8() + '\n';
        // With a map every line comes from CPointText and the plain path below is skipped.
        return text;
    }
    // Without a map each line is the address label followed by the value text in the window's
    // format, appended straight into the byte array.
    for (int i = 0; i < d.quantity; ++i) {
        ValueFormat::appendAddressLabel(text, d.functionCode, d.address, i, style);
        ValueFormat::appendValueText(text, d, i, doc.display().displayFormat, protocol);
        text += '\n';
    }
    return text;
}

const QByteArray& CHeadlessPoller::currentScreen()
{
    const CModbusMsg& d = m_doc.definition();
    const Shown now{
        d.functionCode,
        d.address,
        d.quantity,
        d.completionCode,
        m_doc.display().displayFormat,
        m_doc.connectionProtocol(),
        ValueFormat::addressStyle(m_doc.display().hexAddresses, m_doc.display().protocolAddresses)};
    // Every format reads at most four words per point.
    const auto words = std::min<size_t>(d.data.size(), 4 * size_t(d.quantity));
    // The kept screen is reused only when every Shown field matches, a screen was made before
    // (m_screen is null until then), and the first `words` data words are the same. The size test
    // comes first so std::equal never reads past either vector. With 10 points and 100 data words,
    // 40 words are compared.
    if (now == m_shown && !m_screen.isNull() && m_shownWords.size() == words &&
        std::equal(m_shownWords.begin(), m_shownWords.end(), d.data.begin()))
        return m_screen;
    // The key is stored before the text is made, so the next call compares against what this
    // screen was built from.
    m_shown = now;
    m_shownWords.assign(d.data.begin(), d.data.begin() + qsizetype(words));
    m_screen = screenText(m_doc);
    return m_screen;
}

void CHeadlessPoller::setOutput(Output output, const QString& connection, bool timestamps)
{
    // Only stored here: the next scanCompleted writes in the new output.
    m_output = output;
    m_connection = connection;
    m_timestamps = timestamps;
}

namespace {

// The points of the block that show a value, and the value of each as JSON.
struct PointValues
{
    // points holds the indices of the points that show a value, and labels runs parallel to it.
    // names and units run parallel too, but only with a map; without one they stay empty.
    QList<int> points;
    QStringList labels;
    QStringList names; // with a map: each point's name, empty where it has none
    QStringList units;
};

PointValues pointValues(const CQuorvel64Doc& doc)
{
    const CModbusMsg& d = doc.definition();
    const CPointText texts(doc);
    const bool named = !doc.pointMap().isEmpty();
    PointValues out;
    // Which points show a value depends on the formats and the block alone, not on the data: the same
    // after a failed poll.
    for (int i = 0; i < d.quantity; ++i) {
        // A point covered by an earlier point's value, or one that has no value in its format,
        // gets no column.
        if (!texts.rawValue(i))
            continue;
        out.points.append(i);
        out.labels.append(texts.label(i));
        if (named) {
            out.names.append(texts.name(i));
            out.units.append(texts.unit(i));
        }
    }
    return out;
}

// The value as the window shows it: scaled where the point has a scale.
QByteArray valueJson(const CQuorvel64Doc& doc, const CPointText& texts, int i)
{
    // A point without a value is written as JSON null. A bit point is written as true or false,
    // and every other point as a number.
    const std::optional<double> v = texts.value(i);
    if (!v)
        return QByteArrayLiteral("null");
    if (PointType::isBit(doc.definition().functionCode))
        return *v != 0 ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    const CPointInfo* info = texts.info(i);
    // A scaled value is factor and offset worked on the raw number, so the single-precision flag
    // is passed only for values shown unscaled.
    const bool scaled = info && info->isScaled() && !doc.showsRawValues();
    return CJsonLine::number(*v, !scaled && texts.isSinglePrecision(i));
}

} // namespace

QStringList CHeadlessPoller::valueLabels(const CQuorvel64Doc& doc)
{
    // The same selection as the JSON values and CSV columns, so the labels line up with them.
    return pointValues(doc).labels;
}

QByteArray CHeadlessPoller::jsonLine(const CQuorvel64Doc& doc, const QString& connection,
                                     const QDateTime& when)
{
    const CModbusMsg& d = doc.definition();
    const qint32 code = d.completionCode;
    const bool ok = code == Completion::Success;
    const PointValues points = pointValues(doc);
    CJsonLine json;
    // An address field of 0 is written as 65536, any other as itself. status is empty on success
    // and the status text otherwise.
    json.add("time", QString::fromLatin1(MachineText::timestamp(when)))
        .add("connection", connection)
        .add("slave", int(d.slave))
        .add("type", int(d.functionCode))
        .add("address", d.address == 0 ? 65536 : int(d.address))
        .add("format", DisplayFormat::name(doc.display().displayFormat))
        .add("ok", ok)
        .add("code", int(code))
        .add("status", ok ? QString() : StatusText::text(code));
    // exception carries the code only when Completion::isException holds for it; every other code,
    // success included, writes null.
    if (Completion::isException(code))
        json.add("exception", int(code));
    else
        json.addNull("exception");
    json.addRaw("labels", CJsonLine::stringArray(points.labels));
    // names and units are added only with a map, in the same order as labels.
    if (!doc.pointMap().isEmpty()) {
        json.addRaw("names", CJsonLine::stringArray(points.names));
        json.addRaw("units", CJsonLine::stringArray(points.units));
    }
    // After a failed poll the object ends after the labels, with no values and no words.
    if (!ok)
        return json.line();
    const CPointText texts(doc);
    QList<QByteArray> values;
    values.reserve(points.points.size());
    for (const int i : points.points)
        values.append(valueJson(doc, texts, i));
    json.addRaw("values", CJsonLine::array(values));
    if (!PointType::isBit(d.functionCode)) {
        // A 32-bit register of a Daniel/Enron/Omni block arrives as two data words.
        const size_t perPoint =
            Protocol::isLongRegisterBlock(doc.connectionProtocol(), d.functionCode, d.address) ? 2 : 1;
        // The count is bounded by the data actually received. For 10 points of a long-register
        // block, 30 data words give 20 and 15 data words give 15.
        const size_t count = std::min(d.data.size(), perPoint * size_t(d.quantity));
        QList<QByteArray> words;
        words.reserve(qsizetype(count));
        for (size_t k = 0; k < count; ++k)
            words.append(QByteArray::number(d.data[k]));
        json.addRaw("words", CJsonLine::array(words));
    }
    return json.line();
}

// Without a map points.names is empty and the bare labels head the columns. Otherwise title gives
// "name (label)", or the label alone for a point that has no name.
QByteArray CHeadlessPoller::csvHeader(const CQuorvel64Doc& doc)
{
    // With a map each column is headed by the point's name and label: "Line voltage L1 (40011)".
    const PointValues points = pointValues(doc);
    const CPointText texts(doc);
    QList<QByteArray> fields{QByteArrayLiteral("time")};
    for (qsizetype k = 0; k < points.points.size(); ++k)
        fields.append(
            MachineText::csvField(points.names.isEmpty() ? points.labels[k] : texts.title(points.points[k])));
    return MachineText::csvRow(fields);
}

QByteArray CHeadlessPoller::csvRow(const CQuorvel64Doc& doc, const QDateTime& when)
{
    const CModbusMsg& d = doc.definition();
    const PointValues points = pointValues(doc);
    QList<QByteArray> fields{MachineText::timestamp(when)};
    if (d.completionCode != Completion::Success) {
        // The row keeps its columns: the status where the first value would be, the others empty.
        fields.append(MachineText::csvField(StatusText::text(d.completionCode)));
        // The count starts at 1 because the status text already fills the first value column.
        for (qsizetype k = 1; k < points.points.size(); ++k)
            fields.append(QByteArray());
        return MachineText::csvRow(fields);
    }
    const bool bits = PointType::isBit(d.functionCode);
    const CPointText texts(doc);
    for (const int i : points.points) {
        const QByteArray v = valueJson(doc, texts, i);
        // In CSV a bit is written as 1 or 0 and a missing value as an empty field. Any other value
        // keeps the number text of its JSON form.
        fields.append(bits ? QByteArray(v == "true" ? "1" : "0") : v == "null" ? QByteArray() : v);
    }
    return MachineText::csvRow(fields);
}

// The output is written, the poll is counted and its code kept. Only then is the count limit
// checked. With a count of 3, the third completion stops the cycle and emits finished: 0 when that
// poll succeeded, 1 otherwise. A count of 0 never finishes.
void CHeadlessPoller::scanCompleted()
{
    // When the answer arrived (or the poll gave up).
    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (m_output) {
    case Output::Text:
        if (m_timestamps)
            m_out.write(MachineText::timestamp(now) + '\n' + currentScreen());
        else
            m_out.write(currentScreen());
        break;
    case Output::Json:
        m_out.write(jsonLine(m_doc, m_connection, now));
        break;
    case Output::Csv:
        // The header goes out with the first row in one write, and only while no poll has
        // completed.
        m_out.write(m_completed == 0 ? csvHeader(m_doc) + csvRow(m_doc, now) : csvRow(m_doc, now));
        break;
    }
    // Counting after the write keeps m_completed at 0 through the first poll's output, which is
    // what selects the CSV header.
    ++m_completed;
    m_lastCode = m_doc.definition().completionCode;
    // When the cycle was stopped elsewhere, no finished signal is emitted even if the count is
    // reached.
    if (!m_cycle.isRunning())
        return;
    if (m_count > 0 && m_completed >= m_count) {
        stop();
        Q_EMIT finished(m_lastCode == Completion::Success ? 0 : 1);
    }
}
