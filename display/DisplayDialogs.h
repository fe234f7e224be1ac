#pragma once

class CDialogRegistry;

// The windows of the scan window's dialog models: Data Capture Frequency, View Definition, a chart pen's
// range and the print dialog.
namespace DisplayDialogs {

void registerIn(CDialogRegistry& registry);

} // namespace DisplayDialogs
