/*
 * Keeps at most one failure log open and writes each failed step to it as a fixed block of CR LF
 * lines. open reuses a log already open at the same path. append formats a record and flushes it
 * at once; a short write or failed flush stores the path and system reason and closes the log, so
 * later appends return false until open succeeds again.
 */
#include "script/ScriptLog.h"

#include "script/ScriptEntry.h"

CScriptLog::CScriptLog() = default;
CScriptLog::~CScriptLog() = default;

bool CScriptLog::open(const QString& path)
{
    if (m_file && path == m_path)
        return true;
    close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_file = std::move(file);
    m_path = path;
    return true;
}

void CScriptLog::close()
{
    m_file.reset();
    m_path.clear();
}

bool CScriptLog::append(const Record& record)
{
    if (!m_file)
        return false;
    const QByteArray bytes = format(record);
    if (m_file->write(bytes) == bytes.size() && m_file->flush())
        return true;
    m_error = QStringLiteral("%1: %2").arg(m_path, m_file->errorString());
    close();
    return false;
}

QByteArray CScriptLog::format(const Record& r)
{
    const QByteArray crlf("\r\n");
    // Fields are cut by characters before conversion; toLatin1 turns characters outside Latin-1
    // into '?' rather than failing.
    auto text = [](const QString& s, int max) { return s.left(max).toLatin1(); };
    QByteArray out;
    out += r.time.toString(QStringLiteral("HH:mm:ss")).toLatin1();
    out += r.resultText.toLatin1() + crlf;
    out += QStringLiteral("Script Entry: Node = %1   Function = %2  ")
               .arg(r.node)
               .arg(r.functionCode)
               .toLatin1();
    if (r.functionCode == 8)
        out += QStringLiteral("SubFunction = %1   ").arg(r.subFunction).toLatin1();
    else
        out += QStringLiteral("Address = %1   ").arg(r.addressValue).toLatin1();
    if (CScriptEntry::showsQuantity(r.functionCode))
        out += QStringLiteral("Quantity = %1").arg(r.quantity).toLatin1();
    out += crlf;
    out += "Control Code = " + text(r.controlCode, 10) + crlf;
    out += "Command Data = " + text(r.commandData, 500) + crlf;
    out += "Expected Data = " + text(r.expectedData, 500) + crlf;
    out += "Output Buffer = " + text(r.output, 500) + crlf;
    out += "Expected Rcv Buffer = " + text(r.expectedString, 500) + crlf;
    // Actual frames get 1000 characters, twice the other buffers; the extra LF leaves a blank line
    // between records.
    out += "  Actual Rcv Buffer = " + text(r.actual, 1000) + "\r\n\n";
    return out;
}
