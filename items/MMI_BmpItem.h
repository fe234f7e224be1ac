#pragma once

#include "items/MMI_Item.h"

#include <QString>

// Simple bitmap (kind 5): a bitmap file stretched over the item's bounds.
class CMMI_BmpItem : public CMMI_Item
{
public:
    CMMI_BmpItem() { itemType = BitmapKind; }

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_BmpItem>(*this); }
    qint32 kind() const override { return BitmapKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // Picked only within 3 pixels of the edges.
    bool HitTest(const QPoint& point) const override;

    QString path;
    std::shared_ptr<const QImage> bitmap; // not stored: loaded by the drawing

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    void reloadResources();
    // The bitmap stretched over the bounds, the placeholder when it is absent; an outline while
    // selected. Bitmaps are not printed.
    void Draw(QPainter& painter, quint32 background);
};
