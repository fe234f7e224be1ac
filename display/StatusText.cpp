/*
 * Passes completion codes to Completion's texts. withExceptionCode appends the code itself, padded
 * to two digits, and does so only for codes Completion reports as exceptions.
 */
#include "display/StatusText.h"

#include "link/ModbusTypes.h"

namespace StatusText {

QString text(qint32 completionCode)
{
    return Completion::text(completionCode);
}

QString withExceptionCode(qint32 completionCode)
{
    QString out = text(completionCode);
    if (Completion::isException(completionCode))
        out += QStringLiteral(" (exception code %1)").arg(completionCode, 2, 10, QLatin1Char('0'));
    return out;
}

} // namespace StatusText
