#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class CModbusMsg;

// The texts of a scan window's lines: the address label of a point and its value text in every display
// format, both register orders and the 32-bit register ranges of the Daniel/Enron/Omni protocols. The
// data view, capture file and print-out all use these.
namespace ValueFormat {

// Reference prefix shown before addresses: 0 coil status, 1 input status, 4 holding registers, 3 input
// registers (0 for anything else).
int referencePrefix(int pointType);
// "01: COIL STATUS" ... "04: INPUT REGISTER"; empty for anything else.
QString pointTypeName(int pointType);

// How address labels are written: flags, so that a plain hexAddresses option passes for a style.
enum AddressStyle
{
    ReferenceAddresses = 0, // "40001:"
    HexAddresses = 1,       // " 0001H:"
    ProtocolAddresses = 2,  // as the protocol counts them, from 0: " 00000:" (with HexAddresses " 0000H:")
};
// The style of a window's display options (hexAddresses, protocolAddresses).
inline int addressStyle(int hexAddresses, int protocolAddresses)
{
    return (hexAddresses ? HexAddresses : 0) | (protocolAddresses ? ProtocolAddresses : 0);
}

// Label of point i of a block starting at the stored address (a stored 0 counts as 65536):
// "40001:" in decimal, " 0001H:" in hexadecimal, in `style` (AddressStyle flags).
QString addressLabel(int pointType, quint16 storedAddress, int i, int style);
// The same label appended to single-byte text (for output that is written at every poll).
void appendAddressLabel(QByteArray& out, int pointType, quint16 storedAddress, int i, int style);
// The print-out's label: always decimal, the stored address plus i (a stored 0 stays 0).
QString printLabel(int pointType, quint16 storedAddress, int i);
// The point address a label names, as the window shows labels of the point type: "40011" or "40011:"
// (the reference prefix, then the address) or "000BH" / "000BH:" (hexadecimal, any prefix); in the
// ProtocolAddresses style "10" / "000AH" (from 0) name the same point. None for text that is no such
// label or names an address outside 1 … 65536 + 1999.
std::optional<qint64> parseAddressLabel(const QString& label, int pointType, int style = ReferenceAddresses);
// The capture file's label of a whole scan: prefix and stored address, no colon ("40001").
QString captureLabel(int pointType, quint16 storedAddress);

// Value text of point i of the record; protocol is the connection's protocol number (-1 without one).
// A value of two or four registers starts where the window's block puts its pairs (even points, every
// fourth point); with `anchored` it starts at point i itself, as for a point that has a format of its
// own.
QString valueText(const CModbusMsg& record, int i, int displayFormat, int protocol, bool anchored = false);
void appendValueText(QByteArray& out, const CModbusMsg& record, int i, int displayFormat, int protocol,
                     bool anchored = false);
// The number that point i's value text shows, at full precision (a 16-bit register in Integer format as
// signed, in the other 16-bit formats as unsigned; 32-bit and 64-bit values in the format's register
// order). None when the line shows the address label alone (the second register of a pair, a pair
// without partner).
std::optional<double> value(const CModbusMsg& record, int i, int displayFormat, int protocol,
                            bool anchored = false);
// Whether that number is a single-precision float (for writing it back in its shortest form).
bool isSinglePrecision(const CModbusMsg& record, int i, int displayFormat, int protocol,
                       bool anchored = false);

// A single-precision value as the Floating Point formats show it.
QString floatText(double value);

} // namespace ValueFormat
