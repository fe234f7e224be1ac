#pragma once

#include <QString>
#include <QStringList>

class CFormValueDlg;
class CPropertyDlg;
class CValueListDlg;

// What a form asks the person at the screen: a value to write, an entry of a text enumeration, a
// password; and in the editor the kind of item to insert, the item property dialogs and the value lists
// of a hot text's preset write. The form window answers with dialogs; tests answer from a script.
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

    // "Custom Display": "Select Item to Insert:" from the kind texts, the first one selected at the
    // start. True with the chosen index.
    virtual bool chooseInsertKind(const QStringList& texts, int& index) = 0;
    // Shows a property dialog until its OK passes or the user leaves it with "&Delete"; true when
    // confirmed.
    virtual bool runDialog(CPropertyDlg& dlg) = 0;
    // A coil or register value list under the title; true when confirmed.
    virtual bool editValues(CValueListDlg& list, const QString& title) = 0;
};
