#pragma once

#include "forms/RawScalingDlg.h"

// "Scaling Limits" of signed user scaling: as CRawScalingDlg with raw ends from -32768 to 32767.
class RawSignedDlg : public CRawScalingDlg
{
public:
    using CRawScalingDlg::CRawScalingDlg;

protected:
    qint64 rawLowest() const override { return -32768; }
    qint64 rawHighest() const override { return 32767; }
};
