/*
 * Registers Run Script's two windows: the loop-control model opens CLoopControlDialog, and a
 * script session opens a modal CScriptDialog whose result is always reported as not confirmed.
 */
#include "script/ScriptDialogs.h"

#include "link/DialogRegistry.h"
#include "script/LoopControlDialog.h"
#include "script/ScriptDialog.h"
#include "script/ScriptSession.h"

namespace ScriptDialogs {

void registerIn(CDialogRegistry& registry)
{
    registry.addDialog<CLoopControl, CLoopControlDialog>();
    // Test Script is only closed ("End"), never confirmed.
    registry.add<CScriptSession>([](CScriptSession& session, CPrompter& prompter, QWidget* parent) {
        CScriptDialog dialog(session, prompter, parent);
        dialog.exec();
        return false;
    });
}

} // namespace ScriptDialogs
