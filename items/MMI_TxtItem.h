#pragma once

#include "items/MMI_Item.h"
#include "link/FontRecord.h"

#include <QString>

// Simple text (kind 1): a static text in its own font and colours.
class CMMI_TxtItem : public CMMI_Item
{
public:
    explicit CMMI_TxtItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_TxtItem>(*this); }
    qint32 kind() const override { return TextKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    QString text;
    qint32 useDefaultFont = 1;
    qint32 transparent = 1;
    quint32 textColor = 0x000000;
    quint32 backColor = 0xFFFFFF;
    CFontRecord logFont;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    void Draw(QPainter& painter, quint32 background);
    void Print(QPainter& painter, int scale);
    void FitToContent(const QPaintDevice* device = nullptr);
};
