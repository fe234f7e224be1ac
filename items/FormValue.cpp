/*
 * Turns the words of a Modbus answer into a number or text for a form value, and turns a typed
 * value back into a write request, both by the value's displayFormat. scaled() decodes the format,
 * and text() formats the result with decimalPlaces, passing scaled formats through scaled().
 * writeLimits() gives the range a write may take, and fillWrite() builds the register words.
 * Reading and writing share the lowRange/highRange and rawLow/rawHigh pairs, so the two map the
 * same way.
 */
#include "items/FormValue.h"

#include "link/ModbusMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A number truncated toward zero, held within what the conversions below can take; not a number is 0.
qint64 truncated(double x)
{
    if (std::isnan(x))
        return 0;
    // Kept below the qint64 limit of about 9.22e18 so the cast is defined; larger values and
    // infinities saturate here.
    constexpr double limit = 9.0e18;
    if (x > limit)
        return qint64(limit);
    if (x < -limit)
        return -qint64(limit);
    return qint64(x);
}

float floatOf(quint32 bits)
{
    float f = 0.0f;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double doubleOf(quint64 bits)
{
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The printf format of a number with the given decimal places; anything outside 0 to 8 gets two.
const char* numberFormat(qint32 decimalPlaces)
{
    static const char* const formats[] = {"%5.0f", "%5.1f", "%5.2f", "%5.3f", "%5.4f",
                                          "%6.5f", "%7.6f", "%8.7f", "%9.8f"};
    // For example, 3 gives "%5.3f", so 2.5 prints as "2.500".
    if (decimalPlaces >= 0 && decimalPlaces <= 8)
        return formats[decimalPlaces];
    return "%5.2f";
}

QString number(double v, qint32 decimalPlaces)
{
    return QString::asprintf(numberFormat(decimalPlaces), v);
}

qint32 long32(const CModbusMsg& m, bool firstWordHigh)
{
    // Long passes true and uses LongMsrf, while LongSwapped uses LongLsrf.
    return qint32(DisplayFormat::join(firstWordHigh ? DisplayFormat::LongMsrf : DisplayFormat::LongLsrf,
                                      m.data.data()));
}

} // namespace

float CFormValue::scaled(const CModbusMsg& answer) const
{
    const quint16 w0 = answer.data[0];
    const float span = highRange - lowRange;
    switch (displayFormat) {
    case FormFormat::Scaled4095:
        // The top word maps to highRange. Below it, with a range of 0..100, a word of 0 gives
        // lowRange and 2047 gives about 49.99.
        if (w0 > 4094)
            return highRange;
        return float(w0) / 4095.0f * span + lowRange;
    case FormFormat::Scaled9999:
        if (w0 > 9998)
            return highRange;
        return float(w0) / 9999.0f * span + lowRange;
    case FormFormat::Float:
        return floatOf(quint32(DisplayFormat::join(DisplayFormat::FloatLsrf, answer.data.data())));
    case FormFormat::FloatSwapped:
        return floatOf(quint32(DisplayFormat::join(DisplayFormat::FloatMsrf, answer.data.data())));
    case FormFormat::Double:
        return float(doubleOf(DisplayFormat::join(DisplayFormat::DoubleLsrf, answer.data.data())));
    case FormFormat::DoubleSwapped:
        return float(doubleOf(DisplayFormat::join(DisplayFormat::DoubleMsrf, answer.data.data())));
    case FormFormat::Signed:
        return float(qint16(w0));
    case FormFormat::UserUnsigned:
    case FormFormat::UserSigned: {
        // UserSigned reads the word as 16-bit two's complement, so 0xFFFF is -1 rather than 65535.
        const qint64 a = displayFormat == FormFormat::UserSigned ? qint64(qint16(w0)) : qint64(w0);
        if (a >= rawHigh)
            return highRange;
        // Linear between the raw ends: with raw 0..1000 and range 0..50, a raw 400 gives 20.
        // Because a >= rawHigh is checked first, equal raw ends never reach the division, and
        // anything at or below rawLow gives lowRange.
        if (a > rawLow)
            return float(a - rawLow) / float(qint64(rawHigh) - rawLow) * span + lowRange;
        return lowRange;
    }
    case FormFormat::Long:
        return float(long32(answer, true));
    case FormFormat::LongSwapped:
        return float(long32(answer, false));
    default: // unsigned, hexadecimal and unknown codes
        return float(w0);
    }
}

QString CFormValue::text(const CModbusMsg& answer) const
{
    const quint16 w0 = answer.data[0];
    // An implied decimal point: the word divided by 10 raised to the decimal places.
    const auto implied = [this](float v) {
        // With no decimal places the value prints as a whole number; otherwise 1234 with 2 places
        // prints as "12.34".
        if (decimalPlaces == 0)
            return QString::asprintf("%5d", int(v));
        return number(double(v / std::pow(10.0f, float(decimalPlaces))), decimalPlaces);
    };
    switch (displayFormat) {
    case FormFormat::Hex:
        // The word in lower-case hexadecimal followed by H; for example, 255 gives "  ffH".
        return QString::asprintf("%4xH", unsigned(w0));
    case FormFormat::Signed:
        return implied(float(qint16(w0)));
    case FormFormat::Long:
    case FormFormat::LongSwapped: {
        const qint32 n = long32(answer, displayFormat == FormFormat::Long);
        if (decimalPlaces == 0)
            return QString::asprintf("%5d", int(n));
        // The division is done in double so a large long keeps its digits; 123456 with 3 places
        // prints as "123.456".
        return number(double(n) / std::pow(10.0, double(decimalPlaces)), decimalPlaces);
    }
    case FormFormat::Scaled4095:
    case FormFormat::Scaled9999:
    case FormFormat::Float:
    case FormFormat::FloatSwapped:
    case FormFormat::Double:
    case FormFormat::DoubleSwapped:
    case FormFormat::UserUnsigned:
    case FormFormat::UserSigned:
        return number(double(scaled(answer)), decimalPlaces);
    default: // unsigned and unknown codes
        return implied(float(w0));
    }
}

bool CFormValue::writeLimits(double& low, double& high) const
{
    switch (displayFormat) {
    case FormFormat::Scaled4095:
    case FormFormat::Scaled9999:
    case FormFormat::UserUnsigned:
    case FormFormat::UserSigned:
        low = lowRange;
        high = highRange;
        return true;
    case FormFormat::Signed:
        low = -32768.0;
        high = 32767.0;
        return true;
    case FormFormat::Float:
    case FormFormat::FloatSwapped:
    case FormFormat::Double:
    case FormFormat::DoubleSwapped:
    case FormFormat::Long:
    case FormFormat::LongSwapped:
        low = -2147483648.0;
        high = 2147483648.0;
        return true;
    default:
        low = 0.0;
        high = 65535.0;
        // Unsigned, hexadecimal and other codes up to LongSwapped get the word range. A code above
        // LongSwapped returns false, just as fillWrite() refuses it.
        return displayFormat <= FormFormat::LongSwapped;
    }
}

bool CFormValue::fillWrite(CModbusMsg& request, double x) const
{
    if (displayFormat > FormFormat::LongSwapped)
        return false;
    request.functionCode = FunctionCode::WriteSingleRegister;
    request.quantity = 1;
    const double low = lowRange;
    const double high = highRange;
    // A value between the scaled limits, as a fraction of the raw span.
    const auto between = [&](double rawSpan) { return (x - low) / (high - low) * rawSpan; };
    switch (displayFormat) {
    case FormFormat::Scaled4095:
    case FormFormat::Scaled9999: {
        const int top = displayFormat == FormFormat::Scaled4095 ? 4095 : 9999;
        // Clamped at both ends; inside them, truncation turns the 1023.75 above into 1023.
        request.data[0] = x > high ? quint16(top) : x < low ? 0 : quint16(truncated(between(top)));
        return true;
    }
    case FormFormat::Float:
    case FormFormat::FloatSwapped: {
        const float f = float(x);
        quint32 bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        // Multi-word formats replace the single-register default set above with a
        // multiple-register write.
        request.functionCode = FunctionCode::WriteMultipleRegisters;
        request.quantity = 2;
        DisplayFormat::split(displayFormat == FormFormat::FloatSwapped ? DisplayFormat::FloatMsrf
                                                                       : DisplayFormat::FloatLsrf,
                             bits, request.data.data());
        return true;
    }
    case FormFormat::Double:
    case FormFormat::DoubleSwapped: {
        quint64 bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        request.functionCode = FunctionCode::WriteMultipleRegisters;
        request.quantity = 4;
        DisplayFormat::split(displayFormat == FormFormat::DoubleSwapped ? DisplayFormat::DoubleMsrf
                                                                        : DisplayFormat::DoubleLsrf,
                             bits, request.data.data());
        return true;
    }
    case FormFormat::UserUnsigned:
    case FormFormat::UserSigned: {
        qint64 raw = 0;
        if (x >= high)
            raw = rawHigh;
        else if (x <= low)
            raw = rawLow;
        else
            raw = truncated(between(double(qint64(rawHigh) - rawLow)) + rawLow);
        // Keeps the low 16 bits, so a UserSigned raw -1 is sent as 0xFFFF.
        request.data[0] = quint16(raw);
        return true;
    }
    case FormFormat::Long:
    case FormFormat::LongSwapped: {
        const qint64 wide = truncated(x);
        // Clamped to the 32-bit range before the cast, so out-of-range input writes the nearest
        // end rather than wrapping.
        const quint32 n = quint32(qint32(std::clamp<qint64>(wide, std::numeric_limits<qint32>::min(),
                                                            std::numeric_limits<qint32>::max())));
        request.functionCode = FunctionCode::WriteMultipleRegisters;
        request.quantity = 2;
        // Long pairs with LongMsrf here as in long32(), so a written value reads back the same
        // way.
        DisplayFormat::split(displayFormat == FormFormat::Long ? DisplayFormat::LongMsrf
                                                               : DisplayFormat::LongLsrf,
                             n, request.data.data());
        return true;
    }
    default: // unsigned, hexadecimal, signed: the low 16 bits of the whole number
        // For example, -1 gives 0xFFFF and 70000 gives 4464.
        request.data[0] = quint16(truncated(x));
        return true;
    }
}

float CFormValue::fraction(float v, float low, float high)
{
    // Values outside the marks are clamped to the empty or full end before any division.
    if (v < low)
        return 0.0f;
    if (v > high)
        return 1.0f;
    const float f = (v - low) / (high - low);
    // Equal marks leave the fraction of a value on them undefined: the empty end.
    return std::isnan(f) ? 0.0f : f;
}

QString CFormValue::label(float v)
{
    // Two decimals and at least three characters, so 5 gives "5.00".
    return QString::asprintf("%3.2f", double(v));
}
