#pragma once

#include "link/DialogModel.h"

#include <QDialog>

#include <functional>
#include <vector>

class CPrompter;
class QWidget;

// The windows of the dialog models: each folder's widget code adds the QDialog that shows each of its
// models, and the application's prompter runs the one registered for the model it is asked to show.
// Entries are matched in the order they were added, a model by its own class or a base of it.
class CDialogRegistry
{
public:
    // Shows the model's window over `parent` until it closes; true when it was confirmed.
    template <class Model>
    using Show = std::function<bool(Model& model, CPrompter& prompter, QWidget* parent)>;

    // Whose dialog it is. A scan, form or chart window's own dialogs (its writes, its items, its pens)
    // belong to that window, so that closing the window cancels them; the rest stand over the main
    // window.
    enum class Owner
    {
        MainWindow,
        ActiveWindow,
    };

    template <class Model> void add(Show<Model> show, Owner owner = Owner::MainWindow)
    {
        m_entries.push_back({[](CDialogModel& model) { return dynamic_cast<Model*>(&model) != nullptr; },
                             [show](CDialogModel& model, CPrompter& prompter, QWidget* parent) {
                                 return show(static_cast<Model&>(model), prompter, parent);
                             },
                             owner});
    }

    // The common window: `Dialog(model, prompter, parent)`, confirmed when it is accepted.
    template <class Model, class Dialog> void addDialog(Owner owner = Owner::MainWindow)
    {
        add<Model>(
            [](Model& model, CPrompter& prompter, QWidget* parent) {
                Dialog dialog(model, prompter, parent);
                return dialog.exec() == QDialog::Accepted;
            },
            owner);
    }

    bool knows(CDialogModel& model) const { return find(model) != nullptr; }
    Owner ownerOf(CDialogModel& model) const;
    // False, and nothing shown, for a model without a window.
    bool run(CDialogModel& model, CPrompter& prompter, QWidget* parent) const;

private:
    struct Entry
    {
        std::function<bool(CDialogModel&)> matches;
        Show<CDialogModel> show;
        Owner owner;
    };
    const Entry* find(CDialogModel& model) const;

    std::vector<Entry> m_entries;
};
