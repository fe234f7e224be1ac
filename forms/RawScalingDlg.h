#pragma once

#include "forms/PropertyDlg.h"

class CFormValue;

// "Scaling Limits" of user scaling: the scaled range and the raw range it maps from. The raw ends
// must lie within what one register holds, unsigned here (RawSignedDlg takes them signed).
class CRawScalingDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        LowRangeId = 1055,
        HighRangeId = 1056,
        RawLowId = 1057,
        RawHighId = 1058,
    };

    CRawScalingDlg(const CPropertyContext& context, CFormValue& value);
    QString caption() const override { return QStringLiteral("Scaling Limits"); }

protected:
    bool apply() override;
    // The range the raw ends must lie in.
    virtual qint64 rawLowest() const { return 0; }
    virtual qint64 rawHighest() const { return 65535; }

private:
    CFormValue& m_value;
};
