/*
 * Finds the window registered for a dialog model and shows it; when no entry matches, the owner is
 * the main window and run returns false, the same as Cancel.
 */
#include "link/DialogRegistry.h"

#include <QDebug>

#include <typeinfo>

const CDialogRegistry::Entry* CDialogRegistry::find(CDialogModel& model) const
{
    // The first match in add order wins, so an entry for a base class added earlier hides later
    // entries for its subclasses.
    for (const Entry& entry : m_entries) {
        if (entry.matches(model))
            return &entry;
    }
    return nullptr;
}

CDialogRegistry::Owner CDialogRegistry::ownerOf(CDialogModel& model) const
{
    const Entry* entry = find(model);
    return entry ? entry->owner : Owner::MainWindow;
}

bool CDialogRegistry::run(CDialogModel& model, CPrompter& prompter, QWidget* parent) const
{
    const Entry* entry = find(model);
    if (!entry) {
        // A model whose folder added no window: a programming error, answered as Cancel.
        qWarning("No dialog is registered for %s", typeid(model).name());
        return false;
    }
    return entry->show(model, prompter, parent);
}
