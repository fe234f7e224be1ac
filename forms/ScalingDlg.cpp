/*
 * Edits the scaled ends of a CFormValue. apply() stores them only when both read as decimals, and
 * writes the fixed raw range along with them.
 */
#include "forms/ScalingDlg.h"

#include "items/FormValue.h"

ScalingDlg::ScalingDlg(const CPropertyContext& context, CFormValue& value)
    : CPropertyDlg(context), m_value(value)
{
    addEdit(LowRangeId, QStringLiteral("Low Range:"), QString::number(value.lowRange));
    addEdit(HighRangeId, QStringLiteral("High Range:"), QString::number(value.highRange));
}

bool ScalingDlg::apply()
{
    float low = 0.0f;
    float high = 0.0f;
    if (!readDecimal(LowRangeId, low) || !readDecimal(HighRangeId, high))
        return false;
    m_value.lowRange = low;
    m_value.highRange = high;
    m_value.rawLow = 0;
    m_value.rawHigh = 65535;
    return true;
}
