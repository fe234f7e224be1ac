/*
 * Shows a form's dialog models as modal Qt windows. Each helper builds and runs a dialog. On
 * acceptance it writes the result into the model's fields (index, password), or, for the value
 * entry, hands the text to the model's own check. A false return means the user cancelled, and the
 * model fields these helpers set are left alone. registerIn binds each helper to its model type in
 * the registry, owned by the active window, and binds property dialog models to CPropertyDialog.
 */
#include "forms/FormDialogs.h"

#include "forms/InsertKindDlg.h"
#include "forms/PasswordDlg.h"
#include "forms/PropertyDialog.h"
#include "items/EnumChoiceDlg.h"
#include "items/FormValueDlg.h"
#include "link/DialogRegistry.h"
#include "link/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

bool enterValue(CFormValueDlg& dlg, CPrompter& prompter, QWidget* parent)
{
    // Each retry starts from the text last entered, so a rejected entry can be corrected instead
    // of retyped.
    QString entry = dlg.initialText();
    for (;;) {
        // A fresh input dialog is built on each pass and destroyed at the end of the pass.
        QInputDialog input(parent);
        input.setWindowTitle(dlg.caption());
        input.setLabelText(QStringLiteral("New Value:"));
        input.setInputMode(QInputDialog::TextInput);
        input.setTextValue(entry);
        if (input.exec() != QDialog::Accepted)
            return false;
        entry = input.textValue();
        QString message;
        // On failure, accept fills `message` with the reason shown in the warning.
        if (dlg.accept(entry, message))
            return true;
        // The dialog stays until a good value or Cancel.
        prompter.messageBox(message, dlg.caption(), CPrompter::Warning);
    }
}

bool chooseEntry(CEnumChoiceDlg& dlg, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(CEnumChoiceDlg::caption());
    // The widgets are created with new and are owned by the dialog once the layout adds them.
    auto* entries = new QComboBox;
    entries->addItems(dlg.texts);
    entries->setCurrentIndex(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(CEnumChoiceDlg::prompt()));
    layout->addWidget(entries);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // An empty text list leaves the current index at -1, which is treated like Cancel.
    if (dialog.exec() != QDialog::Accepted || entries->currentIndex() < 0)
        return false;
    dlg.index = entries->currentIndex();
    return true;
}

bool enterPassword(CPasswordDlg& dlg, QWidget* parent)
{
    bool ok = false;
    // The Password echo mode masks the typed characters. `ok` stays false when the user cancels.
    const QString entry =
        QInputDialog::getText(parent, dlg.title, CPasswordDlg::prompt(), QLineEdit::Password, QString(), &ok);
    if (!ok)
        return false;
    dlg.password = entry;
    return true;
}

bool chooseInsertKind(CInsertKindDlg& dlg, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(CInsertKindDlg::caption());
    auto* list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Item to insert"));
    list->addItems(dlg.texts);
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(CInsertKindDlg::prompt());
    // The buddy ties the label to the list for keyboard focus.
    prompt->setBuddy(list);
    layout->addWidget(prompt);
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Double-clicking a row accepts with that row current, like pressing OK.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    dlg.index = list->currentRow();
    return true;
}

} // namespace

namespace FormDialogs {

void registerIn(CDialogRegistry& registry)
{
    // The form window's own dialogs: closing the window cancels them.
    const auto window = CDialogRegistry::Owner::ActiveWindow;
    // enterValue already takes the registry's arguments. The other helpers are wrapped in lambdas
    // that drop the unused prompter.
    registry.add<CFormValueDlg>(enterValue, window);
    registry.add<CEnumChoiceDlg>(
        [](CEnumChoiceDlg& dlg, CPrompter&, QWidget* parent) { return chooseEntry(dlg, parent); }, window);
    registry.add<CPasswordDlg>(
        [](CPasswordDlg& dlg, CPrompter&, QWidget* parent) { return enterPassword(dlg, parent); }, window);
    registry.add<CInsertKindDlg>(
        [](CInsertKindDlg& dlg, CPrompter&, QWidget* parent) { return chooseInsertKind(dlg, parent); },
        window);
    // Every item property dialog, and the range, pen and entry dialogs they open: OK ("&Update") keeps the
    // dialog open until it passes; "&Delete" leaves it.
    registry.addDialog<CPropertyDlg, CPropertyDialog>(window);
}

} // namespace FormDialogs
