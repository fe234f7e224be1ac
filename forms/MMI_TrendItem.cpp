/*
 * Archives a trend item's display settings and each pen's request, scaling and colour, and works
 * out the interval between samples from the time span and the point count. Loading drops each
 * pen's collected samples and restarts the sample countdown from the settings just read.
 */
#include "forms/MMI_TrendItem.h"

#include "forms/ItemArchive.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

using ItemArchive::io;

CMMI_TrendItem::Pen::Pen()
{
    // A new pen reads one value at address 1 of slave 1, with function code 3.
    request.slave = 1;
    request.functionCode = 3;
    request.address = 1;
    request.quantity = 1;
}

CMMI_TrendItem::CMMI_TrendItem()
{
    itemType = TrendKind;
    sampleCountdown = sampleInterval();
}

qint32 CMMI_TrendItem::sampleInterval() const
{
    // Gives milliseconds per sample, with the span taken in seconds or in minutes. For example, 10
    // minutes over 600 points gives 10 * 60000 / 600 = 1000.
    const qint64 unit = spanInSeconds ? 1000 : 60000;
    // A point count of zero or less is taken as one, so the division never divides by zero.
    const qint64 points = std::max<qint64>(maxPoints, 1);
    const qint64 interval = qint64(timeSpan) * unit / points;
    // The result is clamped into the qint32 range before it is narrowed.
    return static_cast<qint32>(
        std::clamp<qint64>(interval, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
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
    if (version >= 4)
        io(ar, spanInSeconds);
    // Pens are archived in order, each with its whole record; raw ranges are present only from
    // version 4.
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
        // Samples are not stored, so a loaded pen starts with an empty trace.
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
