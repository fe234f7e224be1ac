// JSON Lines objects and CSV rows of the headless commands, read back by a JSON parser and a CSV reader.
#include "link/MachineText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// RFC 4180 fields of one record: quoted fields may hold commas, doubled quotes and line breaks.
QStringList readCsv(const QByteArray& record)
{
    QStringList fields;
    QString field;
    const QString text = QString::fromUtf8(record);
    bool quoted = false;
    // A quoted flag drives the walk. Inside quotes, a doubled quote adds one quote and skips the
    // second, and a single quote closes the field. Outside quotes, a comma ends the field and a
    // newline ends the record, so the row terminator adds no field.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            break;
        } else {
            field += c;
        }
    }
    // The field being built is always appended, so "a,b\n" gives two fields and an empty record
    // gives one empty field.
    fields << field;
    return fields;
}

} // namespace

TEST(MachineText, JsonKeepsKeyOrderAndReadsBack)
{
    // The string mixes a quote, a backslash, a newline, a tab, a control character and non-ASCII
    // letters, so every escape must survive a real JSON parser.
    const QString awkward = QStringLiteral("a \"quoted\" \\ back\nslash\t\x01 \u00e9 \u20ac");
    CJsonLine json;
    json.add("zeta", awkward)
        .add("alpha", 42)
        .add("mid", false)
        .addNull("none")
        .addRaw("list", CJsonLine::array({CJsonLine::number(12), CJsonLine::number(-0.5)}))
        .addRaw("names", CJsonLine::stringArray({QStringLiteral("40001"), QStringLiteral("x,\"y\"")}));
    const QByteArray line = json.line();
    ASSERT_TRUE(line.endsWith("}\n"));
    // Because the newline in "zeta" must be escaped, only the terminator may count here.
    EXPECT_EQ(line.count('\n'), 1) << "one object, one line";

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.value(QStringLiteral("zeta")).toString(), awkward);
    EXPECT_EQ(o.value(QStringLiteral("alpha")).toInt(), 42);
    EXPECT_TRUE(o.value(QStringLiteral("none")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("list")).toArray().at(1).toDouble(), -0.5);
    EXPECT_EQ(o.value(QStringLiteral("names")).toArray().at(1).toString(), QStringLiteral("x,\"y\""));

    QStringList keys;
    // QJsonObject keeps its keys sorted, so the written order is read from the raw text instead.
    // The pattern takes each key that follows "{" or ",".
    const QRegularExpression key(QStringLiteral("[{,]\"([a-z]+)\":"));
    for (const QRegularExpressionMatch& m : key.globalMatch(QString::fromUtf8(line)))
        keys << m.captured(1);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid"),
                                 QStringLiteral("none"), QStringLiteral("list"), QStringLiteral("names")}));
}

TEST(MachineText, NumbersInTheirShortestExactForm)
{
    struct Case
    {
        double value;
        bool single;
        const char* text;
    };
    // single prints the value in float precision, so a float widened to double keeps its short
    // digits. NaN and infinity become null because JSON has no such numbers, and very large values
    // use an exponent.
    const Case cases[] = {
        {12, false, "12"},
        {-32768, false, "-32768"},
        {4294967295.0, false, "4294967295"},
        {12.5, true, "12.5"},
        {double(12.51589f), true, "12.51589"}, // not 12.515890121459961
        {0.1, false, "0.1"},
        {std::numeric_limits<double>::quiet_NaN(), false, "null"},
        {std::numeric_limits<double>::infinity(), true, "null"},
        {1e300, false, "1e+300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJsonLine::number(c.value, c.single).toStdString(), c.text) << c.text;
}

TEST(MachineText, CsvFieldsQuotedAsRfc4180AndReadBack)
{
    const QStringList fields = {
        QStringLiteral("plain"),
        QStringLiteral("a,b"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("two\nlines"),
        QString(),
        QStringLiteral("** MODBUS Exception Response from Slave Device ** (exception code 02)")};
    QList<QByteArray> written;
    for (const QString& f : fields)
        written << MachineText::csvField(f);
    EXPECT_EQ(written[0], "plain");
    EXPECT_EQ(written[2], "\"say \"\"hi\"\"\"");
    // csvRow joins the quoted fields and ends the row with a newline. Reading it back must restore
    // every field, including the empty one and the one with a line break.
    const QByteArray row = MachineText::csvRow(written);
    ASSERT_TRUE(row.endsWith('\n'));
    EXPECT_EQ(readCsv(row), fields);
}

TEST(MachineText, TimestampIsIsoUtcWithMilliseconds)
{
    // The time is given at an offset of 3600 seconds, so the UTC text is one hour earlier with its
    // milliseconds kept.
    const QDateTime when(QDate(2026, 12, 13), QTime(11, 15, 2, 125), QTimeZone(3600));
    EXPECT_EQ(MachineText::timestamp(when), "2026-12-13T10:15:02.125Z");
}
