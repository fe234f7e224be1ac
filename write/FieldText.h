#pragma once

#include <QString>

#include <optional>

// Reading the numbers of dialog fields the way the write dialogs check them, with the toolkit's texts.
namespace FieldText {

QString rangeMessage(qint64 low, qint64 high); // "Enter an integer between %1 and %2."
inline QString integerMessage()
{
    return QStringLiteral("Enter an integer.");
}
inline QString positiveMessage()
{
    return QStringLiteral("Enter a positive integer.");
}
inline QString numberMessage()
{
    return QStringLiteral("Enter a number.");
}

// A decimal integer (surrounding blanks allowed); none for any other text or one beyond 64 bits.
std::optional<qint64> integer(const QString& text);
// Hexadecimal digits accumulated into `bits` bits (value × 16 + digit, so only the last digits count);
// none when a character is not a hex digit. An empty text is 0. `overflow` is set when the value does
// not fit.
std::optional<quint64> hexDigits(const QString& text, int bits, bool* overflow = nullptr);

} // namespace FieldText
