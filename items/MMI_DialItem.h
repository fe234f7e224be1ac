#pragma once

#include "items/MMI_RegisterItem.h"

#include <QString>

// Dial gauge (kind 8): a register item drawn as a needle over a face bitmap.
class CMMI_DialItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_DialItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_DialItem>(*this); }
    qint32 kind() const override { return DialKind; }
    // Files before version 9 carry no raw range.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // The needle's angle in degrees (0 right, 90 up) for the current value.
    float needleAngle() const;
    // Where the needle starts.
    QPoint pivot() const;
    // Where the needle ends.
    QPoint needleTip() const;

    QString facePath;
    std::shared_ptr<const QImage> faceBitmap; // not stored: loaded by the drawing
    float zeroAngle = 180.0f;
    float fullScaleAngle = 0.0f;
    float zeroValue = 0.0f;
    float fullScaleValue = 100.0f;
    qint32 clockwise = 1;
    qint32 pivotX = 0;
    qint32 pivotY = 0;
    qint32 needleWidth = 4;
    qint32 needleLength = 0;
    quint32 needleColor = 0x0000FF;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    void reloadResources();
    // The face bitmap (or the placeholder) and the needle at the value's angle; only an outline while
    // selected. The dial draws its last data words whatever the last answer's code.
    void Draw(QPainter& painter, quint32 background);
};
