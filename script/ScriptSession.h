#pragma once

#include "link/DialogModel.h"
#include "script/DocumentScriptLink.h"
#include "script/LoopControl.h"
#include "script/ScriptLoopSettings.h"
#include "script/ScriptRunner.h"

#include <QString>

#include <memory>

class CPrompter;
class CQuorvel64Doc;
class CScanCycle;
class CScriptClock;
class QIODevice;

// "Run Script" of a scan window without its windows, and the state of one Test Script dialog: the open
// script file, a runner whose steps go through the window's document to the chosen connection, and the
// window's loop settings while the dialog is open. The prompter shows it as the Test Script dialog's
// model: a window shows the runner and forwards its buttons.
class CScriptSession : public CDialogModel
{
public:
    // Run Script: the script file is chosen and opened ("FILE OPEN ERROR" with the path when it cannot
    // be), the connection is chosen (the one open connection, else the Select Connection dialog), the
    // Test Script dialog runs until it is closed, the window's scan cycle stops meanwhile and starts
    // again afterwards, and the loop settings come from and go back to `settings`. False when no dialog
    // was shown. Without `clock` the runner takes the system's.
    static bool run(CQuorvel64Doc& doc, CScanCycle& cycle, CScriptLoopSettings& settings, CPrompter& prompter,
                    CScriptClock* clock = nullptr);

    // Opens the dialog's state on a script device that is open for reading: reads the first entry and
    // shows it; nothing is sent yet.
    CScriptSession(CQuorvel64Doc& doc, std::unique_ptr<QIODevice> script, const QString& connectionName,
                   const CScriptLoopSettings& settings, CPrompter& prompter, CScriptClock* clock = nullptr);
    ~CScriptSession() override;
    CScriptSession(const CScriptSession&) = delete;
    CScriptSession& operator=(const CScriptSession&) = delete;

    CScriptRunner& runner() { return m_runner; }
    const CScriptRunner& runner() const { return m_runner; }
    const QString& connectionName() const { return m_connectionName; }
    const CScriptLoopSettings& settings() const { return m_settings; }

    // The loop button while it reads "Loop": the Test Loop Control dialog as it opens ...
    CLoopControl loopControl() const;
    // ... and its OK: the settings are taken and the loop starts. A log that cannot be created is shown
    // as "FILE OPEN ERROR" with its path; the loop runs without it.
    void startLoop(const CLoopControl& accepted);
    // "End": no further step, the log is closed, later answers are ignored.
    void end();

private:
    std::unique_ptr<QIODevice> m_script;
    std::unique_ptr<CScriptClock> m_ownClock;
    CScriptClock& m_clock;
    CPrompter& m_prompter;
    QString m_connectionName;
    CScriptLoopSettings m_settings;
    CDocumentScriptLink m_link;
    CScriptRunner m_runner; // last: it goes before the link, the clock and the file it uses
};
