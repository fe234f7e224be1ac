#pragma once

#include "forms/PropertyDlg.h"

class CMMI_BmpItem;

// "Bitmap Properties": the bitmap file and "Draw First"; a changed path is loaded on OK.
class CBmpPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        SourceId = 1037,
        BrowseId = 1061,
        DrawFirstId = 1065,
    };

    CBmpPropDlg(const CPropertyContext& context, CMMI_BmpItem& item);
    QString caption() const override { return QStringLiteral("Bitmap Properties"); }
    bool drawFirst() const { return isChecked(DrawFirstId); }

protected:
    void clicked(int id) override;
    bool apply() override;

private:
    CMMI_BmpItem& m_item;
    QString m_openedPath;
};
