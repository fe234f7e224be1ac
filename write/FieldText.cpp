/*
 * Parses dialog field text into numbers, either a trimmed decimal qint64 or hex digits folded into
 * a bit width, and builds the range message shown on refusal.
 */
#include "write/FieldText.h"

namespace FieldText {

QString rangeMessage(qint64 low, qint64 high)
{
    return QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
}

std::optional<qint64> integer(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<quint64> hexDigits(const QString& text, int bits, bool* overflow)
{
    // Mask of the low `bits` bits; a width of 64 is handled apart because shifting 1 left by 64 is
    // undefined.
    const quint64 mask = bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    quint64 v = 0;
    bool over = false;
    for (const QChar c : text) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // Overflow is noted before truncating, so the kept value is the last digits: "12345" at 16
        // bits yields 0x2345 with overflow set. An invalid character returns before *overflow is
        // written.
        if (bits < 64 && ((v << 4) | quint64(digit)) > mask)
            over = true;
        v = ((v << 4) | quint64(digit)) & mask;
    }
    if (overflow)
        *overflow = over;
    return v;
}

} // namespace FieldText
