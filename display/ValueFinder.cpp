#include "display/ValueFinder.h"

#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "link/ValueFormat.h"

#include <bit>
#include <cmath>

namespace {

// The formats in the order their matches are listed at one register: the shorter ones first; of one
// length the integers in each order, a signed format right beside its unsigned twin so that a value
// both read alike is listed once, then the floats in each order.
const QList<int>& searchOrder()
{
    static const QList<int> order = [] {
        using DisplayFormat::Value;
        QList<int> list;
        constexpr DisplayFormat::Order orders[] = {DisplayFormat::Order::Abcd, DisplayFormat::Order::Cdab,
                                                   DisplayFormat::Order::Badc, DisplayFormat::Order::Dcba};
        for (const int registers : {1, 2, 4}) {
            for (const bool floats : {false, true}) {
                for (const DisplayFormat::Order o : orders) {
                    for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
                        const bool isFloat = f.value == Value::Float;
                        if (f.registers == registers && f.order == o && f.value != Value::Bits &&
                            isFloat == floats)
                            list.append(f.code);
                    }
                }
            }
        }
        return list;
    }();
    return order;
}

// `format` and the one listed just before it read the same bits as the two integers of one width.
bool isTwinOf(int format, int before)
{
    using DisplayFormat::Value;
    const DisplayFormat::Info& f = DisplayFormat::info(format);
    const DisplayFormat::Info& b = DisplayFormat::info(before);
    const auto integer = [](const DisplayFormat::Info& i) {
        return i.value == Value::Signed || i.value == Value::Unsigned;
    };
    return format != before && f.registers == b.registers && f.order == b.order && integer(f) && integer(b);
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
    if (DisplayFormat::isFloat(format) && DisplayFormat::registers(format) == 2)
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
                                              int addressStyle)
{
    QList<Match> found;
    if (PointType::isBit(block.functionCode) || !std::isfinite(value) || !(tolerance >= 0))
        return found;
    const int count = std::min<int>(block.quantity, int(block.data.size()));
    for (int index = 0; index < count; ++index) {
        int matchedFormat = -1;
        for (int format : searchOrder()) {
            if (index + DisplayFormat::registers(format) > count)
                continue;
            const bool twinMatched = matchedFormat != -1 && isTwinOf(format, matchedFormat);
            matchedFormat = -1;
            if (!matches(numberAt(block, index, format), value, tolerance, format))
                continue;
            matchedFormat = format;
            if (twinMatched)
                continue;
            Match m;
            m.index = index;
            m.displayFormat = format;
            m.label = ValueFormat::addressLabel(block.functionCode, block.address, index, addressStyle);
            m.valueText = textAt(block, index, format);
            found.append(m);
        }
    }
    return found;
}
