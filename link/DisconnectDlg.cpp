/*
 * Fills the model with every connection name in list order and preselects the last; an empty list
 * leaves the selection at -1.
 */
#include "link/DisconnectDlg.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"

void CDisconnectDlg::fill(const CConnectionList& list)
{
    names.clear();
    for (const auto& c : list.connections())
        names << c->name();
    selection = int(names.size()) - 1;
}
