#include "display/ViewColours.h"

#include "link/Colour.h"
#include "scan/DisplayOptions.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

double CViewColours::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CViewColours::readableRed(const QColor& background)
{
    // Reds from black through pure red to white: the one of least distance from pure red that is
    // readable, else the most readable.
    constexpr int Steps = 40;
    QColor best;
    int bestDistance = Steps + 1;
    QColor strongest;
    double strongestContrast = 0;
    for (int step = 0; step <= Steps; ++step) {
        const QColor red = QColor::fromHslF(0.0f, 1.0f, float(step) / Steps);
        const double c = contrast(red, background);
        if (c > strongestContrast) {
            strongestContrast = c;
            strongest = red;
        }
        const int distance = std::abs(2 * step - Steps);
        if (c >= MinimumContrast && distance < bestDistance) {
            bestDistance = distance;
            best = red;
        }
    }
    return best.isValid() ? best : strongest;
}

QColor CViewColours::invalidEntryBase(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // As much red as the text allows, from a clear tint down to none.
    for (double share = 0.35; share > 0.0; share -= 0.05) {
        const QColor tinted =
            QColor::fromRgbF(float(base.redF() * (1 - share) + share), float(base.greenF() * (1 - share)),
                             float(base.blueF() * (1 - share)));
        if (contrast(tinted, text) >= MinimumContrast)
            return tinted;
    }
    return base;
}

CViewColours CViewColours::resolve(const CDisplayOptions& display, const QPalette& palette)
{
    const CDisplayOptions stock;
    CViewColours colours;
    // Background and foreground were chosen as a pair: either both follow the palette or neither does.
    if (display.backgroundColour == stock.backgroundColour &&
        display.foregroundColour == stock.foregroundColour) {
        colours.background = palette.color(QPalette::Base);
        colours.foreground = palette.color(QPalette::Text);
    } else {
        colours.background = Colour::toQColor(display.backgroundColour);
        colours.foreground = Colour::toQColor(display.foregroundColour);
    }
    colours.status = display.statusColour == stock.statusColour ? readableRed(colours.background)
                                                                : Colour::toQColor(display.statusColour);
    return colours;
}
