#pragma once

#include <QString>

class CPrompter;

// The AutoStart Enable dialog without its window: the path of the configuration file to restore at
// start-up, taken as typed, and "Browse", which fills it from an open-file dialog.
class CAutoStartDlg
{
public:
    // The file dialogs of configuration files start with this name and filter.
    static QString fileName() { return QStringLiteral("*.tst"); }
    static QString fileFilter() { return QStringLiteral("Configuration Files (*.tst);;All Files (*)"); }

    void browse(CPrompter& prompter);

    QString path;
};
