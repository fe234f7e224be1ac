#pragma once

#include "link/DialogModel.h"

#include <QString>

// The "Write Modbus Variable" dialog of a form item without its window: the item's current value and
// the range a new one must lie in.
class CFormValueDlg : public CDialogModel
{
public:
    CFormValueDlg(double current, double low, double high);

    QString caption() const { return QStringLiteral("Write Modbus Variable"); }
    // The current value as the entry starts with it.
    QString initialText() const;
    // OK: reads the entry as a number within the limits; false with the message to show, and the
    // dialog stays open.
    bool accept(const QString& entry, QString& message);

    double low() const { return m_low; }
    double high() const { return m_high; }
    // The accepted value.
    double value() const { return m_value; }

private:
    double m_current;
    double m_low;
    double m_high;
    double m_value = 0.0;
};
