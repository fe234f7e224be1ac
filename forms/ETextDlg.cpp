/*
 * Asks for one enumeration entry, a register value and its display text, either empty or filled
 * from an existing entry; apply keeps both only when the value reads as a whole number from 0 to
 * the largest quint32.
 */
#include "forms/ETextDlg.h"

#include <limits>

ETextDlg::ETextDlg(const CPropertyContext& context) : CPropertyDlg(context)
{
    addEdit(ValueId, QStringLiteral("Enumerated Register Value"), QString());
    addEdit(TextId, QStringLiteral("Display String"), QString());
}

ETextDlg::ETextDlg(const CPropertyContext& context, quint32 value, const QString& text)
    : CPropertyDlg(context)
{
    addEdit(ValueId, QStringLiteral("Enumerated Register Value"), QString::number(value));
    addEdit(TextId, QStringLiteral("Display String"), text);
}

bool ETextDlg::apply()
{
    qint64 v = 0;
    // On a failed read m_value and m_text keep their previous values.
    if (!readInteger(ValueId, 0, std::numeric_limits<quint32>::max(), v))
        return false;
    m_value = quint32(v);
    m_text = text(TextId);
    return true;
}
