#pragma once

#include <QIcon>

// The application's own icon, drawn at every size the platform asks for: a blue tile with a register
// table and "64". The same picture is installed as an SVG for the desktop's menus.
namespace AppIcon {

QIcon icon();
// One size of it, for the About box.
QPixmap pixmap(int size);

} // namespace AppIcon
