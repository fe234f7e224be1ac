#pragma once

class CDialogRegistry;

// The windows of Run Script's dialog models: Test Script over a script session and Test Loop Control.
namespace ScriptDialogs {

void registerIn(CDialogRegistry& registry);

} // namespace ScriptDialogs
