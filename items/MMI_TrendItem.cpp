/*
 * Keeps a trend chart's five pens, their sample histories and its sampling schedule. countDown is
 * called per refresh tick and reports when the pens are due. takeSample takes a returned answer,
 * matches it to pens by request, converts it through the pen's CFormValue and trims each history
 * to points(). Archive and toJson carry only settings; loading clears the samples and reloads the
 * countdown.
 */
#include "items/MMI_TrendItem.h"

#include "items/ItemArchive.h"
#include "items/ItemGeometry.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

using ItemArchive::io;

CMMI_TrendItem::Pen::Pen()
{
    request.slave = 1;
    request.functionCode = 3;
    request.address = 1;
    request.quantity = 1;
}

CMMI_TrendItem::CMMI_TrendItem()
{
    itemType = TrendKind;
    // Starts a full interval away, so pens are first due one interval after creation.
    sampleCountdown = sampleInterval();
}

qint32 CMMI_TrendItem::sampleInterval() const
{
    // Example: a span of 10 minutes and 100 points gives 10 × 60000 / 100 = 6000 ms; in seconds
    // the same gives 100 ms. 64-bit arithmetic keeps the product from overflowing before the
    // clamp.
    const qint64 unit = spanInSeconds ? 1000 : 60000;
    const qint64 points = std::max<qint64>(maxPoints, 1);
    const qint64 interval = qint64(timeSpan) * unit / points;
    return static_cast<qint32>(
        std::clamp<qint64>(interval, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

int CMMI_TrendItem::points() const
{
    // Example: 0 becomes 1, and 50000 becomes 10000.
    return std::clamp<qint32>(maxPoints, 1, MostPoints);
}

bool CMMI_TrendItem::countDown(qint32 period)
{
    // Example: countdown 250 with period 100 leaves 150, then 50, then -50, which reloads it and
    // returns true. An interval of 0 or less makes every tick due.
    const qint64 left = qint64(sampleCountdown) - period;
    if (left > 0) {
        sampleCountdown = qint32(left);
        return false;
    }
    sampleCountdown = sampleInterval();
    return true;
}

CFormValue CMMI_TrendItem::Pen::value() const
{
    CFormValue v;
    // Pens have no decimal places, so that field keeps CFormValue's default.
    v.displayFormat = displayFormat;
    v.lowRange = lowRange;
    v.highRange = highRange;
    v.rawLow = rawLow;
    v.rawHigh = rawHigh;
    return v;
}

void CMMI_TrendItem::takeSample(const CModbusMsg& answer)
{
    for (Pen& pen : pens) {
        // Several pens with the same request all take the same answer.
        if (!pen.enabled || !pen.request.isSameRequest(answer))
            continue;
        // Copied before scaling, because value().scaled reads the pen's request data.
        pen.request.copyFrom(answer);
        // A failed poll has no value: its sample is a gap in the trace, not a 0.0 the slave never sent.
        const float sample =
            answer.completionCode == Completion::Success ? pen.value().scaled(pen.request) : GapSample;
        pen.samples.append(sample);
        const int most = points();
        // Example: with points() 100, a 101st sample drops the oldest one. After maxPoints is
        // lowered from 100 to 50, the next sample drops 51.
        if (pen.samples.size() > most)
            pen.samples.remove(0, pen.samples.size() - most);
    }
    needsRedraw = 1;
}

int CMMI_TrendItem::sampleY(float v, float chartLow, float chartHigh, int top, int bottom)
{
    return ItemPaint::valueY(v, chartLow, chartHigh, top, bottom);
}

void CMMI_TrendItem::Archive(CArchive& ar, int version)
{
    ArchiveCommon(ar);
    io(ar, showBorder);
    io(ar, lineWidth);
    io(ar, showGrid);
    io(ar, showScaling);
    io(ar, backColor);
    io(ar, borderColor);
    io(ar, timeSpan);
    io(ar, maxPoints);
    // Older files keep the current unit: minutes for a new chart.
    if (version >= 4)
        io(ar, spanInSeconds);
    // All five pens are stored in order whether enabled or not, so a file always has five pen
    // records.
    for (Pen& pen : pens) {
        io(ar, pen.enabled);
        io(ar, pen.request, version);
        io(ar, pen.displayFormat);
        io(ar, pen.lowRange);
        io(ar, pen.highRange);
        io(ar, pen.penColor);
        io(ar, pen.lineWidth);
        io(ar, pen.chartLow);
        io(ar, pen.chartHigh);
        if (version >= 4) {
            io(ar, pen.rawLow);
            io(ar, pen.rawHigh);
        }
        // No history from before the load is drawn against the loaded settings.
        if (ar.isLoading())
            pen.samples.clear();
    }
    if (ar.isLoading())
        sampleCountdown = sampleInterval();
}

QJsonObject CMMI_TrendItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("showBorder"), showBorder);
    o.insert(QStringLiteral("lineWidth"), lineWidth);
    o.insert(QStringLiteral("showGrid"), showGrid);
    o.insert(QStringLiteral("showScaling"), showScaling);
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("borderColor"), qint64(borderColor));
    o.insert(QStringLiteral("timeSpan"), timeSpan);
    o.insert(QStringLiteral("maxPoints"), maxPoints);
    // The span unit and raw ranges go to JSON whatever the version.
    o.insert(QStringLiteral("spanInSeconds"), spanInSeconds);
    QJsonArray list;
    for (const Pen& pen : pens) {
        list.append(QJsonObject{
            {QStringLiteral("enabled"), pen.enabled},
            {QStringLiteral("request"), ItemArchive::json(pen.request, version)},
            {QStringLiteral("displayFormat"), pen.displayFormat},
            {QStringLiteral("lowRange"), ItemArchive::json(pen.lowRange)},
            {QStringLiteral("highRange"), ItemArchive::json(pen.highRange)},
            {QStringLiteral("penColor"), qint64(pen.penColor)},
            {QStringLiteral("lineWidth"), pen.lineWidth},
            {QStringLiteral("chartLow"), ItemArchive::json(pen.chartLow)},
            {QStringLiteral("chartHigh"), ItemArchive::json(pen.chartHigh)},
            {QStringLiteral("rawLow"), pen.rawLow},
            {QStringLiteral("rawHigh"), pen.rawHigh},
        });
    }
    o.insert(QStringLiteral("pens"), list);
    return o;
}
