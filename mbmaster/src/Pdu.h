// Protocol data units: building a request from the caller's header and data words, telling the length of
// an answer from its function code, and checking an answer against its request. Framing-independent:
// RTU, ASCII, TCP and their Daniel/Enron/Omni variants share this code.
#pragma once

#include "mbmaster/mbmaster.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mbmaster {

/// Largest PDU (function code + data) of the Modbus application protocol.
constexpr size_t kMaxPdu = 253;

/// What the answer to a request must look like; enough to delimit it on the wire.
struct Expectation
{
    uint8_t slave = 0;
    uint8_t function = 0;
    bool wide = false;     ///< Daniel/Enron/Omni 32-bit registers: 4 bytes each on the wire
    bool raw = false;      ///< transparent mode: the answer is taken as it comes
    bool noAnswer = false; ///< serial broadcast: the slaves do not answer
};

/// A request PDU (function code and data, without slave) with the header it came from.
struct Request
{
    MbRequestHeader header{};
    std::array<uint8_t, kMaxPdu> pdu{};
    size_t pduSize = 0;
    Expectation expect;
};

/// Function codes the library sends as reads (byte count and data in the answer).
bool isReadFunction(uint8_t function);
/// Function codes the library sends as writes (the answer echoes the request).
bool isWriteFunction(uint8_t function);

/// What the request builders are told on modbus/TCP links, whose link record's protocol number is not
/// looked at: registers there are 16 bits, whatever the record says.
constexpr int kMbapProtocol = -1;

/// Builds a read request (functions 1, 2, 3, 4, 65). `protocol`: the link's MbProtocol, which decides
/// with MbIsLongRegisterBlock where registers are 32 bits; kMbapProtocol on modbus/TCP. Returns 0, or
/// the code that refuses it at once: 261 not a read function, 260 quantity 0 or beyond one frame, 258
/// block beyond address 65536.
int buildRead(const MbRequestHeader& header, int protocol, Request& out);

/// Builds a write request (functions 5, 6, 15, 16, 22) from the caller's data words (two words per
/// 32-bit register, low word first). `protocol` as for buildRead. Returns 0 or 261, 260, 258 as
/// buildRead.
int buildWrite(const MbRequestHeader& header, const uint16_t* data, int protocol, Request& out);

// A yes/no "Daniel" flag would silently become protocol 0 or 1: refused at compile time.
int buildRead(const MbRequestHeader&, bool, Request&) = delete;
int buildWrite(const MbRequestHeader&, const uint16_t*, bool, Request&) = delete;

/// Results of responsePduLength besides a length.
enum : int
{
    kNeedMore = 0,    ///< the bytes so far do not tell the length yet
    kUnknown = -1,    ///< a function whose answer length cannot be told: the frame ends by silence
    kImpossible = -2, ///< these bytes cannot begin an answer (byte count beyond one PDU)
};

/// Length of an answer PDU (function code included) from its first `available` bytes, per the
/// function code: exception 2; reads 2 + byte count; 5, 6, 15, 16: 5 (6 of a 32-bit register: 7);
/// 22: 7; a few diagnostic functions; kNeedMore, kUnknown or kImpossible otherwise.
int responsePduLength(const uint8_t* pdu, size_t available, bool wide);

/// Whether an answer may be the one to `request`, by what an answer carries: slave, function, and the
/// exact length; a read's byte count must be that of the requested quantity, a write's echo must name
/// the requested address (and quantity, for 15 and 16). An exception answer fits where slave and
/// function do. On links without transaction ids an answer that does not fit is no answer to the
/// request (a late one to an earlier request, another slave's) and is looked past.
bool answerFits(const Request& request, uint8_t slave, const uint8_t* pdu, size_t size);

/// An answer checked against its request.
struct Answer
{
    int code = 0; ///< 0, the slave's exception code, 267 another slave/function/quantity/length, 268 echo
                  ///< of another value
    MbRequestHeader header{}; ///< the request's own header, or the answer's where it differs
    int words = 0;            ///< data words delivered (reads)
};

/// Checks the answer `pdu` from `slave` against `request` and decodes read data into `words`: one word
/// per coil or input (0/1), one per register, two per 32-bit register (low word first).
Answer decodeAnswer(const Request& request, uint8_t slave, const uint8_t* pdu, size_t size, uint16_t* words,
                    int capacity);

} // namespace mbmaster
