#pragma once

#include "items/MMI_RectItem.h"

// Simple ellipse (kind 9): a rectangle item drawn as the ellipse inside its bounds.
class CMMI_EllipseItem : public CMMI_RectItem
{
public:
    CMMI_EllipseItem()
    {
        itemType = EllipseKind;
        isEllipse = 1;
    }

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_EllipseItem>(*this); }
    qint32 kind() const override { return EllipseKind; }
};
