#pragma once

#include "forms/InsertKindDlg.h"
#include "forms/PasswordDlg.h"
#include "forms/PropertyDlg.h"
#include "items/EnumChoiceDlg.h"
#include "items/FormValueDlg.h"
#include "support/ScriptedPrompter.h"
#include "write/ValueListDlg.h"

#include <QStringList>

#include <deque>
#include <functional>

// Answers a form's dialogs on the scripted prompter from a script and records what was asked. An empty
// script cancels. Property dialogs are answered by the steps in `dialogs`: each fills the dialog it is
// given and says whether to press "&Update" (true) or "&Delete"; a refused OK is recorded and the next
// step answers the same dialog again.
class ScriptedFormAnswers
{
public:
    explicit ScriptedFormAnswers(ScriptedPrompter& prompter)
    {
        prompter.on<CFormValueDlg>([this](CFormValueDlg& dlg) {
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
        });
        prompter.on<CEnumChoiceDlg>([this](CEnumChoiceDlg& dlg) {
            offered = dlg.texts;
            return next(choices, dlg.index);
        });
        prompter.on<CPasswordDlg>([this](CPasswordDlg& dlg) {
            passwordTitles << dlg.title;
            return next(passwords, dlg.password);
        });
        prompter.on<CInsertKindDlg>([this](CInsertKindDlg& dlg) {
            offered = dlg.texts;
            return next(kinds, dlg.index);
        });
        prompter.on<CPropertyDlg>([this](CPropertyDlg& dlg) {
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
        });
        prompter.on<CValueListDlg>([this](CValueListDlg& list) {
            captions << list.caption();
            if (lists.empty())
                return false;
            const auto step = lists.front();
            lists.pop_front();
            return step(list);
        });
    }
    ScriptedFormAnswers(const ScriptedFormAnswers&) = delete;
    ScriptedFormAnswers& operator=(const ScriptedFormAnswers&) = delete;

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

private:
    template <class T> static bool next(std::deque<T>& script, T& answer)
    {
        if (script.empty())
            return false;
        answer = script.front();
        script.pop_front();
        return true;
    }
};
