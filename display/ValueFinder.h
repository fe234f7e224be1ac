#pragma once

#include <QList>
#include <QString>

class CModbusMsg;

// Where a value shows up in a block of registers: "the device shows 230.5 on its display; which register
// is that?". Every numeric display format is tried in each of its byte and register orders at every register
// of the block, not only at the pairs a scan window lines up from the block's start, since that start is the
// user's guess. Binary and hex show the same number as unsigned decimal and are not listed apart.
class CValueFinder
{
public:
    struct Match
    {
        int index = 0;         // register of the block where the value starts
        int displayFormat = 0; // the format that reads it there
        QString label;         // the register's address label as the scan window shows it ("40001:")
        QString valueText;     // the value as that format shows it, without the padding of a line
        QString name;          // the point's name where the window's map gives one
        bool scaled = false;   // found as the point's scaled value (valueText has its unit)
    };

    // A number as typed: decimal with sign, fraction and exponent, or 0x hexadecimal. False for
    // anything else (empty, text, inf, nan).
    static bool parseNumber(const QString& text, double& value);

    // Every place in the answer `block` (a register read: its function, address, quantity and data)
    // where `value` appears within `tolerance` (0: exactly; for single floats, the value rounded to
    // single precision), ordered by register, then by format. Bit blocks hold no values: none.
    // `addressStyle`: ValueFormat::AddressStyle flags of the labels.
    static QList<Match> find(const CModbusMsg& block, double value, double tolerance, int addressStyle);
};
