/*
 * Builds JSON Lines objects and CSV rows as UTF-8 bytes. CJsonLine appends each key and value to
 * m_text as soon as it is added, so keys keep their order and a repeated key is written twice.
 * line() closes the object without emptying it. string(), number(), array() and stringArray()
 * write values for addRaw() or for array items, and the MachineText functions write timestamps,
 * CSV fields and rows.
 */
#include "link/MachineText.h"

#include <charconv>
#include <cmath>

void CJsonLine::key(const char* name)
{
    // The first key opens the object with '{' and every later key is preceded by a comma; key
    // names are escaped the same way string values are.
    m_text += m_text.isEmpty() ? "{" : ",";
    m_text += string(QString::fromUtf8(name));
    m_text += ':';
}

CJsonLine& CJsonLine::add(const char* name, const QString& text)
{
    key(name);
    m_text += string(text);
    return *this;
}

CJsonLine& CJsonLine::add(const char* name, qint64 number)
{
    key(name);
    m_text += QByteArray::number(number);
    return *this;
}

CJsonLine& CJsonLine::add(const char* name, bool flag)
{
    key(name);
    m_text += flag ? "true" : "false";
    return *this;
}

CJsonLine& CJsonLine::addNull(const char* name)
{
    key(name);
    m_text += "null";
    return *this;
}

CJsonLine& CJsonLine::addRaw(const char* name, const QByteArray& json)
{
    key(name);
    m_text += json;
    return *this;
}

QByteArray CJsonLine::line() const
{
    // An object with no keys comes out as "{}\n".
    return (m_text.isEmpty() ? QByteArray("{") : m_text) + "}\n";
}

QByteArray CJsonLine::string(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += QByteArray("\\u00") +
                       QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray CJsonLine::number(double value, bool singlePrecision)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    // Whole numbers within the range a double holds exactly print as integers.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QByteArray::number(static_cast<qint64>(value));
    char buffer[64];
    const std::to_chars_result r =
        singlePrecision ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                        : std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(r.ptr - buffer));
}

QByteArray CJsonLine::array(const QList<QByteArray>& items)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    out += ']';
    return out;
}

QByteArray CJsonLine::stringArray(const QStringList& texts)
{
    QList<QByteArray> items;
    items.reserve(texts.size());
    for (const QString& t : texts)
        items.append(string(t));
    return array(items);
}

namespace MachineText {

QByteArray timestamp(const QDateTime& when)
{
    // The time is converted to UTC first, so Qt writes it with a trailing Z.
    return when.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

QByteArray csvField(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // A field is quoted only when it needs to be; a"b becomes "a""b" with the inner quote doubled.
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QByteArray csvRow(const QList<QByteArray>& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += fields[i];
    }
    out += '\n';
    return out;
}

} // namespace MachineText
