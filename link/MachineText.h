#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Output that programs read: JSON Lines objects whose keys keep the order they are added in, and CSV
// rows quoted as RFC 4180 asks. The headless commands write every machine-readable line through these.
class CJsonLine
{
public:
    CJsonLine& add(const char* key, const QString& text);
    CJsonLine& add(const char* key, const char* text) { return add(key, QString::fromUtf8(text)); }
    CJsonLine& add(const char* key, qint64 number);
    CJsonLine& add(const char* key, int number) { return add(key, qint64(number)); }
    CJsonLine& add(const char* key, bool flag);
    CJsonLine& addNull(const char* key);
    // A value already written as JSON: a number from number(), an array from array().
    CJsonLine& addRaw(const char* key, const QByteArray& json);

    // The object as one line, ending in "\n".
    QByteArray line() const;

    // A JSON string: quotes, backslashes and control characters escaped.
    static QByteArray string(const QString& text);
    // A number in its shortest exact form: integers without a fraction, single-precision values as the
    // shortest text that reads back to the same float. null for NaN and infinities, which JSON lacks.
    static QByteArray number(double value, bool singlePrecision = false);
    // "[a,b,c]" of values already written as JSON.
    static QByteArray array(const QList<QByteArray>& items);
    static QByteArray stringArray(const QStringList& texts);

private:
    void key(const char* name);
    QByteArray m_text;
};

namespace MachineText {
// ISO 8601 in UTC with milliseconds: "2026-12-13T10:15:02.125Z".
QByteArray timestamp(const QDateTime& when);
// One CSV field, quoted when it holds a comma, a quote or a line break (quotes doubled).
QByteArray csvField(const QString& text);
// The fields joined by commas, ending in "\n".
QByteArray csvRow(const QList<QByteArray>& fields);
} // namespace MachineText
