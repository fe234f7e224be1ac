#pragma once

class CDialogRegistry;

// The windows of the connection dialogs' models.
namespace LinkDialogs {

void registerIn(CDialogRegistry& registry);

} // namespace LinkDialogs
