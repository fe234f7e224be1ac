#pragma once

#include "forms/PropertyDlg.h"

class CMMI_RegisterItem;

// "Register Variable Properties": the register, its display format, scaling and decimal places,
// colours and font; OK sets the register count by the format and fits the box to the text.
class CRegPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        DecimalPlacesId = 1062,
    };

    CRegPropDlg(const CPropertyContext& context, CMMI_RegisterItem& item);
    QString caption() const override { return QStringLiteral("Register Variable Properties"); }

    // Decimal places as stored: the number entered when it is 0 to 8, otherwise 2.
    static qint32 decimalPlacesFrom(qint64 entered);

protected:
    void clicked(int id) override;
    void selected(int id) override;
    bool apply() override;

private:
    void updateDecimals();

    CMMI_RegisterItem& m_item;
};
