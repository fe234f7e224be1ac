#pragma once

#include "items/MMI_Item.h"

#include <QImage>
#include <QString>

// Simple bitmap (kind 5): a bitmap file stretched over the item's bounds.
class CMMI_BmpItem : public CMMI_Item
{
public:
    CMMI_BmpItem() { itemType = BitmapKind; }

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_BmpItem>(*this); }
    void Archive(CArchive& ar, int version) override;
    void reloadResources() override;
    QJsonObject toJson(int version) const override;

    // The bitmap stretched over the bounds, the placeholder when it is absent; an outline while
    // selected. Bitmaps are not printed.
    void Draw(QPainter& painter, quint32 background) override;
    // Picked only within 3 pixels of the edges.
    bool HitTest(const QPoint& point) const override;

    QString path;
    QImage bitmap; // not stored
};
