#pragma once

#include "items/MMI_Item.h"

// Simple rectangle (kind 4); the ellipse (kind 9) is the same item with isEllipse set.
class CMMI_RectItem : public CMMI_Item
{
public:
    CMMI_RectItem();

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_RectItem>(*this); }
    qint32 kind() const override { return RectKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Picked only within the line width (at least 3 pixels) of the bounding rectangle's edges, so that
    // items drawn over it can still be clicked.
    bool HitTest(const QPoint& point) const override;

    qint32 lineWidth = 1;
    qint32 transparent = 1;
    quint32 lineColor = 0x000000;
    quint32 fillColor = 0xFFFFFF;
    qint32 isEllipse = 0; // follows from the class, not stored

private:
    void paintShape(QPainter& painter, const QRect& area) const;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // The rectangle, or the ellipse inside it, in the line pen, filled unless transparent; a black
    // 1-pixel shape without fill while selected.
    void Draw(QPainter& painter, quint32 background);
    // The shape over the scaled bounds in the printer's pen and brush.
    void Print(QPainter& painter, int scale);
};
