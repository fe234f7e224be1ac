/*
 * Answers a form's questions with modal Qt dialogs over the form window: a text entry that repeats
 * until the value model accepts it, a combo box or list whose choice comes back as a position, a
 * masked password entry, and the property and value-list dialogs wrapped around their models. Each
 * method returns false when the dialog is cancelled, and then leaves its out-parameter as it was.
 */
#include "forms/FormWidgetPrompter.h"

#include "forms/FormValueDlg.h"
#include "forms/PropertyDialog.h"
#include "link/Prompter.h"
#include "write/ValueListDialog.h"
#include "write/WriteCommands.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

bool CFormWidgetPrompter::enterValue(CFormValueDlg& dlg)
{
    // Each round starts from the last text typed, so a rejected entry can be corrected rather than
    // retyped.
    QString entry = dlg.initialText();
    for (;;) {
        QInputDialog input(m_parent);
        input.setWindowTitle(dlg.caption());
        input.setLabelText(QStringLiteral("New Value:"));
        input.setInputMode(QInputDialog::TextInput);
        input.setTextValue(entry);
        if (input.exec() != QDialog::Accepted)
            return false;
        entry = input.textValue();
        QString message;
        // The model checks the text and fills in the message that is shown when it refuses it.
        if (dlg.accept(entry, message))
            return true;
        // The dialog stays until a good value or Cancel.
        m_prompter.messageBox(message, dlg.caption(), CPrompter::Warning);
    }
}

bool CFormWidgetPrompter::chooseEntry(const QStringList& texts, int& index)
{
    // The entry is chosen by its place in the list: two entries may show the same text.
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("Write Modbus Variable"));
    // The widgets are created without a parent; adding them to the layout installed on the dialog
    // gives them to the dialog, which deletes them.
    auto* entries = new QComboBox;
    entries->addItems(texts);
    entries->setCurrentIndex(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select New Value")));
    layout->addWidget(entries);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // An empty list leaves currentIndex at -1, which counts as no choice even after OK.
    if (dialog.exec() != QDialog::Accepted || entries->currentIndex() < 0)
        return false;
    index = entries->currentIndex();
    return true;
}

bool CFormWidgetPrompter::enterPassword(const QString& title, QString& password)
{
    bool ok = false;
    const QString entry = QInputDialog::getText(m_parent, title, QStringLiteral("Password:"),
                                                QLineEdit::Password, QString(), &ok);
    // On Cancel the caller's password keeps its previous value.
    if (!ok)
        return false;
    password = entry;
    return true;
}

bool CFormWidgetPrompter::chooseInsertKind(const QStringList& texts, int& index)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("Custom Display"));
    auto* list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Item to insert"));
    list->addItems(texts);
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(QStringLiteral("Select Item to Insert:"));
    prompt->setBuddy(list);
    layout->addWidget(prompt);
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click accepts the dialog at once, as OK does, with the current row.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    index = list->currentRow();
    return true;
}

bool CFormWidgetPrompter::runDialog(CPropertyDlg& dlg)
{
    // The model is shown by CPropertyDialog together with the prompter; the caller learns only
    // whether it was accepted.
    CPropertyDialog dialog(dlg, m_prompter, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

bool CFormWidgetPrompter::editValues(CValueListDlg& list, const QString& title)
{
    CPrompter& prompter = m_prompter;
    // Loading and saving a value pattern are handed to the dialog as callbacks that run
    // CWriteCommands with the same prompter.
    CValueListDialog dialog(
        list, [&prompter](CValueListDlg& l) { return CWriteCommands::loadPattern(l, prompter); },
        [&prompter](const CValueListDlg& l) { CWriteCommands::savePattern(l, prompter); }, prompter,
        m_parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}
