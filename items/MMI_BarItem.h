#pragma once

#include "items/MMI_RegisterItem.h"

// Simple bar graph (kind 6): a register item drawn as a bar; textColor is the bar's fill colour.
class CMMI_BarItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_BarItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_BarItem>(*this); }
    qint32 kind() const override { return BarKind; }
    // Files before version 9 carry no raw range.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Where the filled part ends: y for a vertical bar, x for a horizontal one.
    int fillEdge(int left, int top, int right, int bottom) const;

    qint32 vertical = 1;
    qint32 showBorder = 0;
    qint32 showScaling = 0;
    float lowLimit = 0.0f;
    float highLimit = 0.0f;
    qint32 lineWidth = 0;
    quint32 borderColor = 0xFFFFFF;

private:
    // The filled part and the rest, with colours or in the painter's own pen and brush.
    void paintBar(QPainter& painter, int left, int top, int right, int bottom, bool colours) const;
    // The limits beside the bar. On the screen (a background given) each label's place is cleared
    // first: it lies outside the box, and text drawn again over itself grows bold at its edges.
    void paintLabels(QPainter& painter, int left, int top, int right, int bottom,
                     const QColor* background = nullptr) const;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // The bar filled to the value's fraction between the limits; only an outline while selected or
    // without a good answer.
    void Draw(QPainter& painter, quint32 background);
    // The two rectangles and the limit labels, scaled, in the printer's pen and brush; no border.
    void Print(QPainter& painter, int scale);
};
