#pragma once

#include "items/MMI_DiscreteItem.h"

// Register discrete bit (kind 11): a discrete item that shows one bit of a holding or input register.
class CMMI_RegisterBitItem : public CMMI_DiscreteItem
{
public:
    explicit CMMI_RegisterBitItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override
    {
        return std::make_unique<CMMI_RegisterBitItem>(*this);
    }
    qint32 kind() const override { return RegisterBitKind; }
    // As the discrete item, but the state texts and bitmap flag are in every version, followed by
    // the bit index.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // 1 when bit bitIndex of the polled register is set; a bit index of 16 or more is never set.
    int CurrentState() const override;
    // A register write of the last polled word with the bit set (state non-zero) or cleared.
    bool FillWriteRequest(CModbusMsg& write, int state) const override;

    quint16 bitIndex = 0;
};
