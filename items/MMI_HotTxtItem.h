#pragma once

#include "items/MMI_Item.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"

#include <QString>

// Hot text (kind 12): a push-button text that sends its preset write when clicked in a locked form.
class CMMI_HotTxtItem : public CMMI_Item
{
public:
    explicit CMMI_HotTxtItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_HotTxtItem>(*this); }
    qint32 kind() const override { return HotTextKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Always a fresh copy of the preset write; nothing is asked.
    std::unique_ptr<CModbusMsg> CreateWriteRequest(CPrompter& prompter) override;

    QString text;
    qint32 useDefaultFont = 1;
    quint32 textColor = 0x000000;
    quint32 backColor = 0xFFFFFF;
    quint32 borderColor = 0x000000;
    qint32 borderWidth = 1;
    CFontRecord logFont;
    CModbusMsg request; // the preset write: slave 1, function 15, address 1, quantity 1, data 0

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // A framed button text; while pressed (selected) the colours are swapped and the border takes the
    // back colour.
    void Draw(QPainter& painter, quint32 background);
    void Print(QPainter& painter, int scale);
    // The text's size plus the border on every side.
    void FitToContent(const QPaintDevice* device = nullptr);
};
