#pragma once

#include "items/FormValue.h"
#include "items/MMI_Item.h"
#include "link/ModbusMsg.h"

#include <QList>

#include <array>
#include <cmath>
#include <limits>

// Simple trend chart (kind 7): up to five pens, each polling one point on the chart's own schedule.
class CMMI_TrendItem : public CMMI_Item
{
public:
    // One pen of the chart.
    struct Pen
    {
        Pen();

        qint32 enabled = 0;
        CModbusMsg request; // slave 1, function 3, address 1, quantity 1
        qint32 displayFormat = 0;
        float lowRange = 0.0f;
        float highRange = 100.0f;
        quint32 penColor = 0x0000FF;
        qint32 lineWidth = 1;
        float chartLow = 0.0f;
        float chartHigh = 100.0f;
        qint32 rawLow = 0;
        qint32 rawHigh = 65535;
        QList<float> samples; // not stored

        // The conversion of the pen's answers, as a register item's.
        CFormValue value() const;
    };
    static constexpr int PenCount = 5;
    // A pen keeps at most this many samples, whatever the stored point count says.
    static constexpr int MostPoints = 10000;

    CMMI_TrendItem();

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_TrendItem>(*this); }
    qint32 kind() const override { return TrendKind; }
    // Files before version 4 carry neither the span unit nor the pens' raw ranges. Loading restarts the
    // sample countdown.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Milliseconds between samples: the time span in seconds or minutes divided by the number of
    // points (integer division); a point count below 1 counts as 1.
    qint32 sampleInterval() const;
    // The stored point count held within 1 to MostPoints.
    int points() const;
    // One refresh tick of `period` ms: the countdown is reduced by it; at 0 or below it is reloaded with
    // the sample interval and the pens are due to be polled (true).
    bool countDown(qint32 period);
    // The sample of a failed poll: a gap in the trace.
    static constexpr float GapSample = std::numeric_limits<float>::quiet_NaN();
    static bool isGap(float sample) { return std::isnan(sample); }
    // A trend poll came back: every enabled pen polling that request takes the answer and a sample of
    // it (GapSample after a failed poll), dropping its oldest samples beyond the point count. The chart
    // is marked for redrawing whether or not a pen took it.
    void takeSample(const CModbusMsg& answer);

    // The y of a value on a pen's chart between the box's top and bottom edges.
    static int sampleY(float v, float chartLow, float chartHigh, int top, int bottom);

    qint32 showBorder = 0;
    qint32 showGrid = 0;
    qint32 showScaling = 0;
    quint32 backColor = 0x000000;
    quint32 borderColor = 0x000000;
    qint32 lineWidth = 1;
    qint32 timeSpan = 10;
    qint32 maxPoints = 100;
    qint32 spanInSeconds = 0;
    qint32 sampleCountdown = 0; // not stored
    std::array<Pen, PenCount> pens;

private:
    void paintChart(QPainter& painter, int scale, bool colours) const;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // Background, border, grid, pen 1's limits and the pens' traces; only an outline while selected.
    void Draw(QPainter& painter, quint32 background);
    // Frame, grid, labels and traces, scaled, in the printer's pen and brush.
    void Print(QPainter& painter, int scale);
};
