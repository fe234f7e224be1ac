// The Modbus master library: framing and transports for serial lines, modems, modbus/TCP and Telnet
// serial servers. No Qt. One I/O thread serves every connection; the caller learns of finished requests
// through the completion callback and of connection events through the poster hook.
#pragma once

#include <cstdint>

extern "C" {

/// A connection or call handle; -1 means failure.
typedef int64_t MbHandle;

/// Request header, in and out: slave, function code, 1-based start address (0 stands for 65536), quantity.
#pragma pack(push, 1)
struct MbRequestHeader
{
    uint8_t slave;
    uint8_t function;
    uint16_t address;
    uint16_t quantity;
};
#pragma pack(pop)
static_assert(sizeof(MbRequestHeader) == 6);

/// Protocol numbers of the link record, the dial record and the serial connect calls.
enum MbProtocol : uint16_t
{
    MB_PROTOCOL_ASCII = 0,
    MB_PROTOCOL_RTU = 1,
    MB_PROTOCOL_DANIELS_ASCII = 2,
    MB_PROTOCOL_DANIELS_RTU = 3,
};

/// True when a request addresses 32-bit registers: under the Daniel/Enron/Omni protocols (2, 3), the
/// register functions (3, 4, 6, 16, 65) from 1-based start address 5001 on (0 stands for 65536). Such
/// registers are four bytes on the wire and two words (low word first) in the caller's data; the
/// integers at 5001-5999 and the floats above 7000 alike, and every block in between.
inline constexpr bool MbIsLongRegisterBlock(int protocol, uint8_t function, uint16_t address)
{
    const bool longRegisters = protocol == MB_PROTOCOL_DANIELS_ASCII || protocol == MB_PROTOCOL_DANIELS_RTU;
    const bool registerFunction =
        function == 3 || function == 4 || function == 6 || function == 16 || function == 65;
    return longRegisters && registerFunction && (address == 0 || address >= 5001);
}

/// Link record, 24 bytes, as passed to the TCP and Telnet connect calls and kept in files.
struct MbLinkRecord
{
    uint64_t window;   ///< window id that receives connection events
    uint32_t reserved; ///< 0
    uint32_t message;  ///< event message number, 0x401
    uint16_t protocol; ///< MbProtocol (Telnet: the framing inside the stream)
    uint16_t padding;
    uint32_t timeoutMs; ///< slave response time-out
};
static_assert(sizeof(MbLinkRecord) == 24);

/// Serial settings block, 28 bytes, as passed to the four serial connect calls and kept in files.
struct MbSerialSettings
{
    uint32_t baudRate;  ///< 110 ... 256000
    uint8_t parity;     ///< 0 none, 1 odd, 2 even
    uint8_t stopBits;   ///< 0 one, 2 two
    uint8_t wordLength; ///< 7 or 8
    uint8_t padding1;
    uint32_t waitForDsr;   ///< 0 or 1
    uint32_t waitForCts;   ///< 0 or 1
    uint32_t rtsControl;   ///< 0 disable, 1 enable, 2 handshake, 3 toggle, 65535 manual
    uint32_t dtrControl;   ///< 0 disable, 1 enable, 2 handshake
    uint8_t rtsOnDelayMs;  ///< after raising RTS, before the first character
    uint8_t rtsOffDelayMs; ///< after the last character, before releasing RTS
    uint16_t padding2;
};
static_assert(sizeof(MbSerialSettings) == 28);

/// Dial record, 76 bytes, as passed to DialCall.
#pragma pack(push, 4)
struct MbDialRecord
{
    char phoneNumber[56]; ///< zero-padded
    uint64_t window;
    uint32_t message;
    uint16_t protocol;
    uint16_t padding;
    uint32_t timeoutMs;
};
#pragma pack(pop)
static_assert(sizeof(MbDialRecord) == 76);

/// Connection events posted through the poster hook (message 0x401).
enum MbEvent : int
{
    MB_EVENT_CALL_CONNECTED = 1,   ///< lparam: handle of the new link
    MB_EVENT_CALL_FAILED = 2,      ///< call failed or dropped
    MB_EVENT_LINK_ESTABLISHED = 3, ///< lparam: handle
    MB_EVENT_LINK_TERMINATED = 4,  ///< lparam: handle
};

/// Message numbers: connection events and request completions.
enum : uint32_t
{
    MB_MSG_CONNECTION_EVENT = 0x401,
    MB_MSG_REQUEST_DONE = 0x402,
};

/// Completion codes the library reports (besides 0 and the slave's exception codes 1-255).
enum : int
{
    MB_OK = 0,
    MB_ERR_OVERRUN = 257, ///< a request while the connection's one request is still out
    MB_ERR_INVALID_ADDRESS = 258,
    MB_ERR_INVALID_SLAVE = 259,
    MB_ERR_INVALID_LENGTH = 260,
    MB_ERR_INVALID_POINT_TYPE = 261,
    MB_ERR_OUT_OF_MEMORY = 262,
    MB_ERR_TIMEOUT = 263,
    MB_ERR_INVALID_PROTOCOL = 264,
    MB_ERR_CHECKSUM = 265,
    MB_ERR_NOT_CONNECTED = 266,
    MB_ERR_INVALID_RESPONSE = 267,
    MB_ERR_WRITE_FAILURE = 268,
    MB_ERR_SERVER_NOT_AVAILABLE = 269,
    MB_ERR_UNINITIALIZED = 270, ///< no request has completed yet: there is no answer to fetch
};

/// After a broadcast (a write, or a raw frame, to slave 0 on a link of serial framing; no slave answers
/// it) the next request on the link waits at least this long, poll delay or not: the slaves' turnaround
/// time.
enum : int
{
    MB_BROADCAST_TURNAROUND_MS = 100,
};

/// Sizes the callers rely on.
enum : int
{
    MB_MAX_RESPONSE_WORDS = 2000,
    MB_MAX_RAW_FRAME = 540,
    MB_MAX_TRAFFIC_ENTRIES = 1024,
};

/// Called once per completed request, on the library's I/O thread. The two values go to ReadDebugData:
/// `tag` identifies the request's traffic, `count` is its number of traffic entries.
typedef void (*MbCompletionCallback)(MbHandle handle, uint32_t tag, uint32_t count);

/// The poster hook: delivers a connection event to the window named in a link or dial record.
/// Called on the library's I/O thread.
typedef void (*MbPoster)(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam);

// --- Configuration (set by the application at start-up) ---

void MbSetPoster(MbPoster poster);
/// Device path of COM port n (1-32); without an entry COM n is /dev/ttyS<n-1>.
void MbSetComPortPath(int port, const char* path);
/// Line device table: Hayes modems on serial devices. index from 0; an empty path removes the entry.
void MbSetLineDevice(int index, const char* name, const char* path);
/// How long a modem may take from the dial command to CONNECT before the call fails (default 60000 ms).
void MbSetDialTimeout(int ms);

// --- The 23 operations ---

MbHandle ConnectASCII(int comPort, int timeoutMs, const MbSerialSettings* settings);
MbHandle ConnectRTU(int comPort, int timeoutMs, const MbSerialSettings* settings);
MbHandle ConnectDanielsASCII(int comPort, int timeoutMs, const MbSerialSettings* settings);
MbHandle ConnectDanielsRTU(int comPort, int timeoutMs, const MbSerialSettings* settings);
/// `ipv4` in network byte order.
MbHandle ConnectTCP2(uint32_t ipv4, uint16_t servicePort, const MbLinkRecord* link);
MbHandle ConnectTelNet(uint32_t ipv4, uint16_t servicePort, const MbLinkRecord* link);
/// `host`: up to 200 characters (IPv6 address, IPv4 address or host name); `servicePort` decimal text.
MbHandle ConnectIP6(const char* host, const char* servicePort, const MbLinkRecord* link);
MbHandle ConnectTelNetIP6(const char* host, const char* servicePort, const MbLinkRecord* link);

// --- Beyond the 23 operations: more kinds of network link, and why a link ended ---

/// The serial framing of the link record's protocol (ASCII, RTU or their Daniel/Enron/Omni variants)
/// over a plain TCP socket, without Telnet and without MBAP header: the "raw" mode of serial-to-Ethernet
/// gateways. Events as for modbus/TCP.
MbHandle ConnectRawTCP(const char* host, const char* servicePort, const MbLinkRecord* link);

/// modbus/TCP frames over UDP, one frame per datagram, to `host` (IPv4, IPv6 or a name) and
/// `servicePort`. Events as for modbus/TCP: the link is established once the address is known. Answers
/// are matched by transaction id; late and doubled datagrams are dropped; a time-out sends nothing again.
MbHandle ConnectUDP(const char* host, const char* servicePort, const MbLinkRecord* link);

/// Files of a modbus/TCP security link, NUL-terminated paths; a null or empty path is not given.
struct MbTlsFiles
{
    const char* caFile;   ///< CA certificates (PEM) to verify the server; none: the system's store
    const char* certFile; ///< client certificate (PEM), sent when given
    const char* keyFile;  ///< its private key (PEM); none: the key is in certFile
};

/// modbus/TCP inside TLS 1.2 or later. The server's certificate is verified against the CA file (or the
/// system's store) and the host name or address. Events as for modbus/TCP; a handshake or verification
/// that fails ends the link (MB_EVENT_LINK_TERMINATED) and GetLinkError says why.
MbHandle ConnectTLS(const char* host, const char* servicePort, const MbLinkRecord* link,
                    const MbTlsFiles* files);

/// Why the link of a connection that is not yet closed ended or failed to open, as NUL-terminated text;
/// returns its length, 0 when the link has not ended, -1 for an unknown handle.
int GetLinkError(MbHandle handle, char* buffer, int size);

/// Why the last serial connect call (or dial) made on this thread could not open its line, as a
/// NUL-terminated sentence for the user: the device is in use (and by which process, where that can be
/// known), permission is denied (and the group that owns the device), the device is gone, or it is no
/// serial device. Returns its length; 0 when that call opened its line.
int GetOpenError(char* buffer, int size);

/// Whether the driver of a serial device has an RS-485 mode (the RTS-on-send delays through
/// TIOCSRS485): 1 yes, 0 no, -1 not known (the device cannot be opened, or is in use).
int MbSerialDriverHasRs485(const char* path);

/// The caller's thread reads the answers of a modbus/TCP link or a serial line itself, instead of the
/// library's I/O thread: one thread fewer woken for every answer. Returns a descriptor of the caller's
/// own (it closes it) that becomes readable when bytes arrive or the link ends; whenever it is, the
/// caller calls ServeConnection. -1 where the link cannot be read that way (Telnet, TLS, UDP, serial
/// framings over TCP, modem calls, serial lines that toggle RTS or wait for DSR) or is not up: the
/// callback goes on as before. Time-outs, the end of the link and what the silence after the bytes
/// tells on a serial line (a bad CRC, an answer of unknown length) still come through the callback.
int ReadOnCaller(MbHandle handle);
/// Reads what has arrived on a link given to ReadOnCaller, without blocking. Returns 1 when that
/// completed the outstanding request: `tag` and `count` are set as the callback would have had them, and
/// no callback comes for it; 0 when nothing completed; MB_ERR_NOT_CONNECTED when the link has ended or
/// the handle is unknown (the link's event follows as usual).
int ServeConnection(MbHandle handle, uint32_t* tag, uint32_t* count);

int NumberOfLineDevices(void);
/// Writes the NUL-terminated name of line device `index` into `buffer`; returns its length or -1.
int GetLineDeviceName(int index, char* buffer, int size);
MbHandle DialCall(int lineIndex, const MbDialRecord* dial);
/// Writes the state of the current (or last) call as text; returns its length.
int GetCallState(char* buffer, int room);
int AbortTheCall(MbHandle call);

int EnableModbusCallback(MbHandle handle, MbCompletionCallback callback);
/// 0: taken, the completion follows through the callback; else the completion code.
int PollMODBUS(MbHandle handle, const MbRequestHeader* header);
int WriteMODBUS(MbHandle handle, const MbRequestHeader* header, const uint16_t* data);
int WriteTransparentString(MbHandle handle, uint16_t length, const uint8_t* frame);
/// Completion code of the last request; header and up to `capacity` data words of the answer.
int MODBUSResponse(MbHandle handle, MbRequestHeader* header, uint16_t* data, int capacity);
int ReadTransparentResponse(MbHandle handle, int* length, uint8_t* frame, int capacity);
/// Fills `count` 16-bit entries (byte low, direction high: 0 sent, 1 received); returns the number filled.
int ReadDebugData(MbHandle handle, uint16_t* buffer, uint32_t tag, uint32_t count);
/// The library's poll delay in ms (250 at start): the pause between the end of one request and the
/// start of the next on every link to slow serial devices (serial, modem, Telnet, serial framing over
/// TCP) that has no delay of its own. modbus/TCP and TLS links do not wait it.
void SetPollDelay(int ms);
int GetPollDelay(void);
/// The poll delay of one link, in ms, in place of the default of its kind (above); below 0 the link
/// takes its default again. 0, or -1 when the handle is unknown.
int SetConnectionPollDelay(MbHandle handle, int ms);
/// The poll delay the link waits now (its own, or the default of its kind); -1 when the handle is unknown.
int GetConnectionPollDelay(MbHandle handle);
/// The response time-out of one link, in ms (up to 600000), for the requests sent from now on, in place
/// of the one its connect call gave; 0 or below: that one again. Returns the time-out in effect, or -1
/// when the handle is unknown.
int SetConnectionTimeout(MbHandle handle, int ms);
int CloseConnection(MbHandle handle);

} // extern "C"
