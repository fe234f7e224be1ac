#pragma once

#include "items/MMI_RegisterItem.h"
#include "items/TextEnumeration.h"

#include <vector>

// Text enumeration (kind 10): shows the text whose value equals the register's.
class CMMI_TextEnumItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_TextEnumItem(const CFontRecord& defaultFont = CFontRecord());

    std::unique_ptr<CMMI_Item> clone() const override { return std::make_unique<CMMI_TextEnumItem>(*this); }
    qint32 kind() const override { return TextEnumKind; }
    // The register fields, then the entries, then the request. The entry count is checked against the
    // bytes that remain before any entry is made.
    void Archive(CArchive& ar, int version) override;
    QJsonObject toJson(int version) const override;

    // The text of the first entry whose value equals the register's, or "Undefined".
    QString enumerationText() const;
    QString shownText() const override;
    // Offers the entry texts; the chosen entry's value is written as one unsigned register.
    std::unique_ptr<CModbusMsg> CreateWriteRequest(CPrompter& prompter) override;

    std::vector<CTextEnumeration> entries;

protected:
    // Drawn, printed and measured through ItemDrawing (items/ItemDraw.h), which picks the item's own.
    friend struct ItemDrawing;
    // The widest and the tallest entry text; an empty list gives a box of zero size.
    void FitToContent(const QPaintDevice* device = nullptr);
};
