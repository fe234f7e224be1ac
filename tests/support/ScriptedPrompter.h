#pragma once

#include "link/Prompter.h"
#include "display/FontRecord.h"

#include <QStringList>

#include <deque>

// Records what would have been shown and answers from a script (OK / the first button by default).
class ScriptedPrompter : public CPrompter
{
public:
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
    QString nextFile()
    {
        if (files.empty())
            return QString();
        QString f = files.front();
        files.pop_front();
        return f;
    }
};
