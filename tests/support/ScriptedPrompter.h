#pragma once

#include "link/DialogModel.h"
#include "link/FontRecord.h"
#include "link/Prompter.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <typeindex>
#include <vector>

// Records what would have been shown and answers from a script (OK / the first button by default).
// Dialogs are answered by their model's type: on<Model>() installs the answer for models of that class
// and its subclasses; a dialog without an answer is cancelled.
class ScriptedPrompter : public CPrompter
{
public:
    // `answer` fills the model as the user would and returns whether the dialog was confirmed. It
    // replaces an earlier answer for the same type; the latest answer that fits a model is taken.
    template <class Model> void on(std::function<bool(Model&)> answer)
    {
        const std::type_index type(typeid(Model));
        std::erase_if(m_dialogAnswers, [&type](const DialogAnswer& a) { return a.type == type; });
        m_dialogAnswers.push_back(
            {type, [answer = std::move(answer)](CDialogModel& model) -> std::optional<bool> {
                 if (auto* m = dynamic_cast<Model*>(&model))
                     return answer(*m);
                 return std::nullopt;
             }});
    }
    // How many dialogs of models of exactly that class were shown.
    template <class Model> int shownCount() const
    {
        int n = 0;
        for (const std::type_index& t : m_shown)
            n += t == std::type_index(typeid(Model)) ? 1 : 0;
        return n;
    }

    bool runDialog(CDialogModel& model) override
    {
        m_shown.emplace_back(typeid(model));
        for (auto it = m_dialogAnswers.rbegin(); it != m_dialogAnswers.rend(); ++it) {
            if (const std::optional<bool> confirmed = it->answer(model))
                return *confirmed;
        }
        return false;
    }

    int messageBox(const QString& text, const QString& caption, Icon, Buttons buttons) override
    {
        messages << text;
        captions << caption;
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == YesNo || buttons == YesNoCancel ? AnswerYes : AnswerOk;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return nextFile(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return nextFile(); }
    bool chooseColour(quint32& colour) override
    {
        if (colours.empty())
            return false;
        colour = colours.front();
        colours.pop_front();
        return true;
    }
    bool chooseFont(CFontRecord& font) override
    {
        if (fonts.empty())
            return false;
        font = fonts.front();
        fonts.pop_front();
        return true;
    }

    QStringList messages;
    QStringList captions; // one per message, empty for the default caption
    std::deque<int> answers;
    std::deque<QString> files;
    std::deque<quint32> colours;
    std::deque<CFontRecord> fonts;

private:
    struct DialogAnswer
    {
        std::type_index type;
        std::function<std::optional<bool>(CDialogModel&)> answer;
    };
    std::vector<DialogAnswer> m_dialogAnswers;
    std::vector<std::type_index> m_shown; // the model of each dialog shown, by its own class

    QString nextFile()
    {
        if (files.empty())
            return QString();
        QString f = files.front();
        files.pop_front();
        return f;
    }
};
