#pragma once

#include <QString>
#include <QStringList>

class CFormValueDlg;

// What a running form asks the person at the screen: a value to write, an entry of a text enumeration,
// a password. The form window answers with dialogs; tests answer from a script.
class CFormPrompter
{
public:
    virtual ~CFormPrompter() = default;

    // Shows the value dialog until the entry passes the model's check or the user cancels. True with
    // the model's value set when confirmed.
    virtual bool enterValue(CFormValueDlg& dlg) = 0;
    // "Select New Value" from the texts, the first one selected at the start. True with the chosen index.
    virtual bool chooseEntry(const QStringList& texts, int& index) = 0;
    // A masked password entry under the title, empty at the start. True with the entry when confirmed.
    virtual bool enterPassword(const QString& title, QString& password) = 0;
};
