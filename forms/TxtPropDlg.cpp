/*
 * Edits a text item's string, colours, background and font. Colour and font clicks go to the base
 * textStyleClicked() and change the item at once. apply() never fails: it stores the text,
 * transparency and default-font choice, marks the item for redraw and refits its box to the new
 * text.
 */
#include "forms/TxtPropDlg.h"

#include "items/ItemDraw.h"
#include "items/MMI_TxtItem.h"

CTxtPropDlg::CTxtPropDlg(const CPropertyContext& context, CMMI_TxtItem& item)
    : CPropertyDlg(context), m_item(item)
{
    addEdit(DisplayStringId, QStringLiteral("Display String"), item.text, QString(), 79);
    addButton(ColourSelectId, QStringLiteral("Select"), QStringLiteral("Color"));
    const QString background = QStringLiteral("Background Style");
    addButton(BackSelectId, QStringLiteral("Select"), background).enabled = !item.transparent;
    addCheck(TransparentId, QStringLiteral("Transparent"), item.transparent != 0, background);
    addFontGroup(item.useDefaultFont != 0);
}

void CTxtPropDlg::clicked(int id)
{
    textStyleClicked(id, m_item.textColor, m_item.backColor, m_item.logFont);
}

bool CTxtPropDlg::apply()
{
    m_item.text = text(DisplayStringId);
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.transparent = isChecked(TransparentId) ? 1 : 0;
    m_item.needsRedraw = 1;
    ItemDrawing::fitToContent(m_item);
    return true;
}
