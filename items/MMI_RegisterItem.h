#pragma once

#include "items/FormValue.h"
#include "items/MMI_Item.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"

// Modbus register value (kind 3): shows one register (or register group) as scaled text. The bar
// graph, dial gauge and text enumeration are register items too.
class CMMI_RegisterItem : public CMMI_Item
{
public:
    explicit CMMI_RegisterItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_RegisterItem>(*this); }
    qint32 kind() const override { return RegisterKind; }
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    CModbusMsg* pollRequest() override { return &request; }
    // Asks for a value within the format's limits, starting from the current one.
    std::unique_ptr<CModbusMsg> CreateWriteRequest(CPrompter& prompter) override;

    // The conversion by the item's display format, decimal places and scaling.
    CFormValue value() const;
    float ScaledValue() const { return value().scaled(request); }
    QString FormatValue() const { return value().text(request); }
    // What the item shows: "?" while its last answer is not a good one, else its value text.
    virtual QString shownText() const;
    // A write of x to the item's point; none for a format that cannot be written.
    std::unique_ptr<CModbusMsg> writeRequestFor(double x) const;

    CModbusMsg request; // slave 0, function 0, address 0, quantity 0 until the point is set
    qint32 useDefaultFont = 1;
    qint32 transparent = 1;
    quint32 textColor = 0x000000;
    quint32 backColor = 0xFFFFFF;
    CFontRecord logFont;
    qint32 displayFormat = 0;
    qint32 decimalPlaces = 0;
    float lowRange = 0.0f;
    float highRange = 100.0f;
    qint32 rawLow = 0;
    qint32 rawHigh = 65535;
    qint32 writeEnabled = 0;

protected:
    // A new write record for the item's point: its slave, connection and address.
    std::unique_ptr<CModbusMsg> newWrite() const;
    // The register item's record up to its raw range, shared with the text enumeration. Files before
    // version 4 have no raw range, and their binary and long formats had no decimal places.
    void ArchiveRegisterFields(CArchive& ar, int version);
    void insertRegisterJson(QJsonObject& o) const;

    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // The value text at the top-left corner; the box then follows the text's size.
    void Draw(QPainter& painter, quint32 background);
    // The shown text (a dial prints its value as text too).
    void Print(QPainter& painter, int scale);
    void FitToContent(const QPaintDevice* device = nullptr);
};
