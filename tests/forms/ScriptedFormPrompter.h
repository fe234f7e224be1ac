#pragma once

#include "forms/FormPrompter.h"
#include "forms/FormValueDlg.h"

#include <QStringList>

#include <deque>

// Answers a form's questions from a script and records what was asked. An empty script cancels.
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

    std::deque<QString> values;
    std::deque<int> choices;
    std::deque<QString> passwords;
    QStringList asked;
    QStringList refusals;
    QStringList offered;
    QStringList passwordTitles;
};
