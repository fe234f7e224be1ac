#include "link/DisplayFormats.h"

#include <algorithm>
#include <bit>

namespace DisplayFormat {

int fromName(const QString& text)
{
    bool ok = false;
    const int code = text.toInt(&ok, 10);
    if (ok)
        return isValid(code) ? code : -1;
    for (const Info& f : kFormats) {
        if (text.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.code;
    }
    return -1;
}

QString name(int code)
{
    return isValid(code) ? QLatin1String(info(code).name) : QString::number(code);
}

QString title(int code)
{
    return isValid(code) ? QLatin1String(info(code).title) : QString::number(code);
}

QString helpList()
{
    // In the order of the Display menu: 16-bit formats, then the longer ones, most significant first.
    static const Code order[] = {Binary,           Hex,        UnsignedDecimal, Integer,   LongMsrf,
                                 LongLsrf,         UnsignedLongMsrf, UnsignedLongLsrf, FloatMsrf, FloatLsrf,
                                 DoubleMsrf,       DoubleLsrf};
    QString text;
    int column = 0;
    for (const Code c : order) {
        const QString item = QStringLiteral("%1 %2").arg(int(c)).arg(QLatin1String(info(c).name));
        if (column > 0 && column + item.size() + 2 > 70) {
            text += QStringLiteral(",\n");
            column = 0;
        } else if (column > 0) {
            text += QStringLiteral(", ");
            column += 2;
        }
        text += item;
        column += int(item.size());
    }
    return text;
}

quint64 join(int code, const quint16* words)
{
    const Info& f = info(code);
    if (f.registers == 4)
        return RegisterWords::join64(words, f.lowFirst);
    if (f.registers == 2)
        return RegisterWords::join32(words, f.lowFirst);
    return words[0];
}

double number(int code, quint64 bits)
{
    const Info& f = info(code);
    switch (f.value) {
    case Value::Float:
        return f.registers == 4 ? std::bit_cast<double>(bits) : double(std::bit_cast<float>(quint32(bits)));
    case Value::Signed:
        return f.registers == 4 ? double(qint64(bits)) : f.registers == 2 ? double(qint32(quint32(bits)))
                                                                         : double(qint16(quint16(bits)));
    case Value::Unsigned:
    case Value::Bits:
        break;
    }
    return f.registers == 4 ? double(bits) : f.registers == 2 ? double(quint32(bits)) : double(quint16(bits));
}

void split(int code, quint64 bits, quint16* words)
{
    const Info& f = info(code);
    if (f.registers == 4) {
        const auto w = RegisterWords::split64(bits, f.lowFirst);
        std::copy(w.begin(), w.end(), words);
    } else if (f.registers == 2) {
        const auto w = RegisterWords::split32(quint32(bits), f.lowFirst);
        std::copy(w.begin(), w.end(), words);
    } else {
        words[0] = quint16(bits);
    }
}

} // namespace DisplayFormat

namespace RegisterWords {

std::array<quint16, 2> split32(quint32 value, bool leastSignificantFirst)
{
    const auto low = static_cast<quint16>(value & 0xFFFF);
    const auto high = static_cast<quint16>(value >> 16);
    return leastSignificantFirst ? std::array<quint16, 2>{low, high} : std::array<quint16, 2>{high, low};
}

quint32 join32(const quint16* words, bool leastSignificantFirst)
{
    const quint32 first = words[0];
    const quint32 second = words[1];
    return leastSignificantFirst ? (second << 16) | first : (first << 16) | second;
}

std::array<quint16, 4> split64(quint64 value, bool leastSignificantFirst)
{
    std::array<quint16, 4> words{};
    for (int k = 0; k < 4; ++k) {
        const auto part = static_cast<quint16>((value >> (16 * k)) & 0xFFFF); // bits 16k to 16k+15
        words[leastSignificantFirst ? k : 3 - k] = part;
    }
    return words;
}

quint64 join64(const quint16* words, bool leastSignificantFirst)
{
    quint64 value = 0;
    for (int k = 0; k < 4; ++k)
        value |= quint64(words[leastSignificantFirst ? k : 3 - k]) << (16 * k);
    return value;
}

} // namespace RegisterWords
