/*
 * Maps display format codes to names, titles and help text, and converts between a format's
 * register words, its raw bits and its numeric value. split spreads the bits over 1, 2 or 4 words
 * in the format's word order, then swaps bytes where the format asks; join undoes the swap first
 * and then assembles the words. number reads the joined bits as the format's float, signed or
 * unsigned value. RegisterWords holds the word-order arithmetic that both directions use.
 */
#include "link/DisplayFormats.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <bit>

namespace DisplayFormat {

int fromName(const QString& text)
{
    bool ok = false;
    const int code = text.toInt(&ok, 10);
    // Numeric text is always treated as a code and never looked up as a name, so digits that are
    // not a valid code give -1.
    if (ok)
        return isValid(code) ? code : -1;
    for (const Info& f : kFormats) {
        // A name matches either the format's name or its older alias, ignoring case.
        if (text.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0 ||
            (f.alias && text.compare(QLatin1String(f.alias), Qt::CaseInsensitive) == 0))
            return f.code;
    }
    return -1;
}

QString name(int code)
{
    // A code that is not valid comes back as its digits, so the text stays readable.
    return isValid(code) ? QLatin1String(info(code).name) : QString::number(code);
}

QString title(int code)
{
    return isValid(code) ? QLatin1String(info(code).title) : QString::number(code);
}

QString orderName(int code)
{
    static const char* const names[] = {"abcd", "cdab", "badc", "dcba"};
    return QLatin1String(names[int(info(code).order)]);
}

QString helpList()
{
    // The 16-bit formats first, then each longer type in its orders, in the order of the Display menu;
    // the older names after the list.
    QList<int> order;
    for (const Info& f : kFormats) {
        if (f.registers == 1)
            order.append(f.code);
    }
    // The types as the menu has them: long, unsigned long, float, double, then the 64-bit integers.
    const std::pair<Value, int> types[] = {{Value::Signed, 2}, {Value::Unsigned, 2}, {Value::Float, 2},
                                           {Value::Float, 4},  {Value::Signed, 4},   {Value::Unsigned, 4}};
    for (const auto& [value, registers] : types) {
        for (const Order o : {Order::Abcd, Order::Cdab, Order::Badc, Order::Dcba}) {
            for (const Info& f : kFormats) {
                if (f.value == value && f.registers == registers && f.order == o)
                    order.append(f.code);
            }
        }
    }
    QStringList items;
    for (const int c : order)
        items.append(QStringLiteral("%1 %2").arg(c).arg(QLatin1String(info(c).name)));
    QStringList aliases;
    for (const Info& f : kFormats) {
        if (f.alias)
            aliases.append(QStringLiteral("%1 = %2").arg(QLatin1String(f.alias), QLatin1String(f.name)));
    }
    QString text;
    int column = 0;
    bool first = true;
    const auto add = [&](const QString& item) {
        // Wraps before an item that would carry the line past 70 columns, counting the ", " it
        // needs; the comma stays at the end of the previous line.
        if (!first && column + item.size() + 2 > 70) {
            text += QStringLiteral(",\n");
            column = 0;
        } else if (!first) {
            text += QStringLiteral(", ");
            column += 2;
        }
        text += item;
        column += int(item.size());
        first = false;
    };
    for (const QString& item : items)
        add(item);
    text += QStringLiteral(";\nolder names: ");
    // 13 is the length of "older names: ", so the alias list wraps at the same 70 columns.
    column = 13;
    // Reset so that the first alias gets no separator.
    first = true;
    for (const QString& item : aliases)
        add(item);
    return text;
}

namespace {
quint16 swapped(quint16 w)
{
    return quint16((w << 8) | (w >> 8));
}
} // namespace

quint64 join(int code, const quint16* words)
{
    const Info& f = info(code);
    // A 16-bit format is one word and is returned without a byte swap, to match split.
    if (f.registers == 1)
        return words[0];
    // Works on a copy so the byte swap leaves the caller's words unchanged; unused slots stay
    // zero.
    std::array<quint16, 4> w{};
    for (int k = 0; k < f.registers; ++k)
        w[std::size_t(k)] = swapsBytes(code) ? swapped(words[k]) : words[k];
    const bool lowFirst = isLeastSignificantFirst(code);
    // For example, the words 0x1234, 0x5678 give 0x12345678 high word first and 0x56781234 low
    // word first.
    return f.registers == 4 ? RegisterWords::join64(w.data(), lowFirst)
                            : RegisterWords::join32(w.data(), lowFirst);
}

double number(int code, quint64 bits)
{
    const Info& f = info(code);
    switch (f.value) {
    case Value::Float:
        // A two-register float takes the low 32 bits as a float's bit pattern, then widens it to
        // double.
        return f.registers == 4 ? std::bit_cast<double>(bits) : double(std::bit_cast<float>(quint32(bits)));
    case Value::Signed:
        // The bits are narrowed to the register width before sign extension, e.g. 0xFFFF from one
        // register gives -1.
        return f.registers == 4   ? double(qint64(bits))
               : f.registers == 2 ? double(qint32(quint32(bits)))
                                  : double(qint16(quint16(bits)));
    case Value::Unsigned:
    case Value::Bits:
        break;
    }
    // Bits takes the unsigned path: the value is the bits read as an unsigned number.
    return f.registers == 4 ? double(bits) : f.registers == 2 ? double(quint32(bits)) : double(quint16(bits));
}

void split(int code, quint64 bits, quint16* words)
{
    const Info& f = info(code);
    const bool lowFirst = isLeastSignificantFirst(code);
    // Word order is applied first and the byte swap after it, the reverse of join, which swaps
    // before it assembles.
    if (f.registers == 4) {
        const auto w = RegisterWords::split64(bits, lowFirst);
        std::copy(w.begin(), w.end(), words);
    } else if (f.registers == 2) {
        const auto w = RegisterWords::split32(quint32(bits), lowFirst);
        std::copy(w.begin(), w.end(), words);
    } else {
        // One register takes the low 16 bits with no byte swap, to match join.
        words[0] = quint16(bits);
        return;
    }
    if (swapsBytes(code)) {
        for (int k = 0; k < f.registers; ++k)
            words[k] = swapped(words[k]);
    }
}

} // namespace DisplayFormat

namespace RegisterWords {

std::array<quint16, 2> split32(quint32 value, bool leastSignificantFirst)
{
    const auto low = static_cast<quint16>(value & 0xFFFF);
    const auto high = static_cast<quint16>(value >> 16);
    // For example, 0x12345678 gives {0x5678, 0x1234} low word first and {0x1234, 0x5678} high word
    // first.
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
        // Low word first puts bits 0-15 in words[0]; high word first puts them in words[3].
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
