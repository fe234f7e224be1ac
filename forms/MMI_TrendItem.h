#pragma once

#include "forms/MMI_Item.h"
#include "link/ModbusMsg.h"

#include <QList>

#include <array>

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
    };
    static constexpr int PenCount = 5;

    CMMI_TrendItem();

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_TrendItem>(*this); }
    // Files before version 4 carry neither the span unit nor the pens' raw ranges. Loading restarts the
    // sample countdown.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Milliseconds between samples: the time span in seconds or minutes divided by the number of
    // points (integer division); a point count below 1 counts as 1.
    qint32 sampleInterval() const;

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
};
