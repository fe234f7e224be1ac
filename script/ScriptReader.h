#pragma once

#include "script/ScriptEntry.h"

#include <QByteArray>

class QIODevice;

// Reads a test script entry by entry through a byte cursor that is kept between reads. The file is a
// ring: after its last line the first one follows. An end marker (a line starting with END in any case)
// closes one pass; comments ("//") and blank lines are skipped; a line whose last field starts with a
// backslash goes on in the next line.
class CScriptReader
{
public:
    static constexpr int MaxLineLength = 1023;

    enum class Outcome
    {
        Entry,      // an entry was parsed without error
        ParseError, // no entry: `entry().parseError` says why
        EndOfPass,  // an end marker (or, when asked for, the end of the file) with stop at end marker
    };

    // The device must be open for reading and allow seeking; it is not owned.
    explicit CScriptReader(QIODevice& device);

    // Reads lines from the cursor until an entry, an error or (with `stopAtEnd`) an end marker.
    Outcome readNext(bool stopAtEnd);

    // The entry read last (also a failed one, with `parseError` set).
    const CScriptEntry& entry() const { return m_entry; }
    // The number of the entry read last: lines counted from the top, comments and blank lines included.
    int entryNumber() const { return m_entryNumber; }
    qint32 cursor() const { return m_cursor; }
    // The last read went past the end of the file (the next read with stop at end marker ends the pass
    // when the end of the file ends passes).
    bool endOfFileSeen() const { return m_endOfFileSeen; }
    void rewind()
    {
        m_cursor = 0;
        m_endOfFileSeen = false;
    }

    // Also end a pass where the file ends, for scripts without an end marker that must not run as a
    // ring for ever (the headless runner). Only reads with stop at end marker see it.
    void setEndOfFileEndsPass(bool on) { m_endOfFileEndsPass = on; }

private:
    enum class LineResult
    {
        Ok,
        ReadError,
        Overrun
    };
    LineResult readLine(QByteArray& line);
    Outcome fail(const char* text);

    QIODevice& m_device;
    CScriptEntry m_entry;
    qint32 m_cursor = 0;
    int m_entryNumber = 0;
    int m_wraps = 0;
    bool m_endOfFileEndsPass = false;
    bool m_endOfFileSeen = false;
};
