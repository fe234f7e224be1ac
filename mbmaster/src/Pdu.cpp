#include "Pdu.h"

#include <algorithm>

namespace mbmaster {

namespace {

// Limits of one frame (Modbus application protocol 1.1b3, 6.1-6.16), and of the 32-bit variants: a
// PDU of at most 253 bytes.
constexpr int kMaxReadBits = 2000;      // byte count 250
constexpr int kMaxReadRegisters = 125;  // byte count 250
constexpr int kMaxReadWide = 62;        // byte count 248
constexpr int kMaxWriteBits = 1968;     // byte count 246
constexpr int kMaxWriteRegisters = 123; // byte count 246
constexpr int kMaxWriteWide = 61;       // byte count 244

uint16_t frameAddress(uint16_t address)
{
    // The header holds the 1-based point number; 0 stands for 65536.
    return static_cast<uint16_t>(address - 1);
}

bool beyondAddressSpace(uint16_t address, int quantity)
{
    return int(frameAddress(address)) + quantity > 65536;
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A 32-bit register from two caller words (low word first) to four wire bytes, most significant first.
void putWide(uint8_t* p, const uint16_t* words)
{
    put16(p, words[1]);
    put16(p + 2, words[0]);
}

void getWide(const uint8_t* p, uint16_t* words)
{
    words[0] = get16(p + 2);
    words[1] = get16(p);
}

/// Data bytes of a read answer for the requested quantity.
int readByteCount(const Request& request)
{
    const MbRequestHeader& h = request.header;
    if (h.function <= 2)
        return (h.quantity + 7) / 8;
    return h.quantity * (request.expect.wide ? 4 : 2);
}

/// The length of a write's echo: address and value (5, 6, 22: as long as the request), or address and
/// quantity (15, 16).
size_t echoLength(const Request& request)
{
    const uint8_t f = request.header.function;
    return f == 15 || f == 16 ? 5 : request.pduSize;
}

} // namespace

bool isReadFunction(uint8_t function)
{
    return (function >= 1 && function <= 4) || function == 65;
}

bool isWriteFunction(uint8_t function)
{
    return function == 5 || function == 6 || function == 15 || function == 16 || function == 22;
}

int buildRead(const MbRequestHeader& header, int protocol, Request& out)
{
    if (!isReadFunction(header.function))
        return MB_ERR_INVALID_POINT_TYPE;
    const bool bits = header.function <= 2;
    const bool wide = MbIsLongRegisterBlock(protocol, header.function, header.address);
    const int limit = bits ? kMaxReadBits : wide ? kMaxReadWide : kMaxReadRegisters;
    if (header.quantity == 0 || header.quantity > limit)
        return MB_ERR_INVALID_LENGTH;
    if (beyondAddressSpace(header.address, header.quantity))
        return MB_ERR_INVALID_ADDRESS;
    out.header = header;
    out.pdu[0] = header.function;
    put16(&out.pdu[1], frameAddress(header.address));
    put16(&out.pdu[3], header.quantity);
    out.pduSize = 5;
    out.expect = Expectation{header.slave, header.function, wide, false, false};
    return MB_OK;
}

int buildWrite(const MbRequestHeader& header, const uint16_t* data, int protocol, Request& out)
{
    if (!isWriteFunction(header.function))
        return MB_ERR_INVALID_POINT_TYPE;
    const bool wide = MbIsLongRegisterBlock(protocol, header.function, header.address);
    const int q = header.quantity;
    uint8_t* p = out.pdu.data();
    p[0] = header.function;
    put16(p + 1, frameAddress(header.address));
    switch (header.function) {
    case 5:
        if (q != 1)
            return MB_ERR_INVALID_LENGTH;
        put16(p + 3, data[0] ? 0xFF00 : 0x0000);
        out.pduSize = 5;
        break;
    case 6:
        if (q != 1)
            return MB_ERR_INVALID_LENGTH;
        if (wide) {
            putWide(p + 3, data);
            out.pduSize = 7;
        } else {
            put16(p + 3, data[0]);
            out.pduSize = 5;
        }
        break;
    case 15: {
        if (q == 0 || q > kMaxWriteBits)
            return MB_ERR_INVALID_LENGTH;
        const int bytes = (q + 7) / 8;
        put16(p + 3, static_cast<uint16_t>(q));
        p[5] = static_cast<uint8_t>(bytes);
        std::fill(p + 6, p + 6 + bytes, 0);
        for (int i = 0; i < q; ++i) {
            if (data[i])
                p[6 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        out.pduSize = 6 + bytes;
        break;
    }
    case 16: {
        if (q == 0 || q > (wide ? kMaxWriteWide : kMaxWriteRegisters))
            return MB_ERR_INVALID_LENGTH;
        const int bytes = q * (wide ? 4 : 2);
        put16(p + 3, static_cast<uint16_t>(q));
        p[5] = static_cast<uint8_t>(bytes);
        for (int i = 0; i < q; ++i) {
            if (wide)
                putWide(p + 6 + 4 * i, data + 2 * i);
            else
                put16(p + 6 + 2 * i, data[i]);
        }
        out.pduSize = 6 + bytes;
        break;
    }
    case 22:
        // The quantity counts the two masks: AND first, then OR.
        if (q != 2)
            return MB_ERR_INVALID_LENGTH;
        put16(p + 3, data[0]);
        put16(p + 5, data[1]);
        out.pduSize = 7;
        break;
    }
    if (beyondAddressSpace(header.address, header.function == 15 || header.function == 16 ? q : 1))
        return MB_ERR_INVALID_ADDRESS;
    out.header = header;
    out.expect = Expectation{header.slave, header.function, wide, false, false};
    return MB_OK;
}

int responsePduLength(const uint8_t* pdu, size_t available, bool wide)
{
    if (available < 1)
        return kNeedMore;
    const uint8_t function = pdu[0];
    if (function & 0x80)
        return 2; /* function + exception code */
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12: // get comm event log
    case 17: // report server id
    case 20: // read file record
    case 21: // write file record
    case 23: // read/write multiple registers
    case 65: {
        if (available < 2)
            return kNeedMore;
        const int length = 2 + pdu[1]; /* function + byte count + data */
        return length > int(kMaxPdu) ? kImpossible : length;
    }
    case 5:
    case 15:
    case 16:
    case 8:       // diagnostics: sub-function and one data word
    case 11:      // get comm event counter
        return 5; /* function + address + value or quantity */
    case 6:
        return wide ? 7 : 5;
    case 7:
        return 2; /* function + status byte */
    case 22:
        return 7; /* function + address + AND mask + OR mask */
    case 24: {
        if (available < 3)
            return kNeedMore;
        const int length = 3 + get16(pdu + 1); /* function + byte count (16 bits) + FIFO data */
        return length > int(kMaxPdu) ? kImpossible : length;
    }
    default:
        return kUnknown;
    }
}

bool answerFits(const Request& request, uint8_t slave, const uint8_t* pdu, size_t size)
{
    const MbRequestHeader& h = request.header;
    if (size < 2 || slave != h.slave || (pdu[0] & 0x7F) != h.function)
        return false;
    if (pdu[0] & 0x80)
        return size == 2; /* function + exception code */
    if (isReadFunction(h.function))
        return size == size_t(2) + pdu[1] &&
               pdu[1] == readByteCount(request); /* function + byte count + data */
    if (size != echoLength(request) || get16(pdu + 1) != get16(&request.pdu[1]))
        return false;
    return (h.function != 15 && h.function != 16) || get16(pdu + 3) == h.quantity;
}

Answer decodeAnswer(const Request& request, uint8_t slave, const uint8_t* pdu, size_t size, uint16_t* words,
                    int capacity)
{
    Answer a;
    a.header = request.header;
    const MbRequestHeader& h = request.header;
    if (size < 2) {
        a.code = MB_ERR_INVALID_RESPONSE;
        return a;
    }
    const uint8_t function = pdu[0] & 0x7F;
    if (slave != h.slave || function != h.function) {
        // Another slave or function: the header as it arrived, so that the connection's check acts on it.
        a.header.slave = slave;
        a.header.function = function;
        a.code = MB_ERR_INVALID_RESPONSE;
        return a;
    }
    if (pdu[0] & 0x80) {
        // An exception code 0 would read as success: it becomes 256, "Exception Response" as well.
        a.code = pdu[1] ? pdu[1] : 256;
        return a;
    }
    const bool wide = request.expect.wide;
    if (isReadFunction(h.function)) {
        const int byteCount = pdu[1];
        if (size_t(2 + byteCount) != size) {
            a.code = MB_ERR_INVALID_RESPONSE;
            a.header.quantity = 0;
            return a;
        }
        const bool bits = h.function <= 2;
        const int width = bits ? 0 : wide ? 4 : 2;
        const int expected = readByteCount(request);
        if (byteCount != expected) {
            // The quantity as the answer has it; 0 where the byte count holds no whole number of points.
            if (bits)
                a.header.quantity = static_cast<uint16_t>(byteCount * 8);
            else
                a.header.quantity = static_cast<uint16_t>(byteCount % width ? 0 : byteCount / width);
            a.code = MB_ERR_INVALID_RESPONSE;
            return a;
        }
        const uint8_t* d = pdu + 2;
        int n = 0;
        if (bits) {
            n = std::min<int>(h.quantity, capacity);
            for (int i = 0; i < n; ++i)
                words[i] = (d[i / 8] >> (i % 8)) & 1;
        } else if (wide) {
            n = std::min<int>(2 * h.quantity, capacity & ~1);
            for (int i = 0; i < n / 2; ++i)
                getWide(d + 4 * i, words + 2 * i);
        } else {
            n = std::min<int>(h.quantity, capacity);
            for (int i = 0; i < n; ++i)
                words[i] = get16(d + 2 * i);
        }
        a.words = n;
        return a;
    }
    // Writes: the answer echoes address and value (5, 6, 22) or address and quantity (15, 16), and
    // nothing more.
    if (size != echoLength(request)) {
        a.code = MB_ERR_INVALID_RESPONSE;
        return a;
    }
    const uint16_t address = get16(pdu + 1);
    if (address != get16(&request.pdu[1]))
        a.header.address = static_cast<uint16_t>(address + 1);
    switch (h.function) {
    case 15:
    case 16:
        if (get16(pdu + 3) != h.quantity)
            a.header.quantity = get16(pdu + 3);
        break;
    default:
        if (!std::equal(pdu + 3, pdu + size, request.pdu.begin() + 3)) {
            if (a.header.address == h.address) {
                a.code = MB_ERR_WRITE_FAILURE; // the slave echoes another value: not updated
                return a;
            }
        }
        break;
    }
    if (a.header.address != h.address || a.header.quantity != h.quantity)
        a.code = MB_ERR_INVALID_RESPONSE;
    return a;
}

} // namespace mbmaster
