#pragma once

#include "link/DisplayFormats.h"
#include "mbmaster/mbmaster.h"

#include <QString>
#include <QtGlobal>

// The words the whole core speaks: completion codes, point types, display formats, update hints,
// protocol numbers and the few rules that depend on them. Values that travel in files, records and
// settings are fixed here once; everything else names them.

// Outcome of a request: 0 success, 1-255 the slave's exception code, 256 and above conditions of the
// library or of this program.
namespace Completion {
enum Code : qint32
{
    Success = MB_OK,
    NoSuchRequest = 256, // automation: no request has the handle
    // A slave's exception answer whose code byte was 0 (which would read as success); shown as an
    // exception. The library reports it as 256 too: the automation engine never sees one of its own.
    ExceptionZero = 256,
    Overrun = MB_ERR_OVERRUN, // an identical request of the same owner is still queued
    InvalidAddress = MB_ERR_INVALID_ADDRESS,
    InvalidSlave = MB_ERR_INVALID_SLAVE,
    InvalidLength = MB_ERR_INVALID_LENGTH,
    InvalidPointType = MB_ERR_INVALID_POINT_TYPE,
    OutOfMemory = MB_ERR_OUT_OF_MEMORY,
    Timeout = MB_ERR_TIMEOUT, // the slave did not answer in time
    InvalidProtocol = MB_ERR_INVALID_PROTOCOL,
    ChecksumError = MB_ERR_CHECKSUM,
    NotConnected = MB_ERR_NOT_CONNECTED,       // no open connection of the record's name
    InvalidResponse = MB_ERR_INVALID_RESPONSE, // the answer belongs to another request
    WriteFailure = MB_ERR_WRITE_FAILURE,
    ServerNotAvailable = MB_ERR_SERVER_NOT_AVAILABLE,
    Uninitialized = MB_ERR_UNINITIALIZED, // no answer yet
};
// Codes from the slave itself.
constexpr bool isException(qint32 code)
{
    return code >= 1 && code <= 255;
}
// The status text of a code, as the status line, message boxes, capture files, the print-out and the
// automation results show it; every exception code shares one text. Unknown codes give "".
QString text(qint32 code);
// The code's name for machine-readable output: "timeout", "exception", ...; "" for an unknown code.
QString name(qint32 code);
} // namespace Completion

// The point type of a scan definition, which is also the Modbus read function that polls it.
namespace PointType {
enum Code : quint8
{
    CoilStatus = 1,
    InputStatus = 2,
    HoldingRegister = 3,
    InputRegister = 4,
};
constexpr bool isBit(int functionCode)
{
    return functionCode == CoilStatus || functionCode == InputStatus;
}
constexpr bool isValid(int code)
{
    return code >= CoilStatus && code <= InputRegister;
}
} // namespace PointType

// Modbus function codes the core issues by name.
namespace FunctionCode {
enum Code : quint8
{
    WriteSingleCoil = 5,
    WriteSingleRegister = 6,
    WriteMultipleCoils = 15,
    WriteMultipleRegisters = 16,
    MaskWriteRegister = 22,
    AutomationRead = 65, // passed by automation clients, sent as a read
};
// Function codes below the first write, and the automation read, travel as reads.
constexpr bool isRead(int functionCode)
{
    return functionCode < WriteSingleCoil || functionCode == AutomationRead;
}
} // namespace FunctionCode

// Slave 0 on a link of serial framing (serial lines, modems, Telnet, RTU or ASCII over TCP) is the
// broadcast: every slave takes the write and none answers. On modbus/TCP unit 0 is an id like any other.
namespace Broadcast {
constexpr bool isBroadcast(int slave, bool modbusTcp)
{
    return slave == 0 && !modbusTcp;
}
// What a broadcast write that went out reports.
inline QString sentText()
{
    return QStringLiteral("broadcast sent (no answer expected)");
}
} // namespace Broadcast

// What changed in a scan document, as told to its views.
namespace UpdateHint {
enum Code : int
{
    NewData = 1,      // a poll completed or the connection was closed
    Definition = 100, // the whole definition may have changed
    Slave = 101,
    Address = 102,
    Length = 103,
    PointType = 104,
    ScanRate = 105, // restart the scan timer
    Colour = 106,
    Font = 107,
    DisplayOption = 108, // show data/traffic, display format, hex addresses
    WriteDone = 109,
    UserCommandDone = 110,
    ScriptCommandDone = 111,
    CountersReset = 112,
    LinkState = 113,     // the lost link of the document's connection: lost, an attempt failed, or back
    LinkCountdown = 114, // the same link's wait before the next attempt moved on by a second
};
} // namespace UpdateHint

// Protocol numbers of a connection: the framing on serial, modem and Telnet links.
namespace Protocol {
enum Code : int
{
    Ascii = MB_PROTOCOL_ASCII,
    Rtu = MB_PROTOCOL_RTU,
    LongAscii = MB_PROTOCOL_DANIELS_ASCII, // Daniel/Enron/Omni: 32-bit registers
    LongRtu = MB_PROTOCOL_DANIELS_RTU,
    None = -1, // no connection: the standard rules apply
};
constexpr bool isValid(int protocol)
{
    return protocol >= Ascii && protocol <= LongRtu;
}
constexpr bool hasLongRegisters(int protocol)
{
    return protocol == LongAscii || protocol == LongRtu;
}
constexpr bool isAsciiFraming(int protocol)
{
    return protocol == Ascii || protocol == LongAscii;
}
// A block of registers that such a link carries as 32-bit values, two data words each: register
// functions from start address 5001 on (a stored 0 is 65536).
constexpr bool isLongRegisterBlock(int protocol, int functionCode, quint16 storedAddress)
{
    return MbIsLongRegisterBlock(protocol, static_cast<uint8_t>(functionCode), storedAddress);
}
// Of such a block: 5001-5999 hold 32-bit integers, above 7000 floats.
constexpr bool isLongIntegerBlock(quint16 storedAddress)
{
    return storedAddress >= 5001 && storedAddress <= 5999;
}
constexpr bool isLongFloatBlock(quint16 storedAddress)
{
    return storedAddress == 0 || storedAddress > 7000;
}
} // namespace Protocol

// A stored start address of 0 stands for 65536.
constexpr qint64 startAddress(quint16 storedAddress)
{
    return storedAddress == 0 ? 65536 : storedAddress;
}
