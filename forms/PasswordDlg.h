#pragma once

#include "link/DialogModel.h"

#include <QString>

// A form's password entry without its window: a masked entry under the title, empty at the start.
class CPasswordDlg : public CDialogModel
{
public:
    explicit CPasswordDlg(const QString& title) : title(title) {}

    static QString prompt() { return QStringLiteral("Password:"); }

    QString title;
    QString password; // the entry when confirmed
};
