#pragma once

#include "link/DialogModel.h"
#include "write/WriteRequest.h"

#include <QString>

class CModbusMsg;

// The "Mask Write Register" dialog without its window: node, address and the AND and OR masks of a
// mask write (function 22).
class CMaskWriteDlg : public CDialogModel
{
public:
    // Defaults: the definition's slave and address, AND all ones, OR none.
    void open(const CModbusMsg& definition);
    // Check box k of a group (0 the leftmost) stands for bit 15 - k of its mask.
    static bool boxChecked(quint16 mask, int box) { return (mask >> (15 - box)) & 1; }
    static void setBox(quint16& mask, int box, bool checked);

    // "&Update": node and address must be non-negative integers; false with the message. There is no
    // range check: the low 8 and 16 bits are sent.
    bool validate(QString& message) const;
    CWriteRequest request() const;

    QString node;
    QString address;
    quint16 andMask = 0xFFFF;
    quint16 orMask = 0x0000;
};
