#include "display/FindValueDlg.h"

#include "display/StatusText.h"
#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"

QString CFindValueDlg::formatTitle(int format)
{
    switch (format) {
    case DisplayFormat::Binary:
        return QStringLiteral("Binary");
    case DisplayFormat::Hex:
        return QStringLiteral("Hex");
    case DisplayFormat::UnsignedDecimal:
        return QStringLiteral("Unsigned Decimal");
    case DisplayFormat::Integer:
        return QStringLiteral("Integer");
    case DisplayFormat::LongMsrf:
        return QStringLiteral("Long Integer (MSRF)");
    case DisplayFormat::LongLsrf:
        return QStringLiteral("Long Integer (LSRF)");
    case DisplayFormat::UnsignedLongMsrf:
        return QStringLiteral("Unsigned Long Integer (MSRF)");
    case DisplayFormat::UnsignedLongLsrf:
        return QStringLiteral("Unsigned Long Integer (LSRF)");
    case DisplayFormat::FloatMsrf:
        return QStringLiteral("Floating Point (MSRF)");
    case DisplayFormat::FloatLsrf:
        return QStringLiteral("Floating Point (LSRF)");
    case DisplayFormat::DoubleMsrf:
        return QStringLiteral("Double Float (MSRF)");
    case DisplayFormat::DoubleLsrf:
        return QStringLiteral("Double Float (LSRF)");
    default:
        return QString::number(format);
    }
}

bool CFindValueDlg::search(const CModbusMsg& lastPoll, bool hexAddresses, QString& message)
{
    double value = 0;
    double tolerance = 0;
    if (!CValueFinder::parseNumber(valueText, value)) {
        message = QStringLiteral("Enter the value to find as a number.");
        return false;
    }
    const QString tol = toleranceText.trimmed();
    if (!tol.isEmpty() && (!CValueFinder::parseNumber(tol, tolerance) || tolerance < 0)) {
        message = QStringLiteral("Enter the tolerance as a number of 0 or more.");
        return false;
    }
    if (PointType::isBit(lastPoll.functionCode)) {
        message = QStringLiteral("Find Value searches registers; this window polls bits.");
        return false;
    }
    if (lastPoll.completionCode != Completion::Success) {
        message = QStringLiteral("There is no good poll to search: %1")
                      .arg(StatusText::text(lastPoll.completionCode).trimmed());
        return false;
    }
    m_matches = CValueFinder::find(lastPoll, value, tolerance, hexAddresses);
    m_searched = true;
    return true;
}

QStringList CFindValueDlg::lines() const
{
    QStringList out;
    for (const CValueFinder::Match& m : m_matches) {
        QString line = QStringLiteral("%1  %2  %3").arg(m.label, formatTitle(m.displayFormat), m.valueText);
        // The window pairs registers from the block's start: a value that starts between two of its
        // pairs shows once the block starts there.
        const int span = DisplayFormat::isFourRegister(m.displayFormat)  ? 4
                         : DisplayFormat::isTwoRegister(m.displayFormat) ? 2
                                                                         : 1;
        if (m.index % span != 0)
            line += QStringLiteral("  (starts between the window's pairs)");
        out << line;
    }
    return out;
}

QString CFindValueDlg::summary() const
{
    if (!m_searched)
        return QString();
    if (m_matches.isEmpty())
        return QStringLiteral("The value is nowhere in the last poll.");
    return m_matches.size() == 1 ? QStringLiteral("Found in 1 place.")
                                 : QStringLiteral("Found in %1 places.").arg(m_matches.size());
}
