#pragma once

#include "forms/PropertyDlg.h"

class CMMI_DiscreteItem;

// "Modbus Discrete Variable Properties": the coil or input, its two state texts (or, with "Use
// Bitmap", the two bitmap files and the size), colours and font.
class CCoilPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        ZeroStateId = 1106,
        OneStateId = 1107,
        UseBitmapId = 1108,
        BrowseZeroId = 1109,
        BrowseOneId = 1110,
    };

    CCoilPropDlg(const CPropertyContext& context, CMMI_DiscreteItem& item);
    QString caption() const override { return QStringLiteral("Modbus Discrete Variable Properties"); }

protected:
    // The register bit dialog builds the same controls with its own point types.
    struct PointTypes
    {
        int writableId;
        QString writable;
        int writableFunction;
        int inputId;
        QString input;
        bool clearOnWritable;
    };
    CCoilPropDlg(const CPropertyContext& context, CMMI_DiscreteItem& item, const PointTypes& types);

    void clicked(int id) override;
    bool apply() override;
    // What the register bit dialog reads beyond the discrete item's fields.
    virtual bool applyMore() { return true; }

private:
    void build(const PointTypes& types);
    void updateBitmapMode();

    CMMI_DiscreteItem& m_item;
    bool m_clearOnWritable = false;
};
