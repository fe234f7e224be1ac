/*
 * Builds each point's label, value and line from a message record, the window's display format,
 * protocol and address style, and a point map. The record and the map are held by reference, so
 * both must outlive the object. The name width is worked out once, in the constructor, over the
 * block's addresses. A point's format comes from its map entry or from the window. covered hides
 * the points inside an earlier point's value. value and valueText apply the scale unless raw
 * values were asked for.
 */
#include "scan/PointText.h"

#include "link/DisplayFormats.h"
#include "link/ModbusMsg.h"
#include "link/ValueFormat.h"
#include "scan/PointMap.h"
#include "scan/Quorvel64Doc.h"

CPointText::CPointText(const CModbusMsg& record, int displayFormat, int protocol, int addressStyle,
                       const CPointMap& map, bool raw)
    : m_record(record), m_format(displayFormat), m_protocol(protocol), m_style(addressStyle), m_map(map),
      m_raw(raw)
{
    // The width is found only with a map and at least one point; address(quantity - 1) is the
    // block's last point.
    if (!m_map.isEmpty() && record.quantity > 0)
        m_nameWidth = m_map.nameWidth(address(0), address(record.quantity - 1));
}

CPointText::CPointText(const CQuorvel64Doc& doc)
    : CPointText(doc.definition(), doc.display().displayFormat, doc.connectionProtocol(),
                 ValueFormat::addressStyle(doc.display().hexAddresses, doc.display().protocolAddresses),
                 doc.pointMap(), doc.showsRawValues())
{}

qint64 CPointText::address(int i) const
{
    return startAddress(m_record.address) + i;
}

const CPointInfo* CPointText::info(int i) const
{
    // An empty map answers null without a lookup, so an unmapped window reads as before.
    return m_map.isEmpty() ? nullptr : m_map.find(address(i));
}

int CPointText::format(int i) const
{
    const CPointInfo* p = info(i);
    return p && p->format != CPointInfo::WindowFormat ? p->format : m_format;
}

bool CPointText::anchored(int i) const
{
    const CPointInfo* p = info(i);
    return p && p->format != CPointInfo::WindowFormat;
}

bool CPointText::covered(int i) const
{
    if (m_map.isEmpty() || info(i))
        return false;
    // The check looks back up to three points. An earlier point with a format of its own covers
    // point i when its format spans more registers than the distance between them. A two-register
    // point at 5 covers 6 but not 7. This never applies to bit types or on long-register
    // protocols.
    for (int back = 1; back <= 3 && i - back >= 0; ++back) {
        const CPointInfo* p = info(i - back);
        if (p && p->format != CPointInfo::WindowFormat && DisplayFormat::registers(p->format) > back &&
            !PointType::isBit(m_record.functionCode) && !Protocol::hasLongRegisters(m_protocol))
            return true;
    }
    return false;
}

QString CPointText::label(int i) const
{
    // The address label is trimmed first, then one trailing colon is dropped.
    QString text = ValueFormat::addressLabel(m_record.functionCode, m_record.address, i, m_style).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString CPointText::name(int i) const
{
    const CPointInfo* p = info(i);
    return p ? p->name : QString();
}

QString CPointText::unit(int i) const
{
    const CPointInfo* p = info(i);
    return p ? p->unit : QString();
}

std::optional<double> CPointText::rawValue(int i) const
{
    if (covered(i))
        return std::nullopt;
    return ValueFormat::value(m_record, i, format(i), m_protocol, anchored(i));
}

std::optional<double> CPointText::value(int i) const
{
    const std::optional<double> v = rawValue(i);
    const CPointInfo* p = info(i);
    // The raw number is returned unchanged when there is no value, no entry, raw mode or no scale.
    if (!v || !p || m_raw || !p->isScaled())
        return v;
    return p->scaled(*v);
}

bool CPointText::isSinglePrecision(int i) const
{
    return !covered(i) && ValueFormat::isSinglePrecision(m_record, i, format(i), m_protocol, anchored(i));
}

QString CPointText::valueText(int i) const
{
    if (covered(i))
        return QString();
    const CPointInfo* p = info(i);
    // A scaled point's text comes from scaledText. Any other point takes the format's text with
    // one pair of angle brackets removed: "<00012>" becomes "00012".
    if (p && !m_raw && p->isScaled()) {
        const std::optional<double> v = rawValue(i);
        return v ? p->scaledText(*v) : QString();
    }
    QString text = ValueFormat::valueText(m_record, i, format(i), m_protocol, anchored(i)).trimmed();
    if (text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

QString CPointText::line(int i) const
{
    const CPointInfo* p = info(i);
    // A point without an entry keeps the window-format line. A covered point shows its label
    // alone.
    if (!p) {
        QString text = ValueFormat::addressLabel(m_record.functionCode, m_record.address, i, m_style);
        if (!covered(i))
            text += ValueFormat::valueText(m_record, i, m_format, m_protocol);
        return text;
    }
    QString text = label(i) + QLatin1Char(' ') + p->name.leftJustified(m_nameWidth);
    const QString v = valueText(i);
    // When there is no value, trimming drops the name's padding.
    if (v.isEmpty())
        return text.trimmed();
    text += QStringLiteral("  ") + v;
    // In raw mode a scaled point shows the register value, and its unit is left off.
    if (!p->unit.isEmpty() && !(m_raw && p->isScaled()))
        text += QLatin1Char(' ') + p->unit;
    return text;
}

QString CPointText::title(int i) const
{
    const QString n = name(i);
    // With a name the title is "name (label)"; without one it is the label alone.
    return n.isEmpty() ? label(i) : QStringLiteral("%1 (%2)").arg(n, label(i));
}
