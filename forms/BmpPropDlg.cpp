/*
 * Edits a bitmap item's source path, with Browse and a Draw First check that starts unchecked and
 * is read through drawFirst(); on OK the path is stored and the item redrawn.
 */
#include "forms/BmpPropDlg.h"

#include "items/ItemDraw.h"
#include "items/MMI_BmpItem.h"

CBmpPropDlg::CBmpPropDlg(const CPropertyContext& context, CMMI_BmpItem& item)
    : CPropertyDlg(context), m_item(item), m_openedPath(item.path)
{
    addEdit(SourceId, QStringLiteral("Source:"), item.path, QString(), 199);
    addButton(BrowseId, QStringLiteral("Browse"));
    addCheck(DrawFirstId, QStringLiteral("Draw First"), false);
}

void CBmpPropDlg::clicked(int id)
{
    if (id == BrowseId)
        browseBitmap(SourceId);
}

bool CBmpPropDlg::apply()
{
    m_item.path = text(SourceId);
    // The path captured in the constructor lets an unchanged source skip the reload.
    if (m_item.path != m_openedPath)
        ItemDrawing::reloadResources(m_item);
    m_item.needsRedraw = 1;
    return true;
}
