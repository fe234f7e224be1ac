/*
 * browse replaces path only when a file is chosen; validate refuses a path that is blank after
 * trimming.
 */
#include "app/AutoStartDlg.h"

#include "link/Prompter.h"

void CAutoStartDlg::browse(CPrompter& prompter)
{
    const QString chosen = prompter.openFileName(QStringLiteral("Open"), fileFilter(), fileName());
    if (!chosen.isEmpty())
        path = chosen;
}

bool CAutoStartDlg::validate(QString& message) const
{
    if (!path.trimmed().isEmpty())
        return true;
    message = emptyPathMessage();
    return false;
}
