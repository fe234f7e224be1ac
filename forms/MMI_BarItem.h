#pragma once

#include "forms/MMI_RegisterItem.h"

// Simple bar graph (kind 6): a register item drawn as a bar; textColor is the bar's fill colour.
class CMMI_BarItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_BarItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_BarItem>(*this); }
    // Files before version 9 carry no raw range.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    qint32 vertical = 1;
    qint32 showBorder = 0;
    qint32 showScaling = 0;
    float lowLimit = 0.0f;
    float highLimit = 0.0f;
    qint32 lineWidth = 0;
    quint32 borderColor = 0xFFFFFF;
};
