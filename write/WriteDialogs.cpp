#include "write/WriteDialogs.h"

#include "link/DialogRegistry.h"
#include "write/MaskWriteDialog.h"
#include "write/MultiDialog.h"
#include "write/UserCmdDialog.h"
#include "write/ValueListDialog.h"
#include "write/WriteCommands.h"
#include "write/WritePointDialog.h"

#include <QApplication>

namespace WriteDialogs {

void registerIn(CDialogRegistry& registry)
{
    // The scan window's own dialogs: closing the window cancels them.
    const auto window = CDialogRegistry::Owner::ActiveWindow;
    registry.addDialog<CWritePointDlg, CWritePointDialog>(window);
    registry.addDialog<CMultiDlg, CMultiDialog>(window);
    registry.add<CValueListDlg>(
        [](CValueListDlg& model, CPrompter& prompter, QWidget* parent) {
            CValueListDialog dialog(
                model,
                [&prompter](CValueListDlg& list) { return CWriteCommands::loadPattern(list, prompter); },
                [&prompter](const CValueListDlg& list) { CWriteCommands::savePattern(list, prompter); },
                prompter, parent);
            return dialog.exec() == QDialog::Accepted;
        },
        window);
    registry.addDialog<CMaskWriteDlg, CMaskWriteDialog>(window);
    // The user command dialog stays open for any number of commands, sent through the window's commands;
    // it is only closed, never confirmed.
    registry.add<CUserCmdDlg>(
        [](CUserCmdDlg& model, CPrompter& prompter, QWidget* parent) {
            if (!model.sender)
                return false;
            CUserCmdDialog dialog(model, *model.sender, prompter, parent);
            dialog.exec();
            return false;
        },
        window);
}

void showWaiting(CWriteCommands& commands)
{
    // The waiting state: the busy cursor until the record is back. No second write starts meanwhile
    // (the commands refuse it).
    QObject::connect(&commands.writer(), &CScanWriter::waitingChanged, &commands.writer(), [](bool waiting) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

} // namespace WriteDialogs
