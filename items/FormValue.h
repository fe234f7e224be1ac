#pragma once

#include <QString>

class CModbusMsg;

// How a form item's register words become a number and a text, and how a number entered for a write
// becomes register words. Register items, bar graphs, dials, text enumerations and trend pens share it.
namespace FormFormat {
// The display format codes of form items: positions in the format lists of the item dialogs, stored in
// form files. Not the scan window's display formats.
enum Code : qint32
{
    Unsigned = 0,
    Hex = 1,
    Scaled4095 = 2,
    Scaled9999 = 3,
    Float = 4,         // IEEE single, word 0 low
    FloatSwapped = 5,  // IEEE single, word 0 high
    Double = 6,        // IEEE double, word 0 least significant
    DoubleSwapped = 7, // IEEE double, word 0 most significant
    Signed = 8,
    UserUnsigned = 9,
    UserSigned = 10,
    Long = 11,        // signed 32-bit, word 0 high
    LongSwapped = 12, // signed 32-bit, word 0 low
};
constexpr bool isKnown(qint32 code)
{
    return code >= Unsigned && code <= LongSwapped;
}
// Registers that one value of the format occupies.
constexpr int registerCount(qint32 code)
{
    switch (code) {
    case Float:
    case FloatSwapped:
    case Long:
    case LongSwapped:
        return 2;
    case Double:
    case DoubleSwapped:
        return 4;
    default:
        return 1;
    }
}
} // namespace FormFormat

class CFormValue
{
public:
    qint32 displayFormat = FormFormat::Unsigned;
    qint32 decimalPlaces = 0;
    float lowRange = 0.0f;
    float highRange = 100.0f;
    qint32 rawLow = 0;
    qint32 rawHigh = 65535;

    // The value of the answer's words by the display format, with the scaling; single precision.
    float scaled(const CModbusMsg& answer) const;
    // The text a register item shows for the answer (without the "?" of a failed poll).
    QString text(const CModbusMsg& answer) const;

    // The range a written value must lie in. False for a format that cannot be written.
    bool writeLimits(double& low, double& high) const;
    // Makes `request` a write of x to the point: function, quantity and data words by the display
    // format. False for a format that cannot be written.
    bool fillWrite(CModbusMsg& request, double x) const;

    // The fraction of v between two marks: 0 below the low one, 1 above the high one.
    static float fraction(float v, float low, float high);
    // A number in "%3.2f", as scale labels print their limits.
    static QString label(float v);
};
