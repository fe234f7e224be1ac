#pragma once

#include <QString>

// The loop settings a scan window keeps between script runs: how many passes a loop makes (0 without
// end), the pause between steps (0 none) and the failure log (empty none).
struct CScriptLoopSettings
{
    int loopCount = 0;
    int delayMs = 0;
    QString logPath;
};
