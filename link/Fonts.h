#pragma once

#include <QFont>

class CFontRecord;

// Font records as the drawing edge wants them.
namespace Fonts {

// Negative height is a pixel size, positive a cell height; "Courier" falls back to the system's
// monospace font.
QFont toQFont(const CFontRecord& record);
CFontRecord fromQFont(const QFont& font);

} // namespace Fonts
