#pragma once

class CDialogRegistry;
class CWriteCommands;

// The windows of the write dialogs' models, and the busy cursor of a scan window's waiting state.
namespace WriteDialogs {

void registerIn(CDialogRegistry& registry);
// The busy cursor while the window's write waits for its answer.
void showWaiting(CWriteCommands& commands);

} // namespace WriteDialogs
