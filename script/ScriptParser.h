#pragma once

#include "script/ScriptEntry.h"

#include <QByteArray>

// Turns one joined script line into a script entry, and converts the fields' texts into numbers.
class CScriptParser
{
public:
    static constexpr int MaxFieldLength = 100;

    // Parses `line` into `entry`. Every field of the entry but `addressValue` is reset first; the first
    // error ends the parse and is kept in `entry.parseError`. Returns whether the entry is free of errors.
    static bool parseLine(const QByteArray& line, CScriptEntry& entry);

    // A decimal integer after optional blanks and sign; 0 when there is no number. Saturates at the
    // int32 range.
    static qint32 decimal(const QByteArray& field);
    // An address field: hexadecimal after a lower-case x, else decimal.
    static qint32 addressNumber(const QByteArray& field);
    // The 32-bit value of a data field: empty 0; with a period the bit pattern of the single-precision
    // number; with a lower-case x the hex digits after it; else a decimal integer in two's complement.
    static quint32 dataValue(const QString& field);
    // Fields written with a period are sent in register order whatever the function.
    static bool isFloatField(const QString& field) { return field.contains(QLatin1Char('.')); }
};
