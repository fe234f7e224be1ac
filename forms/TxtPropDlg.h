#pragma once

#include "forms/PropertyDlg.h"

class CMMI_TxtItem;

// "Simple Text Properties": the text, its colours and font; OK fits the box to the text.
class CTxtPropDlg : public CPropertyDlg
{
public:
    CTxtPropDlg(const CPropertyContext& context, CMMI_TxtItem& item);
    QString caption() const override { return QStringLiteral("Simple Text Properties"); }

protected:
    void clicked(int id) override;
    bool apply() override;

private:
    CMMI_TxtItem& m_item;
};
