#include "display/FindValueDlg.h"

#include "display/StatusText.h"
#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"

bool CFindValueDlg::search(const CModbusMsg& lastPoll, int addressStyle, QString& message)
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
    m_matches = CValueFinder::find(lastPoll, value, tolerance, addressStyle);
    m_searched = true;
    return true;
}

QStringList CFindValueDlg::lines() const
{
    QStringList out;
    for (const CValueFinder::Match& m : m_matches) {
        QString line = QStringLiteral("%1  %2  %3").arg(m.label, DisplayFormat::title(m.displayFormat), m.valueText);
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
