#include "script/ScriptReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <vector>

namespace {

using Outcome = CScriptReader::Outcome;

// A script held in memory, read through a reader.
class ScriptReaderTest : public ::testing::Test
{
protected:
    CScriptReader& load(const QByteArray& text)
    {
        m_data = text;
        m_buffer.setBuffer(&m_data);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader = std::make_unique<CScriptReader>(m_buffer);
        return *m_reader;
    }

    // One read, summarised as "#number description" or "!error" or "END".
    std::string next(bool stopAtEnd)
    {
        const Outcome outcome = m_reader->readNext(stopAtEnd);
        switch (outcome) {
        case Outcome::Entry:
            return "#" + std::to_string(m_reader->entryNumber()) + " " +
                   m_reader->entry().description.toStdString();
        case Outcome::ParseError:
            return "!" + m_reader->entry().parseError.toStdString();
        case Outcome::EndOfPass:
            return "END";
        }
        return {};
    }

    std::vector<std::string> reads(int n, bool stopAtEnd)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(next(stopAtEnd));
        return out;
    }

    QByteArray m_data;
    QBuffer m_buffer;
    std::unique_ptr<CScriptReader> m_reader;
};

using V = std::vector<std::string>;

TEST_F(ScriptReaderTest, LineEndsReadAlike)
{
    for (const char* eol : {"\r\n", "\n", "\r", "\n\r"}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        const QByteArray e(eol);
        load("a,1,3,1,1,," + e + "b,1,3,1,1,," + e + "c,1,3,1,1,," + e);
        EXPECT_EQ(reads(4, false), (V{"#1 a", "#2 b", "#3 c", "#1 a"}));
    }
}

TEST_F(ScriptReaderTest, DoubledLineEndsAreOneAndAnEmptyLineBetweenCrLfsIsALine)
{
    load("a,1,3,1,1,,\r\rb,1,3,1,1,,\n\nc,1,3,1,1,,");
    EXPECT_EQ(reads(4, false), (V{"#1 a", "#2 b", "#3 c", "#1 a"}));
    // CR LF CR LF: the second CR LF ends an empty line of its own; it counts as a line and is skipped.
    load("a,1,3,1,1,,\r\n\r\nb,1,3,1,1,,\r\n");
    EXPECT_EQ(reads(4, false), (V{"#1 a", "#3 b", "#1 a", "#3 b"}));
    // Lines of blanks only are skipped as well, also with stop at end marker; a file of nothing else
    // has no entry.
    load("a,1,3,1,1,,\r\n  \t\r\nb,1,3,1,1,,\r\n\r\nEND\r\n");
    EXPECT_EQ(reads(4, true), (V{"#1 a", "#3 b", "END", "#1 a"}));
    load("\r\n\r\n  \r\n");
    EXPECT_EQ(reads(1, false), (V{"!No Script Entry Found"}));
}

TEST_F(ScriptReaderTest, CommentsCountAndEndMarkersEndAPass)
{
    load("// title\na,1,3,1,1,,\n// between\nb,1,3,1,1,,\nEnd of tests\nafter,1,3,1,1,,\n");
    EXPECT_EQ(reads(4, true), (V{"#2 a", "#4 b", "END", "#2 a"}));
    // Without stop at end marker the reading goes on at the top; the line after the marker is never read.
    load("// title\na,1,3,1,1,,\nEND\nafter,1,3,1,1,,\n");
    EXPECT_EQ(reads(3, false), (V{"#2 a", "#2 a", "#2 a"}));
}

TEST_F(ScriptReaderTest, EndMarkerSpellings)
{
    for (const char* marker : {"END", "end", "End", "eNd of it", "ENDING"}) {
        load(QByteArray("a,1,3,1,1,,\n") + marker + "\n");
        EXPECT_EQ(reads(3, true), (V{"#1 a", "END", "#1 a"})) << marker;
    }
    // A comment that says END is only a comment; a leading blank makes it an entry line.
    load("a,1,3,1,1,,\n// END\nb,1,3,1,1,,\n");
    EXPECT_EQ(reads(3, true), (V{"#1 a", "#3 b", "#1 a"}));
}

TEST_F(ScriptReaderTest, EntryNumberAfterEndMarkerIsTakenBack)
{
    CScriptReader& reader = load("a,1,3,1,1,,\nb,1,3,1,1,,\nEND\n");
    EXPECT_EQ(reads(3, true), (V{"#1 a", "#2 b", "END"}));
    EXPECT_EQ(reader.entryNumber(), 2);
    EXPECT_EQ(reader.cursor(), 0);
}

TEST_F(ScriptReaderTest, WithoutEndMarkerTheFileIsARing)
{
    load("a,1,3,1,1,,\nb,1,3,1,1,,");
    EXPECT_EQ(reads(5, true), (V{"#1 a", "#2 b", "#1 a", "#2 b", "#1 a"}));
}

TEST_F(ScriptReaderTest, EndOfFileEndsAPassWhenAsked)
{
    CScriptReader& reader = load("a,1,3,1,1,,\n// last\n");
    reader.setEndOfFileEndsPass(true);
    EXPECT_EQ(reads(3, true), (V{"#1 a", "END", "#1 a"}));
    // Reading without stop ignores it.
    EXPECT_EQ(reads(2, false), (V{"#1 a", "#1 a"}));
    load("a,1,3,1,1,,\nb,1,3,1,1,,").setEndOfFileEndsPass(true);
    EXPECT_EQ(reads(4, true), (V{"#1 a", "#2 b", "END", "#1 a"}));
    // An end marker on the last line ends the pass once, not twice.
    load("a,1,3,1,1,,\nEND\n").setEndOfFileEndsPass(true);
    EXPECT_EQ(reads(3, true), (V{"#1 a", "END", "#1 a"}));
}

TEST_F(ScriptReaderTest, LineLengthLimit)
{
    // The control field pads the line to exactly 1023 characters.
    const QByteArray head("a,1,3,1,1,,R");
    const QByteArray fits = head + QByteArray(1023 - head.size(), 'r');
    CScriptReader& reader = load(fits + "\nb,1,3,1,1,,\n");
    EXPECT_EQ(next(false), "#1 a");
    EXPECT_EQ(next(false), "#2 b");

    const QByteArray tooLong = "d" + fits;
    load("a,1,3,1,1,,\n" + tooLong + "\nb,1,3,1,1,,\n");
    EXPECT_EQ(next(false), "#1 a");
    EXPECT_EQ(next(false), "!Script Entry Overrun");
    EXPECT_EQ(m_reader->cursor(), 0);
    EXPECT_EQ(next(false), "#1 a");
    (void)reader;
}

TEST_F(ScriptReaderTest, ContinuationLines)
{
    CScriptReader& reader = load("Write many,1,16,1,4,x00020001,\\\n-,x00040003,R\nnext,1,3,1,1,,\n");
    EXPECT_EQ(next(true), "#1 Write many");
    EXPECT_EQ(reader.entry().commandData, QStringList({"x00020001", "x00040003"}));
    EXPECT_EQ(reader.entry().controlKind, CScriptEntry::ControlKind::NoResponse);
    // Continuation lines do not count as entries of their own.
    EXPECT_EQ(next(true), "#2 next");

    // Three lines joined; the cut is at the last comma before the backslash.
    load("W,1,16,1,6,x1,\\ more\nskip,x2,\\\nskip,x3,\n");
    EXPECT_EQ(next(true), "#1 W");
    EXPECT_EQ(m_reader->entry().commandData, QStringList({"x1", "x2", "x3"}));

    // A continued last line goes on with the first line of the ring.
    load("a,1,3,1,1,,\nW,1,16,1,4,x1,\\");
    EXPECT_EQ(next(false), "#1 a");
    EXPECT_EQ(next(false), "#2 W");
    EXPECT_EQ(m_reader->entry().commandData, QStringList({"x1", "1"}));
}

TEST_F(ScriptReaderTest, JoinedLineObeysTheLengthLimit)
{
    const QByteArray part = "," + QByteArray(600, 'x') + ",\\\n";
    load("W,1,16,1,4,x1,\\\n" + part + part + "z,R\n");
    EXPECT_EQ(next(false), "!Script Entry Overrun");
}

TEST_F(ScriptReaderTest, ScriptsWithoutEntriesDoNotHang)
{
    for (const char* text : {"", "// only a comment\n", "END\n", "// c\nEND\n", "a,\\\n", "a,\\"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        load(text);
        const std::string first = next(false);
        EXPECT_EQ(first.front(), '!');
        // The reader stays usable.
        EXPECT_EQ(next(false).front(), '!');
    }
    // With stop at end marker a file of comments ends its pass at the end of the file when asked...
    load("// c\n").setEndOfFileEndsPass(true);
    EXPECT_EQ(next(true), "END");
    // ...and is reported otherwise.
    load("// c\n// d\n");
    EXPECT_EQ(next(true), "!No Script Entry Found");
}

TEST_F(ScriptReaderTest, ParseErrorsDoNotStopReading)
{
    load("a,1,3,1,1,,\nbroken\nb,1,10,1,1,,\nc,1,3,1,1,,\n");
    EXPECT_EQ(reads(5, false),
              (V{"#1 a", "!No Fields in Script Entry", "!Unsupported Function", "#4 c", "#1 a"}));
}

TEST_F(ScriptReaderTest, ReadFailureRewinds)
{
    CScriptReader& reader = load("a,1,3,1,1,,\nb,1,3,1,1,,\n");
    EXPECT_EQ(next(false), "#1 a");
    m_buffer.close();
    EXPECT_EQ(next(false), "!File Read Error");
    EXPECT_EQ(reader.cursor(), 0);
    m_buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(next(false), "#1 a");
}

} // namespace
