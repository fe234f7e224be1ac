#include "forms/TxtPropDlg.h"

#include "forms/MMI_TxtItem.h"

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
    switch (id) {
    case ColourSelectId:
        chooseColour(m_item.textColor);
        break;
    case BackSelectId:
        chooseColour(m_item.backColor);
        break;
    case FontSelectId:
        chooseFont(m_item.logFont);
        break;
    case TransparentId:
        setEnabled(BackSelectId, !isChecked(TransparentId));
        break;
    case UseDefaultFontId:
        setEnabled(FontSelectId, !isChecked(UseDefaultFontId));
        break;
    default:
        break;
    }
}

bool CTxtPropDlg::apply()
{
    m_item.text = text(DisplayStringId);
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.transparent = isChecked(TransparentId) ? 1 : 0;
    m_item.needsRedraw = 1;
    m_item.FitToContent();
    return true;
}
