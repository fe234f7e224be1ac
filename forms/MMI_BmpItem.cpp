/*
 * Stores a bitmap item as the common item fields followed by its image path, and reloads the
 * picture from that path.
 */
#include "forms/MMI_BmpItem.h"

#include "forms/ItemArchive.h"

void CMMI_BmpItem::Archive(CArchive& ar, int /*version*/)
{
    ArchiveCommon(ar);
    ItemArchive::io(ar, path);
}

void CMMI_BmpItem::reloadResources()
{
    bitmap = QImage();
    if (!path.isEmpty())
        bitmap.load(path);
}

QJsonObject CMMI_BmpItem::toJson(int /*version*/) const
{
    QJsonObject o = commonJson();
    o.insert(QStringLiteral("path"), path);
    return o;
}
