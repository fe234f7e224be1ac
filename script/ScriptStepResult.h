#pragma once

#include "script/ScriptFrames.h"

#include <QString>

// What one step of a script came to, as the runner records it.
struct CScriptStepResult
{
    int entryNumber = 0;
    QString description;
    CScriptFrames::Result result = CScriptFrames::Result::Passed;
    QString reason;     // empty when passed: "UNEXPECTED RESPONSE", "PARSING ERROR--..." ...
    QString resultText; // the text of the result box
    bool passed() const { return result == CScriptFrames::Result::Passed; }
};
