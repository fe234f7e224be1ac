#include "display/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

QString TerminalText::escaped(const QString& text, bool keepLineBreaks)
{
    qsizetype i = 0;
    while (i < text.size() && !isControl(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool lineBreak =
            u == '\n' || u == '\t' || (u == '\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'));
        if (!isControl(u) || (keepLineBreaks && lineBreak)) {
            out += text[i];
            continue;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        out += QLatin1String("\\x");
        out += QLatin1Char(kDigits[u >> 4]);
        out += QLatin1Char(kDigits[u & 0xF]);
    }
    return out;
}

namespace {

// Stands for NUL while QJsonDocument writes: a character from the private use area, which no text from a
// file holds (their strings are single-byte characters).
constexpr char16_t kNul = 0xE000;

QJsonValue withoutNul(const QJsonValue& v)
{
    if (v.isString()) {
        QString s = v.toString();
        return s.contains(QChar(0)) ? QJsonValue(s.replace(QChar(0), QChar(kNul))) : v;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = withoutNul(a[i]);
        return a;
    }
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = withoutNul(it.value());
        return o;
    }
    return v;
}

} // namespace

QByteArray TerminalText::json(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(withoutNul(object).toObject()).toJson(QJsonDocument::Indented);
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        // DEL, C1 in UTF-8 (C2 80 to C2 9F) and the stand-in for NUL (EE 80 80). They stand only inside
        // strings, where \u00NN is the same.
        if (b == 0xEE && json.mid(i, 3) == "\xEE\x80\x80") {
            out += "\\u0000";
            i += 2;
        } else if (b == 0x7F) {
            out += "\\u007f";
        } else if (b == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(json[i + 1]), 16);
            ++i;
        } else {
            out += json[i];
        }
    }
    return out;
}
