/*
 * Converts between the stored font record and QFont in both directions. fromQFont starts from a
 * default record, so fields that QFont does not carry keep their defaults.
 */
#include "link/Fonts.h"

#include "link/FontRecord.h"

#include <QFontDatabase>

#include <algorithm>
#include <cstdlib>

namespace Fonts {

QFont toQFont(const CFontRecord& record)
{
    const QString name = record.faceName();
    QFont font;
    if (name.isEmpty() || name.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        font.setFamily(name);
        // A value of 1 in the low two bits marks fixed pitch: the default 0x31 gives 1, while
        // 0x22, which fromQFont writes for proportional fonts, gives 2.
        if ((record.pitchAndFamily & 0x03) == 1)
            font.setStyleHint(QFont::Monospace);
    }
    // Height -13 gives 13 pixels, and height 20 gives 20*4/5 = 16 pixels. A height of 0 leaves the
    // font's own size.
    const int size = std::clamp(std::abs(record.height), 1, 500);
    if (record.height < 0)
        font.setPixelSize(size);
    else if (record.height > 0)
        font.setPixelSize(std::max(1, size * 4 / 5)); // a cell height includes the internal leading
    // A weight of 0 reads as 400; the clamp keeps any other value within 1 to 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(record.weight == 0 ? 400 : record.weight, 1, 1000)));
    font.setItalic(record.italic != 0);
    font.setUnderline(record.underline != 0);
    font.setStrikeOut(record.strikeOut != 0);
    return font;
}

CFontRecord fromQFont(const QFont& font)
{
    CFontRecord r;
    // A point size is turned into pixels at 96 per inch, so 12 pt becomes -16 and reads back as a
    // 16-pixel size.
    r.height = font.pixelSize() > 0 ? -font.pixelSize() : -qRound(font.pointSizeF() * 96.0 / 72.0);
    r.weight = font.weight();
    r.italic = font.italic() ? 1 : 0;
    r.underline = font.underline() ? 1 : 0;
    r.strikeOut = font.strikeOut() ? 1 : 0;
    r.pitchAndFamily = font.fixedPitch() ? 0x31 : 0x22;
    r.setFaceName(font.family());
    return r;
}

} // namespace Fonts
