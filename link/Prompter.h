#pragma once

#include <QString>

class CDialogModel;
class CFontRecord;

// Everything that waits for a person goes through here: message boxes, file choosers, colour and font
// choosers, and every modal dialog of a model (CDialogModel). The application answers with dialogs;
// tests install a scripted prompter and read what would have been shown.
class CPrompter
{
public:
    enum Icon
    {
        NoIcon,
        Information,
        Warning,
        Critical,
        Question
    };
    enum Buttons
    {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel
    };
    enum Answer
    {
        AnswerOk = 1,
        AnswerCancel = 2,
        AnswerYes = 6,
        AnswerNo = 7
    };

    virtual ~CPrompter() = default;

    virtual int messageBox(const QString& text, const QString& caption = QString(), Icon icon = Warning,
                           Buttons buttons = Ok) = 0;
    // Empty when cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter, const QString& directory) = 0;
    virtual QString saveFileName(const QString& caption, const QString& filter,
                                 const QString& suggestion) = 0;
    // True and the new value when confirmed.
    virtual bool chooseColour(quint32& colour) = 0;
    virtual bool chooseFont(CFontRecord& font) = 0;
    // Shows the dialog of `model` modally until it closes; true when the user confirmed it (OK,
    // "&Update", "Select"). The dialog's own checks keep it open; what it confirmed is in the model.
    virtual bool runDialog(CDialogModel& model) = 0;

    // A file that could not be read or written: the error's title on the first line, then the file and
    // why, so that the user knows which file failed.
    int fileError(const QString& title, const QString& path, const QString& reason = QString())
    {
        const QString where = reason.isEmpty() ? path : QStringLiteral("%1: %2").arg(path, reason);
        return messageBox(title + QLatin1Char('\n') + where, QString(), Critical, Ok);
    }
};
