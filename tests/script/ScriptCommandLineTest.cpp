/*
 * Tests the command-line side of running scripts. CScriptOptions::parse turns an argument list
 * into a script path, a connection and loop options, or into an error message. CScriptJunitReport
 * gathers one case per step and writes them as JUnit XML. The parse tests cover defaults, options
 * in any order, help on its own, and a set of refused lines that must each leave an error. The
 * report test reads the written XML back with QXmlStreamReader.
 */
#include "script/ScriptJunitReport.h"
#include "script/ScriptOptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QXmlStreamReader>

namespace {

QStringList split(const char* text)
{
    // Splits on single spaces and drops empty parts, so an empty line gives an empty list.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(ScriptOptions, Accepted)
{
    CScriptOptions o;
    QString error;
    ASSERT_TRUE(CScriptOptions::parse(split("t.csv --connect tcp://127.0.0.1:502"), o, error))
        << error.toStdString();
    EXPECT_EQ(o.scriptPath, QStringLiteral("t.csv"));
    EXPECT_EQ(o.connection, QStringLiteral("tcp://127.0.0.1:502"));
    // With only a script and --connect, the other fields take the defaults checked here: format 2,
    // one loop, no delay, no log and no JUnit file.
    EXPECT_EQ(o.displayFormat, 2);
    EXPECT_EQ(o.loops, 1);
    EXPECT_EQ(o.delayMs, 0);
    EXPECT_TRUE(o.logPath.isEmpty());
    EXPECT_TRUE(o.junitPath.isEmpty());

    // Options may come in any order, and the script path may follow them.
    ASSERT_TRUE(CScriptOptions::parse(split("--connect rtu:/dev/x --format 1 --loops 100 --delay 5000 --log "
                                            "l.txt --junit j.xml s.txt --poll-delay 0"),
                                      o, error));
    EXPECT_EQ(o.pollDelayMs, 0);
    EXPECT_EQ(o.scriptPath, QStringLiteral("s.txt"));
    EXPECT_EQ(o.displayFormat, 1);
    EXPECT_EQ(o.loops, 100);
    EXPECT_EQ(o.delayMs, 5000);
    EXPECT_EQ(o.logPath, QStringLiteral("l.txt"));
    EXPECT_EQ(o.junitPath, QStringLiteral("j.xml"));

    // --help alone is accepted without a script or connection.
    ASSERT_TRUE(CScriptOptions::parse(split("--help"), o, error));
    EXPECT_TRUE(o.help);
}

TEST(ScriptOptions, Refused)
{
    // Loops must be 1 to 100 here, unlike the dialog where 0 means endless. The delay may be at
    // most 5000 ms and the poll delay at most 10000 ms. A second script path, an unknown option or
    // an option with no value is also refused.
    for (const char* line : {
             "",
             "t.csv",
             "--connect tcp://h",
             "t.csv --connect",
             "t.csv --connect tcp://h --loops 0",
             "t.csv --connect tcp://h --loops 101",
             "t.csv --connect tcp://h --loops -1",
             "t.csv --connect tcp://h --loops two",
             "t.csv --connect tcp://h --delay 5001",
             "t.csv --connect tcp://h --format 28",
             "t.csv --connect tcp://h --format x",
             "t.csv --connect tcp://h --frobnicate",
             "t.csv --connect tcp://h --poll-delay 10001",
             "t.csv u.csv --connect tcp://h",
         }) {
        CScriptOptions o;
        QString error;
        EXPECT_FALSE(CScriptOptions::parse(split(line), o, error)) << line;
        EXPECT_FALSE(error.isEmpty()) << line;
    }
}

TEST(ScriptJunitReport, WellFormedWithCountsAndFailures)
{
    // The suite name carries & and angle brackets, and the failure text carries control bytes and
    // <&>. The read-back checks that the reader meets no error and gets them back.
    CScriptJunitReport report(QStringLiteral("pump & <station>.csv"));
    report.addCase(QStringLiteral("pump.pass1"), QStringLiteral("#1 Read \"setpoints\""), 0.012, QString(),
                   QString());
    report.addCase(QStringLiteral("pump.pass1"), QStringLiteral("#2 Bad"), 0.5,
                   QStringLiteral("UNEXPECTED RESPONSE"),
                   QStringLiteral("Actual Rcv Buffer = :01\x01\x02<&>\r\n"));
    QByteArray xml;
    QBuffer out(&xml);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(report.write(out));

    QXmlStreamReader reader(xml);
    int testcases = 0;
    int failures = 0;
    QString suiteName;
    QString failureMessage;
    QString failureText;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // The outer element carries the totals: two cases, one of them failed.
        if (reader.name() == QLatin1String("testsuites")) {
            EXPECT_EQ(reader.attributes().value(QLatin1String("tests")), QLatin1String("2"));
            EXPECT_EQ(reader.attributes().value(QLatin1String("failures")), QLatin1String("1"));
        } else if (reader.name() == QLatin1String("testsuite")) {
            suiteName = reader.attributes().value(QLatin1String("name")).toString();
            EXPECT_EQ(reader.attributes().value(QLatin1String("tests")), QLatin1String("2"));
        } else if (reader.name() == QLatin1String("testcase")) {
            ++testcases;
            EXPECT_FALSE(reader.attributes().value(QLatin1String("classname")).isEmpty());
            EXPECT_FALSE(reader.attributes().value(QLatin1String("time")).isEmpty());
        } else if (reader.name() == QLatin1String("failure")) {
            ++failures;
            failureMessage = reader.attributes().value(QLatin1String("message")).toString();
            // readElementText returns the text with entities resolved, so finding <&> in it shows
            // the characters came through.
            failureText = reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(testcases, 2);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(suiteName, QStringLiteral("pump & <station>.csv"));
    EXPECT_EQ(failureMessage, QStringLiteral("UNEXPECTED RESPONSE"));
    EXPECT_TRUE(failureText.contains(QStringLiteral("<&>")));
}

} // namespace
