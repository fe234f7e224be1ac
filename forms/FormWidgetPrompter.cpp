#include "forms/FormWidgetPrompter.h"

#include "forms/FormValueDlg.h"
#include "forms/PropertyDialog.h"
#include "write/ValueListDialog.h"
#include "write/WriteCommands.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

bool CFormWidgetPrompter::enterValue(CFormValueDlg& dlg)
{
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
        if (dlg.accept(entry, message))
            return true;
        // The dialog stays until a good value or Cancel.
        QMessageBox::warning(m_parent, dlg.caption(), message);
    }
}

bool CFormWidgetPrompter::chooseEntry(const QStringList& texts, int& index)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(m_parent, QStringLiteral("Write Modbus Variable"),
                                                 QStringLiteral("Select New Value"), texts, 0, false, &ok);
    if (!ok)
        return false;
    index = int(texts.indexOf(chosen));
    return index >= 0;
}

bool CFormWidgetPrompter::enterPassword(const QString& title, QString& password)
{
    bool ok = false;
    const QString entry = QInputDialog::getText(m_parent, title, QStringLiteral("Password:"),
                                                QLineEdit::Password, QString(), &ok);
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
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    index = list->currentRow();
    return true;
}

bool CFormWidgetPrompter::runDialog(CPropertyDlg& dlg)
{
    CPropertyDialog dialog(dlg, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

bool CFormWidgetPrompter::editValues(CValueListDlg& list, const QString& title)
{
    CPrompter& prompter = m_prompter;
    CValueListDialog dialog(
        list, [&prompter](CValueListDlg& l) { return CWriteCommands::loadPattern(l, prompter); },
        [&prompter](const CValueListDlg& l) { CWriteCommands::savePattern(l, prompter); }, prompter,
        m_parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}
