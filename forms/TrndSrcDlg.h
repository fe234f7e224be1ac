#pragma once

#include "forms/PropertyDlg.h"
#include "items/MMI_TrendItem.h"

// "Trend Data Source (Pen #n)": one pen's point, format and scaling, chart limits, colour and line.
// It works on a copy of the pen; commit() after a confirmed OK copies it back, so a cancelled dialog
// changes nothing.
class CTrndSrcDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        ChartLowId = 1072,
        ChartHighId = 1076,
        PenColourId = 1088,
        EnabledId = 1090,
    };

    CTrndSrcDlg(const CPropertyContext& context, CMMI_TrendItem::Pen& pen, int number);
    QString caption() const override { return QStringLiteral("Trend Data Source (Pen #%1)").arg(m_number); }
    // The pen as the dialog has it.
    const CMMI_TrendItem::Pen& copy() const { return m_copy; }
    void commit();

protected:
    void clicked(int id) override;
    void selected(int id) override;
    bool apply() override;

private:
    CMMI_TrendItem::Pen& m_pen;
    CMMI_TrendItem::Pen m_copy;
    int m_number;
};
