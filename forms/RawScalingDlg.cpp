/*
 * Edits the scaled and raw ends of user scaling for a CFormValue. The constructor shows the four
 * stored values in two groups. apply() writes them back only when all four read correctly. The raw
 * bounds come from the virtual rawLowest() and rawHighest(), so a subclass changes the accepted
 * range without touching apply().
 */
#include "forms/RawScalingDlg.h"

#include "items/FormValue.h"

CRawScalingDlg::CRawScalingDlg(const CPropertyContext& context, CFormValue& value)
    : CPropertyDlg(context), m_value(value)
{
    const QString scaled = QStringLiteral("Scaled Value");
    const QString raw = QStringLiteral("Raw Value");
    addEdit(LowRangeId, QStringLiteral("Low Range"), QString::number(value.lowRange), scaled);
    addEdit(HighRangeId, QStringLiteral("High Range"), QString::number(value.highRange), scaled);
    addEdit(RawLowId, QStringLiteral("Low Range"), QString::number(value.rawLow), raw);
    addEdit(RawHighId, QStringLiteral("High Range"), QString::number(value.rawHigh), raw);
}

bool CRawScalingDlg::apply()
{
    float low = 0.0f;
    float high = 0.0f;
    qint64 rawLow = 0;
    qint64 rawHigh = 0;
    // The reads run left to right and stop at the first bad field, so the value is left untouched
    // unless all four pass.
    if (!readDecimal(LowRangeId, low) || !readDecimal(HighRangeId, high) ||
        !readInteger(RawLowId, rawLowest(), rawHighest(), rawLow) ||
        !readInteger(RawHighId, rawLowest(), rawHighest(), rawHigh))
        return false;
    m_value.lowRange = low;
    m_value.highRange = high;
    m_value.rawLow = qint32(rawLow);
    m_value.rawHigh = qint32(rawHigh);
    return true;
}
