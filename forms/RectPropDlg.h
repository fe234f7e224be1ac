#pragma once

#include "forms/PropertyDlg.h"

class CMMI_RectItem;

// "Rectangle Properties" or "Ellipse Properties": line width and colour, fill colour or a
// transparent inside, and "Draw First", which the editor reads after OK to put the shape behind the
// other items.
class CRectPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        FillColourId = 1061,
        DrawFirstId = 1065,
    };

    CRectPropDlg(const CPropertyContext& context, CMMI_RectItem& item);
    QString caption() const override;
    bool drawFirst() const { return isChecked(DrawFirstId); }

protected:
    void clicked(int id) override;
    bool apply() override;

private:
    CMMI_RectItem& m_item;
};
