#pragma once

#include "link/DialogModel.h"

#include <QStringList>

class CConnectionList;
class CQuorvel64Doc;

// The Display Definition dialog without its window: connection, slave, point type, address, length and
// scan rate, with the dialog's own (narrower) ranges.
class CArrayDlg : public CDialogModel
{
public:
    // Fills the fields from the document and the connection names from the list.
    void open(const CQuorvel64Doc& doc, const CConnectionList& list);
    // Range checks of OK; false with the message to show and the field to focus.
    enum Field
    {
        None,
        Slave,
        Address,
        Length,
        ScanRate
    };
    bool validate(QString& message, Field& field) const;
    // Writes a confirmed dialog into the document in the documented order, with hints 100 and 105.
    void apply(CQuorvel64Doc& doc) const;

    QStringList connections;
    int connectionIndex = -1; // none
    // The edits hold text: what the user typed is checked on OK.
    QString slave;
    int pointTypeIndex = 0;
    QString address;
    QString length;
    QString scanRate;
    bool seconds = false;
    bool definitionEnabled = true; // false for a custom form
};
