#pragma once

#include "link/DialogModel.h"

#include <QString>

// The fields and the OK logic of the "Test Loop Control" dialog: whether failures are logged and where,
// how many passes a loop makes, and the pause between steps. A window shows these fields and calls
// accept() on OK.
class CLoopControl : public CDialogModel
{
public:
    static constexpr int MaxCount = 100;
    static constexpr int MaxDelayMs = 5000;
    static constexpr int MaxBrowseName = 100;

    // The dialog as it opens for the runner's current settings.
    static CLoopControl fromSettings(int loopCount, int delayMs, const QString& logPath);

    // Which edits are enabled.
    bool pathEnabled() const { return logErrors; }
    bool countEnabled() const { return !loopContinuously; }
    bool delayEnabled() const { return delayBetweenSteps; }

    // The initial file name of the "Browse" save dialog: the path edit's text, at most 100 characters.
    QString browseInitialName() const { return logPath.left(MaxBrowseName); }
    static QString logFileFilter();

    // OK: checks the count and the milliseconds against their ranges, and that a log that is asked for
    // has a file; false with the message. On success the results below hold what the loop runs with.
    bool accept(QString& message);
    // The edit whose range the last accept() found broken.
    enum class Field
    {
        None,
        Count,
        Milliseconds,
        LogPath
    };
    Field invalidField() const { return m_invalid; }

    int resultLoopCount() const { return m_loopCount; } // 0: without end
    int resultDelayMs() const { return m_delayMs; }
    QString resultLogPath() const { return m_logPath; } // empty: no log

    // The edits, as typed.
    bool logErrors = false;
    QString logPath;
    bool loopContinuously = true;
    QString count;
    bool delayBetweenSteps = false;
    QString milliseconds;

private:
    int m_loopCount = 0;
    int m_delayMs = 0;
    QString m_logPath;
    Field m_invalid = Field::None;
};
