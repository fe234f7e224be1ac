#pragma once

#include "forms/PropertyDlg.h"

class CFormValue;

// "Scaling Limits" of the scaled formats: the low and high end of the range the raw 0..4095 or
// 0..9999 maps to. OK also resets the raw range to 0..65535.
class ScalingDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        LowRangeId = 1055,
        HighRangeId = 1056,
    };

    ScalingDlg(const CPropertyContext& context, CFormValue& value);
    QString caption() const override { return QStringLiteral("Scaling Limits"); }

protected:
    bool apply() override;

private:
    CFormValue& m_value;
};
