#include "write/WriteDialogs.h"

#include "link/DisconnectDialog.h"
#include "write/MaskWriteDialog.h"
#include "write/MultiDialog.h"
#include "write/UserCmdDialog.h"
#include "write/ValueListDialog.h"
#include "write/WriteCommands.h"
#include "write/WritePointDialog.h"

#include <QApplication>
#include <QPointer>

namespace WriteDialogs {

void install(CWriteCommands& commands, CPrompter& prompter, QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    CWriteCommands::Dialogs dialogs;
    dialogs.point = [&prompter, owner](CWritePointDlg& model) {
        CWritePointDialog dialog(model, prompter, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.range = [&prompter, owner](CMultiDlg& model) {
        CMultiDialog dialog(model, prompter, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.list = [&commands, &prompter, owner](CValueListDlg& model) {
        CValueListDialog dialog(model, commands, prompter, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.mask = [&prompter, owner](CMaskWriteDlg& model) {
        CMaskWriteDialog dialog(model, prompter, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.selectConnection = [owner](CDisconnectDlg& model) {
        CDisconnectDialog dialog(model, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.userCommand = [&commands, &prompter, owner](CUserCmdDlg& model) {
        CUserCmdDialog dialog(model, commands, prompter, owner);
        dialog.exec();
    };
    commands.setDialogs(std::move(dialogs));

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
