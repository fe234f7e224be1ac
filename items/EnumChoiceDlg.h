#pragma once

#include "link/DialogModel.h"

#include <QString>
#include <QStringList>

// The "Write Modbus Variable" dialog of a text enumeration without its window: "Select New Value" from
// the entries' texts, the first one selected at the start. The entry is chosen by its place in the
// list, since two entries may show the same text.
class CEnumChoiceDlg : public CDialogModel
{
public:
    explicit CEnumChoiceDlg(const QStringList& texts) : texts(texts) {}

    static QString caption() { return QStringLiteral("Write Modbus Variable"); }
    static QString prompt() { return QStringLiteral("Select New Value"); }

    QStringList texts;
    int index = 0; // the chosen entry
};
