#pragma once

#include "forms/PropertyDlg.h"

// "Enumerated Text Display": one value of a text enumeration (an unsigned whole number) and its text.
class ETextDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        ValueId = 1014,
        TextId = 1111,
    };

    // Empty for "Add"; filled with an entry's value and text for a double-click.
    explicit ETextDlg(const CPropertyContext& context);
    ETextDlg(const CPropertyContext& context, quint32 value, const QString& text);
    QString caption() const override { return QStringLiteral("Enumerated Text Display"); }

    quint32 value() const { return m_value; }
    QString entryText() const { return m_text; }

protected:
    bool apply() override;

private:
    quint32 m_value = 0;
    QString m_text;
};
