#include "forms/FormWidgetPrompter.h"

#include "forms/FormValueDlg.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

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
