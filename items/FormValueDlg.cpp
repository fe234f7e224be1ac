/*
 * Holds the state of the write dialog. The entry starts as the current value, and accept checks
 * the typed number against the limits before value() returns it.
 */
#include "items/FormValueDlg.h"

#include <cmath>

CFormValueDlg::CFormValueDlg(double current, double low, double high)
    : m_current(current), m_low(low), m_high(high), m_value(current)
{}

QString CFormValueDlg::initialText() const
{
    return QString::number(m_current, 'g', 10);
}

bool CFormValueDlg::accept(const QString& entry, QString& message)
{
    bool ok = false;
    const double v = entry.trimmed().toDouble(&ok);
    // isfinite also turns away NaN and infinities, so only a finite number reaches the range test.
    if (!ok || !std::isfinite(v)) {
        message = QStringLiteral("Please enter a number.");
        return false;
    }
    if (v < m_low || v > m_high) {
        message = QString::asprintf("Please enter a value between %3.2f and %3.2f", m_low, m_high);
        return false;
    }
    m_value = v;
    return true;
}
