/*
 * Checks the typed value and tolerance, runs CValueFinder over a scan window's last poll, and,
 * when a point map is given, names the raw matches and adds matches for scaled points compared in
 * their scaled units. search fills m_matches and sets m_searched, while lines and summary only
 * read them. So both show the last successful search, and summary is empty before any search. A
 * search that fails returns before touching m_matches, so earlier results stay listed.
 */
#include "display/FindValueDlg.h"

#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/PointMap.h"
#include "scan/PointText.h"

#include <algorithm>
#include <cmath>

// The field checks come before the poll checks, so a bad value is reported even when the poll
// could not be searched.
bool CFindValueDlg::search(const CModbusMsg& lastPoll, int addressStyle, QString& message,
                           const CPointMap* map, int displayFormat)
{
    double value = 0;
    double tolerance = 0;
    if (!CValueFinder::parseNumber(valueText, value)) {
        message = QStringLiteral("Enter the value to find as a number.");
        return false;
    }
    const QString tol = toleranceText.trimmed();
    // An empty tolerance stays 0, which is an exact match; a negative or unparsable one is
    // refused.
    if (!tol.isEmpty() && (!CValueFinder::parseNumber(tol, tolerance) || tolerance < 0)) {
        message = QStringLiteral("Enter the tolerance as a number of 0 or more.");
        return false;
    }
    // Bit polls are refused before the completion code is looked at, so a failed coil poll gets
    // this message.
    if (PointType::isBit(lastPoll.functionCode)) {
        message = QStringLiteral("Find Value searches registers; this window polls bits.");
        return false;
    }
    if (lastPoll.completionCode != Completion::Success) {
        message = QStringLiteral("There is no good poll to search: %1")
                      .arg(StatusText::text(lastPoll.completionCode).trimmed());
        return false;
    }
    // The raw search replaces any earlier matches, and scaled matches are appended after it.
    m_matches = CValueFinder::find(lastPoll, value, tolerance, addressStyle);
    if (map && !map->isEmpty()) {
        const CPointText texts(lastPoll, displayFormat, Protocol::None, addressStyle, *map);
        for (CValueFinder::Match& m : m_matches)
            m.name = texts.name(m.index);
        // A scaled point is where the device's own display shows its value.
        for (const auto& [address, info] : map->entries()) {
            // Map keys are absolute addresses, so subtracting the block's first address gives the
            // poll index. Entries outside 0 to quantity − 1 are skipped.
            const qint64 index = address - startAddress(lastPoll.address);
            if (!info.isScaled() || index < 0 || index >= lastPoll.quantity)
                continue;
            const std::optional<double> v = texts.value(int(index));
            // A factor like 0.1 leaves float noise (2305 × 0.1 is 230.50000000000003): "exactly" means
            // up to that.
            const double slack = std::max(tolerance, 1e-9 * std::max(1.0, std::abs(value)));
            // Written as a negated <=, the test also skips a NaN scaled value.
            if (!v || !(std::abs(*v - value) <= slack))
                continue;
            CValueFinder::Match m;
            m.index = int(index);
            m.displayFormat = texts.format(int(index));
            m.label =
                ValueFormat::addressLabel(lastPoll.functionCode, lastPoll.address, int(index), addressStyle);
            m.valueText = texts.valueText(int(index)) +
                          (info.unit.isEmpty() ? QString() : QLatin1Char(' ') + info.unit);
            m.name = info.name;
            m.scaled = true;
            m_matches.append(m);
        }
        // Because raw matches were appended first, the stable sort keeps a raw match ahead of a
        // scaled match at the same index.
        std::stable_sort(
            m_matches.begin(), m_matches.end(),
            [](const CValueFinder::Match& a, const CValueFinder::Match& b) { return a.index < b.index; });
    }
    m_searched = true;
    return true;
}

QStringList CFindValueDlg::lines() const
{
    QStringList out;
    for (const CValueFinder::Match& m : m_matches) {
        const QString where = m.name.isEmpty() ? m.label : QStringLiteral("%1 %2").arg(m.label, m.name);
        QString line =
            m.scaled
                ? QStringLiteral("%1  scaled  %2").arg(where, m.valueText)
                : QStringLiteral("%1  %2  %3").arg(where, DisplayFormat::title(m.displayFormat), m.valueText);
        // The window pairs registers from the block's start: a value that starts between two of its
        // pairs shows once the block starts there.
        const int span = DisplayFormat::isFourRegister(m.displayFormat)  ? 4
                         : DisplayFormat::isTwoRegister(m.displayFormat) ? 2
                                                                         : 1;
        // A two-register format at index 3 gives 3 % 2 = 1, so the note is added; at index 4 it is
        // not. Scaled matches never get the note.
        if (!m.scaled && m.index % span != 0)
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
