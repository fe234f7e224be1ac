/*
 * Draws the application's icon in 64-unit coordinates scaled to the requested pixel size, and
 * gathers several sizes of that drawing into one QIcon, from which the platform takes the size it
 * needs.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace AppIcon {

QPixmap pixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 16 the scale is 0.25, so the 60-unit tile covers 15 pixels.
    p.scale(size / 64.0, size / 64.0);
    // The tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.fillPath(tile, QColor(0x1f, 0x4e, 0x8c));
    // A register table: three rows of cells, the middle one lit as a changed value.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Cells step 15 across and 10 down from (10, 10), so the last column ends at 10 + 30 +
            // 13 = 53, inside the tile.
            const QRectF cell(10 + col * 15, 10 + row * 10, 13, 7);
            p.fillRect(cell, row == 1 && col == 1 ? QColor(0xff, 0xc8, 0x3d) : QColor(0xd8, 0xe4, 0xf4));
        }
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 38, 60, 22), Qt::AlignCenter, QStringLiteral("64"));
    return pixmap;
}

QIcon icon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(pixmap(size));
    return icon;
}

} // namespace AppIcon
