#pragma once

#include "link/DialogModel.h"

#include <QStringList>

class CConnectionList;

// The Select Connection dialog without its window: every connection name in list order, the last one
// preselected; "Select" is disabled when there is none.
class CDisconnectDlg : public CDialogModel
{
public:
    void fill(const CConnectionList& list);
    bool isSelectEnabled() const { return !names.isEmpty(); }
    QString selectedName() const { return names.value(selection); }

    QStringList names;
    int selection = -1;
};
