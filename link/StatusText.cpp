#include "link/StatusText.h"

#include "link/ModbusTypes.h"

namespace StatusText {

namespace {

// The meanings the Modbus application protocol gives its exception codes.
const char* meaningOf(int code)
{
    switch (code) {
    case 1:
        return "illegal function";
    case 2:
        return "illegal data address";
    case 3:
        return "illegal data value";
    case 4:
        return "slave device failure";
    case 5:
        return "acknowledge";
    case 6:
        return "slave device busy";
    case 7:
        return "negative acknowledge";
    case 8:
        return "memory parity error";
    case 10:
        return "gateway path unavailable";
    case 11:
        return "gateway target device failed to respond";
    default:
        return nullptr;
    }
}

// "(exception code 02: illegal data address)" for an exception answer.
QString exceptionDetail(qint32 completionCode)
{
    const int code = completionCode == Completion::ExceptionZero ? 0 : completionCode;
    // Two hex digits, as the protocol numbers its codes (0A, 0B).
    QString detail =
        QStringLiteral("exception code ") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    if (const char* meaning = meaningOf(code))
        detail += QStringLiteral(": ") + QLatin1String(meaning);
    return QStringLiteral("(") + detail + QStringLiteral(")");
}

} // namespace

QString exceptionMeaning(int code)
{
    const char* meaning = meaningOf(code);
    return meaning ? QLatin1String(meaning) : QString();
}

QString text(qint32 completionCode)
{
    const QString text = Completion::text(completionCode);
    // A slave's exception answer (also one whose code byte was 0) names its code.
    if (Completion::isException(completionCode) || completionCode == Completion::ExceptionZero)
        return text + QLatin1Char(' ') + exceptionDetail(completionCode);
    return text;
}

} // namespace StatusText
