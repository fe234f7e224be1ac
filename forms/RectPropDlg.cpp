/*
 * Edits a rectangle or ellipse item. The colour buttons and the Transparent box change the item as
 * soon as they are clicked. The line width is written only by apply(), which also marks the item
 * for redraw. Draw First is never stored on the item; drawFirst() reads the box after the dialog
 * closes.
 */
#include "forms/RectPropDlg.h"

#include "items/MMI_RectItem.h"

namespace {
// A wider pen draws nothing more useful and only slows drawing down.
constexpr qint64 kWidestLine = 1000;
} // namespace

CRectPropDlg::CRectPropDlg(const CPropertyContext& context, CMMI_RectItem& item)
    : CPropertyDlg(context), m_item(item)
{
    addEdit(LineWidthId, QStringLiteral("Line Width:"), QString::number(item.lineWidth));
    addButton(ColourSelectId, QStringLiteral("Line Color"));
    // A fill colour means nothing for a transparent inside, so the button starts disabled then,
    // and clicked() keeps it in step with the box.
    addButton(FillColourId, QStringLiteral("Fill Color")).enabled = !item.transparent;
    addCheck(TransparentId, QStringLiteral("Transparent Background"), item.transparent != 0);
    addCheck(DrawFirstId, QStringLiteral("Draw First"), false);
}

QString CRectPropDlg::caption() const
{
    return m_item.isEllipse ? QStringLiteral("Ellipse Properties") : QStringLiteral("Rectangle Properties");
}

void CRectPropDlg::clicked(int id)
{
    switch (id) {
    case ColourSelectId:
        chooseColour(m_item.lineColor);
        break;
    case FillColourId:
        chooseColour(m_item.fillColor);
        break;
    case TransparentId:
        m_item.transparent = isChecked(TransparentId) ? 1 : 0;
        setEnabled(FillColourId, !isChecked(TransparentId));
        break;
    default:
        break;
    }
}

bool CRectPropDlg::apply()
{
    qint64 width = 0;
    if (!readInteger(LineWidthId, 0, kWidestLine, width))
        return false;
    m_item.lineWidth = qint32(width);
    m_item.needsRedraw = 1;
    return true;
}
