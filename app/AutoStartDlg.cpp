#include "app/AutoStartDlg.h"

#include "link/Prompter.h"

void CAutoStartDlg::browse(CPrompter& prompter)
{
    const QString chosen = prompter.openFileName(QStringLiteral("Open"), fileFilter(), fileName());
    if (!chosen.isEmpty())
        path = chosen;
}
