#pragma once

#include "forms/PropertyDlg.h"
#include "items/TextEnumeration.h"

#include <vector>

class CMMI_TextEnumItem;

// "Register Text Enumeration Properties": the register and the list of value/text pairs it is shown
// by, colours and font. The list is kept sorted by its shown strings; OK rebuilds the item's entries
// from it in that order.
class CEnumPropDlg : public CPropertyDlg
{
public:
    enum Id : int
    {
        AddId = 1032,
        DeleteId = 1033,
        DisplayListId = 1110,
    };

    CEnumPropDlg(const CPropertyContext& context, CMMI_TextEnumItem& item);
    QString caption() const override { return QStringLiteral("Register Text Enumeration Properties"); }

    // How the list shows an entry: the value in "%5d: " with the first four spaces made zeros, then
    // the text (12 and "Run" show as "00012: Run").
    static QString shownString(const CTextEnumeration& entry);
    const std::vector<CTextEnumeration>& entries() const { return m_entries; }

protected:
    void clicked(int id) override;
    void selected(int id) override;
    void doubleClicked(int id) override;
    bool apply() override;

private:
    // Adds the pair, replacing an entry of the same value (and `replacing`, the entry it was edited
    // from), and shows the list sorted again.
    void put(quint32 value, const QString& text, int replacing = -1);
    void showList(int selectValueOf = -1);

    CMMI_TextEnumItem& m_item;
    std::vector<CTextEnumeration> m_entries; // in the list's order
};
