#include "items/MMI_TrendItem.h"

#include "items/ItemArchive.h"
#include "items/ItemPaint.h"
#include "link/Colour.h"

#include <QPainter>
#include <QPolygon>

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
    sampleCountdown = sampleInterval();
}

qint32 CMMI_TrendItem::sampleInterval() const
{
    const qint64 unit = spanInSeconds ? 1000 : 60000;
    const qint64 points = std::max<qint64>(maxPoints, 1);
    const qint64 interval = qint64(timeSpan) * unit / points;
    return static_cast<qint32>(
        std::clamp<qint64>(interval, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

int CMMI_TrendItem::points() const
{
    return std::clamp<qint32>(maxPoints, 1, MostPoints);
}

bool CMMI_TrendItem::countDown(qint32 period)
{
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
        if (!pen.enabled || !pen.request.isSameRequest(answer))
            continue;
        pen.request.copyFrom(answer);
        // A failed poll has no value: its sample is a gap in the trace, not a 0.0 the slave never sent.
        const float sample =
            answer.completionCode == Completion::Success ? pen.value().scaled(pen.request) : GapSample;
        pen.samples.append(sample);
        const int most = points();
        if (pen.samples.size() > most)
            pen.samples.remove(0, pen.samples.size() - most);
    }
    needsRedraw = 1;
}

int CMMI_TrendItem::sampleY(float v, float chartLow, float chartHigh, int top, int bottom)
{
    return ItemPaint::valueY(v, chartLow, chartHigh, top, bottom);
}

void CMMI_TrendItem::paintChart(QPainter& painter, int scale, bool colours) const
{
    const ItemPaint::Box b = ItemPaint::box(bounds);
    const ItemPaint::Box s = ItemPaint::scaled(b, scale);
    const QColor border = Colour::toQColor(borderColor);
    const QRect r = ItemPaint::area(s);

    // Frame: the background, and the border when asked for (the printer draws the frame in its pen).
    if (r.isValid()) {
        painter.save();
        if (colours) {
            painter.fillRect(r, Colour::toQColor(backColor));
            painter.setPen(QPen(border, ItemPaint::penWidth(lineWidth)));
            painter.setBrush(Qt::NoBrush);
        }
        if (showBorder || !colours)
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    // Grid: four vertical and three horizontal lines.
    if (showGrid) {
        painter.save();
        if (colours)
            painter.setPen(QPen(border, 0));
        ItemPaint::grid(painter, b, 5, 4, scale);
        painter.restore();
    }

    // Pen 1's limits at the right edge.
    if (showScaling) {
        painter.save();
        if (colours)
            painter.setPen(border);
        const QString low = CFormValue::label(pens[0].chartLow);
        const QString high = CFormValue::label(pens[0].chartHigh);
        const int h = ItemPaint::textSize(low, painter.font(), painter.device()).height();
        ItemPaint::plainText(painter, s.right, s.bottom - h / 2, low);
        ItemPaint::plainText(painter, s.right, s.top - h / 2, high);
        painter.restore();
    }

    // Traces: from the left edge, one step per sample; later pens draw over earlier ones.
    const float step = float(b.right - b.left) / float(points());
    for (const Pen& pen : pens) {
        if (!pen.enabled || pen.samples.isEmpty())
            continue;
        std::vector<ItemPaint::TracePoint> trace;
        trace.reserve(size_t(pen.samples.size()) + 1);
        const auto point = [&](int x, float v) {
            if (isGap(v))
                return ItemPaint::TracePoint{x, 0, true};
            return ItemPaint::TracePoint{x, sampleY(v, pen.chartLow, pen.chartHigh, b.top, b.bottom), false};
        };
        trace.push_back(point(b.left, pen.samples.first()));
        for (int k = 0; k < pen.samples.size(); ++k)
            trace.push_back(point(b.left + ItemPaint::pixel(float(k) * step), pen.samples[k]));
        painter.save();
        if (colours)
            painter.setPen(QPen(Colour::toQColor(pen.penColor), ItemPaint::penWidth(pen.lineWidth)));
        ItemPaint::trace(painter, trace, scale);
        painter.restore();
    }
}

void CMMI_TrendItem::Draw(QPainter& painter, quint32 background)
{
    if (selected) {
        ItemPaint::clear(painter, ItemPaint::box(bounds), background);
        ItemPaint::outline(painter, ItemPaint::box(bounds));
        needsRedraw = 1;
        return;
    }
    needsRedraw = 0;
    paintChart(painter, 1, true);
}

void CMMI_TrendItem::Print(QPainter& painter, int scale)
{
    paintChart(painter, scale, false);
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
