#pragma once

#include "link/DialogModel.h"

#include <QString>

class CPrompter;

// The AutoStart Enable dialog without its window: the path of the configuration file to restore at
// start-up, taken as typed, and "Browse", which fills it from an open-file dialog.
class CAutoStartDlg : public CDialogModel
{
public:
    // The file dialogs of configuration files start with this name and filter.
    static QString fileName() { return QStringLiteral("*.tst"); }
    static QString fileFilter() { return QStringLiteral("Configuration Files (*.tst);;All Files (*)"); }

    void browse(CPrompter& prompter);
    // OK: any path is taken as typed, but not an empty one, which would restore nothing at start-up.
    // False with the message to show.
    bool validate(QString& message) const;
    static QString emptyPathMessage()
    {
        return QStringLiteral("Enter the path of the configuration file to load at start-up.");
    }

    QString path;
};
