#include "script/ScriptReader.h"

#include "script/ScriptParser.h"

#include <QIODevice>

#include <algorithm>

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The text after the last comma starts with a backslash: the entry goes on in the next line.
bool isContinued(const QByteArray& line)
{
    const int comma = line.lastIndexOf(',');
    return comma >= 0 && comma + 1 < line.size() && line[comma + 1] == '\\';
}

// Nothing but blanks: no entry to run and no error to report. Skipped like a comment, so that a blank
// line never fails a step nor ends a counted pass early.
bool isBlankLine(const QByteArray& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool isEndMarker(const QByteArray& line)
{
    return line.size() >= 3 && (line[0] == 'E' || line[0] == 'e') && (line[1] == 'N' || line[1] == 'n') &&
           (line[2] == 'D' || line[2] == 'd');
}

} // namespace

CScriptReader::CScriptReader(QIODevice& device) : m_device(device) {}

CScriptReader::LineResult CScriptReader::readLine(QByteArray& line)
{
    line.clear();
    if (!m_device.seek(m_cursor)) {
        m_cursor = 0;
        return LineResult::ReadError;
    }
    qint64 pos = m_cursor;
    auto wrap = [this] {
        m_cursor = 0;
        ++m_wraps;
        m_endOfFileSeen = true;
    };
    for (;;) {
        char c;
        if (!m_device.getChar(&c)) {
            if (!m_device.atEnd()) {
                m_cursor = 0;
                return LineResult::ReadError;
            }
            wrap();
            return LineResult::Ok;
        }
        ++pos;
        if (isLineEnd(c))
            break;
        if (line.size() >= MaxLineLength) {
            m_cursor = 0;
            return LineResult::Overrun;
        }
        line.append(c);
    }
    // CR LF, LF CR, CR CR and LF LF are each one line end.
    char c;
    if (!m_device.getChar(&c)) {
        if (!m_device.atEnd()) {
            m_cursor = 0;
            return LineResult::ReadError;
        }
        wrap();
        return LineResult::Ok;
    }
    if (isLineEnd(c)) {
        ++pos;
        if (m_device.atEnd()) {
            wrap();
            return LineResult::Ok;
        }
    }
    m_cursor = static_cast<qint32>(pos);
    return LineResult::Ok;
}

CScriptReader::Outcome CScriptReader::fail(const char* text)
{
    const qint32 keptAddress = m_entry.addressValue;
    m_entry = CScriptEntry();
    m_entry.addressValue = keptAddress;
    m_entry.parseError = QString::fromLatin1(text);
    return Outcome::ParseError;
}

CScriptReader::Outcome CScriptReader::readNext(bool stopAtEnd)
{
    m_wraps = 0;
    bool endOfFileBefore = m_endOfFileSeen;
    m_endOfFileSeen = false;
    for (;;) {
        if (stopAtEnd && m_endOfFileEndsPass && endOfFileBefore) {
            m_cursor = 0;
            return Outcome::EndOfPass;
        }
        // Reading the whole ring twice without an entry: there is none to be found.
        if (m_wraps >= 2)
            return fail("No Script Entry Found");

        m_entryNumber = m_cursor == 0 ? 1 : m_entryNumber + 1;
        QByteArray line;
        LineResult result = readLine(line);
        while (result == LineResult::Ok && isContinued(line)) {
            if (m_wraps >= 2)
                return fail("Script Entry Overrun");
            // Cut at the last comma before the last backslash, drop the next line's first field and
            // append the rest of it from its first comma on.
            const int cut = line.lastIndexOf(',', line.lastIndexOf('\\'));
            line.truncate(cut);
            QByteArray next;
            result = readLine(next);
            if (result != LineResult::Ok)
                break;
            const int firstComma = next.indexOf(',');
            if (firstComma >= 0)
                line.append(next.mid(firstComma));
            if (line.size() > MaxLineLength) {
                m_cursor = 0;
                result = LineResult::Overrun;
            }
        }
        if (result == LineResult::ReadError)
            return fail("File Read Error");
        if (result == LineResult::Overrun)
            return fail("Script Entry Overrun");

        endOfFileBefore = m_endOfFileSeen;
        m_endOfFileSeen = false;
        if (line.startsWith("//") || isBlankLine(line))
            continue;
        if (isEndMarker(line)) {
            m_cursor = 0;
            if (!endOfFileBefore)
                ++m_wraps; // back to the top as if the file had ended here
            endOfFileBefore = false;
            if (stopAtEnd) {
                --m_entryNumber;
                return Outcome::EndOfPass;
            }
            continue;
        }
        m_endOfFileSeen = endOfFileBefore;
        return CScriptParser::parseLine(line, m_entry) ? Outcome::Entry : Outcome::ParseError;
    }
}
