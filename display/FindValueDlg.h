#pragma once

#include "display/ValueFinder.h"
#include "link/DisplayFormats.h"

#include <QList>
#include <QString>

class CModbusMsg;
class CPointMap;

// The Find Value dialog without its window: the value and tolerance as typed, the search over a scan
// window's last poll, and the lines of the result list.
class CFindValueDlg
{
public:
    // Checks the fields and searches the last poll; false with the message to show (the fields are
    // wrong, or there is no good poll to search). An empty result is no failure.
    // With a map, matches carry their point's name, and points with a scale are also searched for
    // their scaled value in their own format ("230.5" finds the register holding 2305 × 0.1).
    // `displayFormat` is the window's, for the points that follow it.
    bool search(const CModbusMsg& lastPoll, int addressStyle, QString& message,
                const CPointMap* map = nullptr, int displayFormat = DisplayFormat::UnsignedDecimal);

    // One line per match: "40001:  Floating Point (MSRF)  230.5000".
    QStringList lines() const;
    const QList<CValueFinder::Match>& matches() const { return m_matches; }
    // The text under the list: how many places, or that there are none.
    QString summary() const;

    QString valueText;
    QString toleranceText = QStringLiteral("0");

private:
    QList<CValueFinder::Match> m_matches;
    bool m_searched = false;
};
