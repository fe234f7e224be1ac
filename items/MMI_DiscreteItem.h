#pragma once

#include "items/MMI_Item.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"

#include <QString>

// Modbus discrete variable (kind 2): shows one coil or input as one of two texts or two bitmaps.
class CMMI_DiscreteItem : public CMMI_Item
{
public:
    explicit CMMI_DiscreteItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_DiscreteItem>(*this); }
    qint32 kind() const override { return DiscreteKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    CModbusMsg* pollRequest() override { return &request; }
    // Asks for the new state, 0 or 1.
    std::unique_ptr<CModbusMsg> CreateWriteRequest(CPrompter& prompter) override;

    // 1 when the polled point is set.
    virtual int CurrentState() const;
    // Makes `write` a write of the state to the item's point.
    virtual bool FillWriteRequest(CModbusMsg& write, int state) const;
    QString shownText() const;

    CModbusMsg request; // slave 0, function 0, address 0, quantity 0 until the point is set
    qint32 useDefaultFont = 1;
    qint32 transparent = 1;
    quint32 textColor = 0x000000;
    quint32 backColor = 0xFFFFFF;
    CFontRecord logFont;
    QString zeroText = QStringLiteral("0");
    QString oneText = QStringLiteral("1");
    qint32 useBitmap = 0;
    std::shared_ptr<const QImage> zeroBitmap; // not stored: loaded by the drawing
    std::shared_ptr<const QImage> oneBitmap;  // not stored: loaded by the drawing
    qint32 writeEnabled = 0;

protected:
    // The fields up to the state texts, shared with the register bit item.
    void ArchiveHead(CArchive& ar);
    void insertJson(QJsonObject& o, int version) const;

    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // With useBitmap set, zeroText and oneText name the two bitmap files.
    void reloadResources();
    // The state's text (or, with useBitmap, the state's bitmap stretched over the box); "?" while the
    // last answer is not a good one.
    void Draw(QPainter& painter, quint32 background);
    // The shown text; nothing in bitmap mode.
    void Print(QPainter& painter, int scale);
    // The larger width and height of the two state texts; in bitmap mode the box stays as it is.
    void FitToContent(const QPaintDevice* device = nullptr);
};
