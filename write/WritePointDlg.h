#pragma once

#include "link/DialogModel.h"
#include "write/WriteRequest.h"

#include <QString>

#include <array>
#include <optional>

class CModbusMsg;

// One point to be written, as a scan window or a form item knows it: what it is, where it is, how it is
// shown and its current value.
struct CWritePoint
{
    // The kind of register a Daniel/Enron/Omni link has at a block's start address.
    enum class Register
    {
        Word,        // 16-bit (every register of a standard link)
        LongInteger, // one 32-bit integer per register
        LongFloat,   // one single-precision number per register
    };

    quint8 pointType = 3; // PointType: coil status or holding register (inputs cannot be written)
    quint8 slave = 1;
    qint64 address = 1; // of the point, or of the first register of a two- or four-register value
    int displayFormat = 2;
    int protocol = -1;                      // of the connection; Protocol::None without one
    bool hexAddresses = false;              // the window labels its points in hexadecimal
    Register registerKind = Register::Word; // of the point's own register
    // The current value as data words at increasing addresses, as many as the value spans; a 32-bit
    // register of a Daniel/Enron/Omni link: low word, high word.
    std::array<quint16, 4> words{};

    // The register kind at `address` (1-based) on a link of that protocol: of a block starting there, and
    // of a single register written there.
    static Register registerKindAt(int protocol, qint64 address);
    // Point `index` of a scan window's polled block (the definition holds the last answer); none for
    // inputs and for indices outside the block.
    static std::optional<CWritePoint> fromScan(const CModbusMsg& definition, int index, int displayFormat,
                                               int protocol);
};

// The single-point write dialogs without their windows: which dialog a point gets, its pre-filled
// fields, the checks of "&Update" and the request it confirms. The fields hold the edits' texts.
class CWritePointDlg : public CDialogModel
{
public:
    enum class Kind
    {
        Coil,         // "Write Coil": Off / On
        Unsigned,     // "Write Register": unsigned decimal
        Integer,      // "Write Register": signed decimal (also the signed 32-bit formats)
        Hex,          // "Write Register": 16-bit hexadecimal
        Binary,       // "Write Register": 16 check boxes
        Float,        // "Write Floating Pt."
        UnsignedLong, // "Write Unsigned Long Integer"
        LongHex,      // "Write Long Integer": 32-bit hexadecimal
    };
    enum class Field
    {
        None,
        Node,
        Address,
        Value,
    };

    // Chooses the dialog and pre-fills it; false for a point that cannot be written.
    bool open(const CWritePoint& point);

    Kind kind() const { return m_kind; }
    QString caption() const;
    // "Value:" or "Value, (HEX):"; empty for the coil and bit dialogs.
    QString valueLabel() const;
    bool isCoil() const { return m_kind == Kind::Coil; }
    // The scan window's label of the point an address text names ("40021", "00007", "0015H"), shown
    // beside the address field; empty while the text names no point.
    QString windowLabel(const QString& addressText) const;
    // Shown when the write is not taken: "Coil Write Failure" or "Register Write Failure".
    QString failureText() const;

    // A hexadecimal edit losing the focus: checks and takes the text. On a bad text returns false with
    // the message box's caption and text, and resets the text to the current value.
    bool checkHexValue(QString& caption, QString& message);

    // "&Update": checks Address, Value and Node in that order; false with the message and the field that
    // gets the focus. Once it succeeds, request() is what is written.
    // `caption` is the message box's caption when it is not the dialog's own ("Invalid HEX Character").
    bool validate(QString& message, Field& field, QString* caption = nullptr);
    CWriteRequest request() const;

    QString node;
    QString address;
    QString value;    // decimal, floating-point and hexadecimal dialogs
    bool on = false;  // coil
    quint16 bits = 0; // bit pattern, bit 15 first

private:
    enum class Request
    {
        Coil,         // function 5, one word 0 or 1
        Register,     // function 6, the low 16 bits
        Registers,    // function 16, 2 or 4 registers in the format's register order
        LongRegister, // function 16, one 32-bit register
    };
    QString hexText(quint64 v) const;

    int m_protocol = -1; // of the point's connection; decides the width of a register address
    Kind m_kind = Kind::Unsigned;
    bool m_hexAddresses = false;
    Request m_request = Request::Register;
    int m_count = 1;
    int m_format = 0; // the display format whose byte and register order a multi-register write takes
    bool m_double = false;
    bool m_signed32 = false; // Integer dialog on a 32-bit value
    quint64 m_current = 0;   // the hexadecimal dialogs' value as last taken
    // Taken by validate().
    quint8 m_slave = 1;
    quint16 m_address = 1;
    quint64 m_bits = 0; // the value's bits: 16, 32 or (double) 64
};
