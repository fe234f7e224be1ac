#pragma once

#include "forms/FormPrompter.h"
#include "forms/FormValueDlg.h"
#include "forms/PropertyDlg.h"
#include "write/ValueListDlg.h"

#include <QStringList>

#include <deque>
#include <functional>

// Answers a form's questions from a script and records what was asked. An empty script cancels.
// Property dialogs are answered by the steps in `dialogs`: each fills the dialog it is given and says
// whether to press "&Update" (true) or "&Delete"; a refused OK is recorded and the next step answers
// the same dialog again.
class ScriptedFormPrompter : public CFormPrompter
{
public:
    bool enterValue(CFormValueDlg& dlg) override
    {
        asked << dlg.initialText();
        // Like the dialog: entries are tried until one passes or the script runs out (Cancel).
        while (!values.empty()) {
            const QString entry = values.front();
            values.pop_front();
            QString message;
            if (dlg.accept(entry, message))
                return true;
            refusals << message;
        }
        return false;
    }
    bool chooseEntry(const QStringList& texts, int& index) override
    {
        offered = texts;
        if (choices.empty())
            return false;
        index = choices.front();
        choices.pop_front();
        return true;
    }
    bool enterPassword(const QString& title, QString& password) override
    {
        passwordTitles << title;
        if (passwords.empty())
            return false;
        password = passwords.front();
        passwords.pop_front();
        return true;
    }

    bool chooseInsertKind(const QStringList& texts, int& index) override
    {
        offered = texts;
        if (kinds.empty())
            return false;
        index = kinds.front();
        kinds.pop_front();
        return true;
    }
    bool runDialog(CPropertyDlg& dlg) override
    {
        captions << dlg.caption();
        while (!dialogs.empty()) {
            const auto step = dialogs.front();
            dialogs.pop_front();
            if (!step(dlg))
                return false;
            QString message;
            if (dlg.accept(message))
                return true;
            refusals << message;
        }
        return false;
    }
    bool editValues(CValueListDlg& list, const QString& title) override
    {
        captions << title;
        if (lists.empty())
            return false;
        const auto step = lists.front();
        lists.pop_front();
        return step(list);
    }

    std::deque<int> kinds;
    std::deque<std::function<bool(CPropertyDlg&)>> dialogs;
    std::deque<std::function<bool(CValueListDlg&)>> lists;
    QStringList captions;
    std::deque<QString> values;
    std::deque<int> choices;
    std::deque<QString> passwords;
    QStringList asked;
    QStringList refusals;
    QStringList offered;
    QStringList passwordTitles;
};
