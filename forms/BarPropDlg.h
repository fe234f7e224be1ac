#pragma once

#include "forms/PropertyDlg.h"

class CMMI_BarItem;

// "Bar Graph Properties": the register and its format, the bar's direction, limits, colours, border
// and scale labels, and its size.
class CBarPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        HoldingId = 1053,
        InputId = 1055,
        FillId = 1061,
        BackgroundId = 1069,
        BorderId = 1070,
        LowLimitId = 1072,
        HorizontalId = 1074,
        VerticalId = 1075,
        HighLimitId = 1076,
        ShowScalingId = 1077,
        ShowBorderId = 1078,
    };

    CBarPropDlg(const CPropertyContext& context, CMMI_BarItem& item);
    QString caption() const override { return QStringLiteral("Bar Graph Properties"); }

protected:
    void clicked(int id) override;
    void selected(int id) override;
    bool apply() override;

private:
    void updateBorder();

    CMMI_BarItem& m_item;
};
