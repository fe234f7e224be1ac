#pragma once

#include "forms/PropertyDlg.h"

class CMMI_TrendItem;

// "Trend Chart Properties": the time across the chart and the number of samples, the frame, grid and
// scale, the colours, the size, and the five pens (each edited in its own dialog).
class CTrndPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        BackgroundId = 1046,
        BorderId = 1070,
        ShowScalingId = 1077,
        ShowBorderId = 1078,
        ShowGridId = 1081,
        TimeSpanId = 1082,
        MaxPointsId = 1083,
        Pen1Id = 1084,
        Pen2Id = 1085,
        Pen3Id = 1086,
        Pen4Id = 1087,
        Pen5Id = 1092,
        SecondsId = 1100,
        MinutesId = 1101,
    };
    static constexpr int MostPoints = 200;

    CTrndPropDlg(const CPropertyContext& context, CMMI_TrendItem& item);
    QString caption() const override { return QStringLiteral("Trend Chart Properties"); }

    // The span as stored: 10 to 86400 seconds, or 1 to 1440 minutes.
    static qint32 spanFrom(qint64 entered, bool seconds);
    // The point count as stored: 1 to 200.
    static qint32 pointsFrom(qint64 entered);

protected:
    void clicked(int id) override;
    bool apply() override;

private:
    CMMI_TrendItem& m_item;
};
