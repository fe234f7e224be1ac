#pragma once

#include "forms/MMI_Item.h"

// Simple rectangle (kind 4); the ellipse (kind 9) is the same item with isEllipse set.
class CMMI_RectItem : public CMMI_Item
{
public:
    CMMI_RectItem();

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_RectItem>(*this); }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    qint32 lineWidth = 1;
    qint32 transparent = 1;
    quint32 lineColor = 0x000000;
    quint32 fillColor = 0xFFFFFF;
    qint32 isEllipse = 0; // follows from the class, not stored
};
