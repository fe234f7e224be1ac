/*
 * Turns one point of a polled block into plain text by trimming what ValueFormat produces. The
 * label loses a trailing colon. The value loses one pair of enclosing angle brackets and the
 * spaces inside them. clipboard joins these per point, skipping indices outside 0 … quantity − 1
 * and values that come out empty.
 */
#include "display/DataText.h"

#include "link/ModbusMsg.h"
#include "link/ValueFormat.h"

namespace DataText {

QString label(const CModbusMsg& record, int i, int addressStyle)
{
    QString text = ValueFormat::addressLabel(record.functionCode, record.address, i, addressStyle).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString value(const CModbusMsg& record, int i, int displayFormat, int protocol)
{
    QString text = ValueFormat::valueText(record, i, displayFormat, protocol).trimmed();
    // Only a value both opened and closed by a bracket is unwrapped; the inner text is trimmed
    // again.
    if (text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

QString clipboard(const CModbusMsg& record, const std::vector<int>& points, int displayFormat, int protocol,
                  int addressStyle)
{
    QString text;
    for (const int i : points) {
        if (i < 0 || i >= record.quantity)
            continue;
        const QString v = value(record, i, displayFormat, protocol);
        if (v.isEmpty())
            continue;
        text += label(record, i, addressStyle) + QLatin1Char('\t') + v + QLatin1Char('\n');
    }
    return text;
}

} // namespace DataText
