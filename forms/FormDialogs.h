#pragma once

class CDialogRegistry;

// The windows of a form's dialog models: the value entry, the choice of a text enumeration's entry, the
// password entry, the insert list and the item property dialogs.
namespace FormDialogs {

void registerIn(CDialogRegistry& registry);

} // namespace FormDialogs
