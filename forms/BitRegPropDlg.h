#pragma once

#include "forms/CoilPropDlg.h"

class CMMI_RegisterBitItem;

// "Register Bit Mask Variable Properties": the discrete variable's dialog for one bit of a holding or
// input register, with the bit's index.
class CBitRegPropDlg : public CCoilPropDlg
{
public:
    enum Id : int
    {
        BitIndexId = 1026,
        HoldingId = 1117,
        InputId = 1118,
    };

    CBitRegPropDlg(const CPropertyContext& context, CMMI_RegisterBitItem& item);
    QString caption() const override { return QStringLiteral("Register Bit Mask Variable Properties"); }

protected:
    bool applyMore() override;

private:
    CMMI_RegisterBitItem& m_bitItem;
};
