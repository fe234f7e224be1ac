#pragma once

#include "forms/PropertyDlg.h"

class CMMI_HotTxtItem;

// "Hot Text Properties": the button's text, colours, border and font, and the preset write it sends:
// coils or registers, slave, address, length and the values ("Write Data").
class CHotTxtPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        LengthId = 1026,
        WriteCoilId = 1052,
        BorderId = 1078,
        BorderWidthId = 1120,
        WriteDataId = 1121,
        WriteRegisterId = 1122,
    };

    CHotTxtPropDlg(const CPropertyContext& context, CMMI_HotTxtItem& item);
    QString caption() const override { return QStringLiteral("Hot Text Properties"); }

    // The length as stored: 1 to 128.
    static quint16 lengthFrom(qint64 entered);

protected:
    void clicked(int id) override;
    bool apply() override;

private:
    // "Write Data": the coil or register value list over the preset's values.
    void editWriteData();

    CMMI_HotTxtItem& m_item;
};
