#pragma once

#include <QColor>

class QPalette;
struct CDisplayOptions;

// The colours a scan window's data is drawn in. A document that keeps the stock colours (black on
// light grey, red status) follows the desktop's palette, dark ones included: the palette's text on its
// base colour. Colours the user chose for the document are drawn as chosen. The status colour, unless
// chosen, is a red that keeps enough contrast on whatever background the data has.
struct CViewColours
{
    QColor background;
    QColor foreground;
    QColor status;

    // Contrast wanted for text: 4.5 : 1, the usual floor for text of normal size.
    static constexpr double MinimumContrast = 4.5;

    static CViewColours resolve(const CDisplayOptions& display, const QPalette& palette);
    // Contrast ratio of two colours by their relative luminance: 1 (none) to 21 (black on white).
    static double contrast(const QColor& a, const QColor& b);
    // The red nearest to a pure red that reaches the minimum contrast on `background` (the red of
    // highest contrast where none does).
    static QColor readableRed(const QColor& background);
    // The base of an entry field that holds an invalid entry: the palette's base tinted red, with the
    // palette's text still readable on it.
    static QColor invalidEntryBase(const QPalette& palette);
};
