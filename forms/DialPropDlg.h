#pragma once

#include "forms/PropertyDlg.h"

class CMMI_DialItem;

// "Dial Properties": the register and its format, the face bitmap, the needle, the pivot, the sweep
// from the zero to the full-scale angle and value, and the size.
class CDialPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        SourceId = 1037,
        BrowseId = 1061,
        ZeroValueId = 1072,
        FullScaleValueId = 1076,
        NeedleColourId = 1088,
        NeedleWidthId = 1092,
        NeedleLengthId = 1093,
        ZeroAngleId = 1094,
        FullScaleAngleId = 1095,
        ClockwiseId = 1096,
        PivotXId = 1097,
        PivotYId = 1098,
        CenterId = 1099,
    };

    CDialPropDlg(const CPropertyContext& context, CMMI_DialItem& item);
    QString caption() const override { return QStringLiteral("Dial Properties"); }

    // An angle as stored: 0 to 360 degrees.
    static float angleFrom(float entered);

protected:
    void clicked(int id) override;
    void selected(int id) override;
    bool apply() override;

private:
    CMMI_DialItem& m_item;
    QString m_openedPath;
};
