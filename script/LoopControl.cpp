/*
 * Converts the runner's loop settings into the dialog's typed fields and back. fromSettings fills
 * the edits, and accept parses and range-checks them, recording the first failing field. Only on
 * success does accept store the loop count, delay and log path the loop runs with, with unchecked
 * options reduced to 0 or empty.
 */
#include "script/LoopControl.h"

namespace {

bool inRange(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    // Surrounding spaces are allowed; empty text, other non-digits or a value outside low..high
    // fail and leave value untouched, e.g. " 42 " in 0..100 gives 42, "1e2" fails.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

QString rangeMessage(int low, int high)
{
    return QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
}

} // namespace

CLoopControl CLoopControl::fromSettings(int loopCount, int delayMs, const QString& logPath)
{
    CLoopControl c;
    c.logErrors = !logPath.isEmpty();
    c.logPath = logPath;
    // A stored count of 0 means without end, so the dialog opens with Loop Continuously checked; a
    // zero delay likewise opens with the delay box unchecked.
    c.loopContinuously = loopCount == 0;
    c.count = QString::number(loopCount);
    c.delayBetweenSteps = delayMs != 0;
    c.milliseconds = QString::number(delayMs);
    return c;
}

QString CLoopControl::logFileFilter()
{
    return QStringLiteral("Text Files (*.txt) | *.txt | All Files (*.*) | *.* ||");
}

bool CLoopControl::accept(QString& message)
{
    int loops = 0;
    int delay = 0;
    // Both edits are checked, also while disabled.
    m_invalid = Field::None;
    // The count is checked first, so when both edits are bad the message names the count's range.
    if (!inRange(count, 0, MaxCount, loops)) {
        m_invalid = Field::Count;
        message = rangeMessage(0, MaxCount);
        return false;
    }
    if (!inRange(milliseconds, 0, MaxDelayMs, delay)) {
        m_invalid = Field::Milliseconds;
        message = rangeMessage(0, MaxDelayMs);
        return false;
    }
    // Without a file the errors would be logged nowhere, without a word.
    if (logErrors && logPath.trimmed().isEmpty()) {
        m_invalid = Field::LogPath;
        message = QStringLiteral("Enter the file to log errors to, or clear \"Log Errors to File?\".");
        return false;
    }
    // A count of 0 without "Loop Continuously?" loops without end as well.
    m_loopCount = loopContinuously ? 0 : loops;
    m_delayMs = delayBetweenSteps ? delay : 0;
    m_logPath = logErrors ? logPath : QString();
    return true;
}
