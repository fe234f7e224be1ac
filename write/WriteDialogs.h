#pragma once

class CPrompter;
class CWriteCommands;
class QWidget;

// Installs the windows of the write dialogs into a scan window's write commands, and the busy cursor
// that shows its waiting state.
namespace WriteDialogs {

void install(CWriteCommands& commands, CPrompter& prompter, QWidget* parent);

} // namespace WriteDialogs
