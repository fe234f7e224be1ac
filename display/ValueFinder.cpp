#include "display/ValueFinder.h"

#include "display/ValueFormat.h"
#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"

#include <bit>
#include <cmath>

namespace {

// The formats in the order their matches are listed at one register; a signed format right after its
// unsigned twin (or the other way round) so that a value both read alike is listed once.
constexpr int kFormats[] = {
    DisplayFormat::UnsignedDecimal,  DisplayFormat::Integer,   DisplayFormat::LongMsrf,
    DisplayFormat::UnsignedLongMsrf, DisplayFormat::LongLsrf,  DisplayFormat::UnsignedLongLsrf,
    DisplayFormat::FloatMsrf,        DisplayFormat::FloatLsrf, DisplayFormat::DoubleMsrf,
    DisplayFormat::DoubleLsrf,
};

// The twin listed before `format` that reads the same bits, or -1.
int twinBefore(int format)
{
    switch (format) {
    case DisplayFormat::Integer:
        return DisplayFormat::UnsignedDecimal;
    case DisplayFormat::UnsignedLongMsrf:
        return DisplayFormat::LongMsrf;
    case DisplayFormat::UnsignedLongLsrf:
        return DisplayFormat::LongLsrf;
    default:
        return -1;
    }
}

// What the format reads at `index`.
double numberAt(const CModbusMsg& r, int index, int format)
{
    return DisplayFormat::number(format, DisplayFormat::join(format, &r.data[size_t(index)]));
}

bool matches(double found, double wanted, double tolerance, int format)
{
    if (!std::isfinite(found))
        return false;
    if (tolerance > 0)
        return std::fabs(found - wanted) <= tolerance;
    // A single float cannot hold most decimal fractions: 230.4 is found as the float nearest to it.
    if (format == DisplayFormat::FloatMsrf || format == DisplayFormat::FloatLsrf)
        return found == double(float(wanted));
    return found == wanted;
}

// The value text through the scan window's own formatting: a block that starts at `index`, where the
// window shows the value on its first line.
QString textAt(const CModbusMsg& r, int index, int format)
{
    CModbusMsg from;
    from.functionCode = r.functionCode;
    const int start = (r.address == 0 ? 65536 : int(r.address)) + index;
    from.address = static_cast<quint16>(start & 0xFFFF);
    from.quantity = static_cast<quint16>(DisplayFormat::registers(format));
    for (int k = 0; k < DisplayFormat::registers(format); ++k)
        from.data[size_t(k)] = r.data[size_t(index + k)];
    return ValueFormat::valueText(from, 0, format, Protocol::None).trimmed();
}

} // namespace

bool CValueFinder::parseNumber(const QString& text, double& value)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const quint64 n = t.mid(2).toULongLong(&ok, 16);
        v = double(n);
    } else {
        v = t.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QList<CValueFinder::Match> CValueFinder::find(const CModbusMsg& block, double value, double tolerance,
                                              bool hexAddresses)
{
    QList<Match> found;
    if (PointType::isBit(block.functionCode) || !std::isfinite(value) || !(tolerance >= 0))
        return found;
    const int count = std::min<int>(block.quantity, int(block.data.size()));
    for (int index = 0; index < count; ++index) {
        int matchedFormat = -1;
        for (int format : kFormats) {
            if (index + DisplayFormat::registers(format) > count)
                continue;
            const bool twinMatched = matchedFormat != -1 && twinBefore(format) == matchedFormat;
            matchedFormat = -1;
            if (!matches(numberAt(block, index, format), value, tolerance, format))
                continue;
            matchedFormat = format;
            if (twinMatched)
                continue;
            Match m;
            m.index = index;
            m.displayFormat = format;
            m.label = ValueFormat::addressLabel(block.functionCode, block.address, index, hexAddresses);
            m.valueText = textAt(block, index, format);
            found.append(m);
        }
    }
    return found;
}
