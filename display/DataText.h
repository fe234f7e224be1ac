#pragma once

#include <QString>

#include <vector>

class CModbusMsg;

// A data line's two parts as plain text, for the clipboard and for screen readers: the address label
// without its colon ("40001", "0001H") and the value without the brackets and padding of the drawn
// line ("00012", "000CH", "3.1416"). Both follow the window's display format and address style.
namespace DataText {

QString label(const CModbusMsg& record, int i, int addressStyle);
// Empty where the line shows the address label alone (the second register of a pair).
QString value(const CModbusMsg& record, int i, int displayFormat, int protocol);

// The clipboard's text of `points`: one line per point that shows a value, "label<TAB>value", each
// ended by a newline. Points outside the block and lines without a value are left out.
QString clipboard(const CModbusMsg& record, const std::vector<int>& points, int displayFormat, int protocol,
                  int addressStyle);

} // namespace DataText
