#pragma once

#include "link/DialogModel.h"

#include <QString>
#include <QStringList>

// The "Custom Display" dialog of the form editor without its window: "Select Item to Insert:" from the
// kinds' texts, the first one selected at the start.
class CInsertKindDlg : public CDialogModel
{
public:
    explicit CInsertKindDlg(const QStringList& texts) : texts(texts) {}

    static QString caption() { return QStringLiteral("Custom Display"); }
    static QString prompt() { return QStringLiteral("Select Item to Insert:"); }

    QStringList texts;
    int index = 0; // the chosen kind
};
