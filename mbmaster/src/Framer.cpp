#include "Framer.h"

#include "mbmaster/Checksum.h"

#include <algorithm>

namespace mbmaster {

namespace {

// RTU answers are looked for in at most this many recent bytes; older ones are garbage by then.
constexpr size_t kRtuKeep = 1024;
// Transparent answers are cut at what the caller can take.
constexpr size_t kRawLimit = MB_MAX_RAW_FRAME;
// ':' + 2 hex digits for each of slave, 253 PDU bytes and LRC + CR LF.
constexpr size_t kAsciiMaxText = 1 + 2 * (1 + kMaxPdu + 1) + 2;

bool crcOk(const uint8_t* frame, size_t size)
{
    if (size < 3)
        return false;
    const uint16_t crc = crc16(frame, size - 2);
    return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

int hexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void putHex(Bytes& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out.push_back(static_cast<uint8_t>(digits[byte >> 4]));
    out.push_back(static_cast<uint8_t>(digits[byte & 0xF]));
}

} // namespace

std::unique_ptr<Framer> makeFramer(bool mbapFraming, int protocol, uint32_t rtuGapUs)
{
    if (mbapFraming)
        return std::make_unique<TcpFramer>();
    if (protocol == MB_PROTOCOL_ASCII || protocol == MB_PROTOCOL_DANIELS_ASCII)
        return std::make_unique<AsciiFramer>();
    return std::make_unique<RtuFramer>(rtuGapUs);
}

MbRequestHeader Framer::rawRequestHeader(const uint8_t* frame, size_t size) const
{
    /* slave + function code + ... */
    return {frame[0], size > 1 ? frame[1] : uint8_t(0), 0, 0};
}

void Framer::setAnswer(uint8_t slave, const uint8_t* pdu, size_t size)
{
    m_slave = slave;
    m_pduSize = std::min(size, m_pdu.size());
    std::copy_n(pdu, m_pduSize, m_pdu.begin());
}

// --- RTU ---

void RtuFramer::encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire)
{
    /* slave + function code + data + 2 bytes CRC, low byte first */
    wire.clear();
    wire.push_back(slave);
    wire.insert(wire.end(), pdu, pdu + size);
    const uint16_t crc = crc16(wire.data(), wire.size());
    wire.push_back(static_cast<uint8_t>(crc & 0xFF));
    wire.push_back(static_cast<uint8_t>(crc >> 8));
}

bool RtuFramer::encodeRaw(const uint8_t* frame, size_t size, Bytes& wire)
{
    wire.assign(frame, frame + size);
    return size > 0;
}

void RtuFramer::expect(const Expectation& e)
{
    m_expect = e;
    m_buffer.clear();
    m_raw.clear();
    m_pduSize = 0;
    m_taken = 0;
    m_done = false;
}

Framer::Status RtuFramer::resume()
{
    if (!m_done || m_expect.raw)
        return Status::NeedMore;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(std::min(m_taken, m_buffer.size())));
    m_taken = 0;
    m_pduSize = 0;
    m_done = false;
    return scan();
}

Framer::Status RtuFramer::feed(const uint8_t* data, size_t size)
{
    if (m_done)
        return Status::NeedMore;
    if (m_expect.raw) {
        const size_t room = kRawLimit - m_buffer.size();
        m_buffer.insert(m_buffer.end(), data, data + std::min(size, room));
        if (m_buffer.size() >= kRawLimit)
            return silence(); // the caller cannot take more: the answer ends here
    } else {
        if (size >= kRtuKeep) {
            m_buffer.assign(data + size - kRtuKeep, data + size);
        } else {
            if (m_buffer.size() + size > kRtuKeep)
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + (m_buffer.size() + size - kRtuKeep));
            m_buffer.insert(m_buffer.end(), data, data + size);
        }
    }
    return scan();
}

Framer::Status RtuFramer::take(size_t offset, size_t length)
{
    const uint8_t* frame = m_buffer.data() + offset;
    if (m_expect.raw)
        m_raw.assign(frame, frame + length);
    setAnswer(frame[0], frame + 1, length - 3);
    m_taken = offset + length;
    m_done = true;
    return Status::Complete;
}

Framer::Status RtuFramer::scan()
{
    const size_t n = m_buffer.size();
    const uint8_t* b = m_buffer.data();
    // A raw answer is taken as it arrived, from its first byte. Others may follow garbage; a later start
    // must at least name the expected slave and function, so that data bytes inside a longer frame are
    // not mistaken for a frame of their own.
    const size_t lastStart = m_expect.raw ? 0 : n;
    for (size_t off = 0; off <= lastStart && off + 4 <= n; ++off) {
        if (off > 0 && (b[off] != m_expect.slave || (b[off + 1] & 0x7F) != m_expect.function))
            continue;
        const int pduLength = responsePduLength(b + off + 1, n - off - 1, m_expect.wide);
        if (pduLength <= 0)
            continue;
        const size_t total = 1 + size_t(pduLength) + 2; /* slave + PDU + CRC */
        if (n - off >= total && crcOk(b + off, total))
            return take(off, total);
    }
    return Status::NeedMore;
}

Framer::Status RtuFramer::silence()
{
    if (m_done || m_buffer.empty())
        return Status::NeedMore;
    const size_t n = m_buffer.size();
    const uint8_t* b = m_buffer.data();
    if (m_expect.raw) {
        // Silence ends a raw answer, whatever it holds.
        m_raw = m_buffer;
        m_done = true;
        if (!crcOk(b, n))
            return Status::Bad;
        setAnswer(b[0], b + 1, n - 3);
        return Status::Complete;
    }
    // An answer whose length the function code does not tell ends here.
    for (size_t off = 0; off + 4 <= n; ++off) {
        if (off > 0 && (b[off] != m_expect.slave || (b[off + 1] & 0x7F) != m_expect.function))
            continue;
        if (n - off - 3 <= kMaxPdu && crcOk(b + off, n - off))
            return take(off, n - off);
    }
    // A frame of known length that has only partly arrived keeps waiting until the time-out: USB serial
    // adapters deliver in bursts with gaps longer than 3.5 characters.
    if (n < 2)
        return Status::NeedMore;
    const int pduLength = responsePduLength(b + 1, n - 1, m_expect.wide);
    if (pduLength == kNeedMore || (pduLength > 0 && n < 1 + size_t(pduLength) + 2))
        return Status::NeedMore;
    m_raw = m_buffer;
    m_done = true;
    return Status::Bad;
}

uint32_t RtuFramer::silenceGapUs() const
{
    return (!m_done && !m_buffer.empty()) ? m_gapUs : 0;
}

// --- ASCII ---

void AsciiFramer::encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire)
{
    /* ':' + slave + function code + data + LRC, two hex digits each, + CR LF */
    wire.clear();
    wire.push_back(':');
    putHex(wire, slave);
    uint8_t sum = slave;
    for (size_t i = 0; i < size; ++i) {
        putHex(wire, pdu[i]);
        sum = static_cast<uint8_t>(sum + pdu[i]);
    }
    putHex(wire, static_cast<uint8_t>(-sum));
    wire.push_back('\r');
    wire.push_back('\n');
}

bool AsciiFramer::encodeRaw(const uint8_t* frame, size_t size, Bytes& wire)
{
    wire.assign(frame, frame + size);
    return size > 0;
}

MbRequestHeader AsciiFramer::rawRequestHeader(const uint8_t* frame, size_t size) const
{
    if (size < 5)
        return Framer::rawRequestHeader(frame, size);
    /* ':' + slave + function code, two hex digits each */
    const auto byteAt = [frame](size_t i) {
        return static_cast<uint8_t>(std::max(hexValue(frame[i]), 0) << 4 |
                                    std::max(hexValue(frame[i + 1]), 0));
    };
    return {byteAt(1), byteAt(3), 0, 0};
}

void AsciiFramer::expect(const Expectation& e)
{
    m_expect = e;
    m_text.clear();
    m_rest.clear();
    m_raw.clear();
    m_pduSize = 0;
    m_inFrame = false;
    m_done = false;
}

Framer::Status AsciiFramer::resume()
{
    if (!m_done || m_expect.raw)
        return Status::NeedMore;
    m_done = false;
    m_pduSize = 0;
    Bytes rest;
    rest.swap(m_rest);
    return feed(rest.data(), rest.size());
}

Framer::Status AsciiFramer::feed(const uint8_t* data, size_t size)
{
    if (m_done)
        return Status::NeedMore;
    const size_t limit = m_expect.raw ? kRawLimit : kAsciiMaxText;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == ':') {
            // A colon always starts a frame, also in the middle of a broken one.
            m_text.assign(1, ':');
            m_inFrame = true;
            continue;
        }
        if (!m_inFrame)
            continue; // garbage between frames
        m_text.push_back(c);
        if (c == '\n') {
            const Status s = endOfLine();
            if (s != Status::NeedMore) {
                m_rest.assign(data + i + 1, data + size);
                return s;
            }
        } else if (m_text.size() >= limit) {
            if (m_expect.raw) {
                m_raw = m_text;
                m_done = true;
                return Status::Bad;
            }
            m_inFrame = false;
            m_text.clear();
        }
    }
    return Status::NeedMore;
}

Framer::Status AsciiFramer::endOfLine()
{
    m_inFrame = false;
    const size_t n = m_text.size();
    // ':' hex... CR LF with slave, function and LRC at least.
    bool ok = n >= 1 + 6 + 2 && m_text[n - 2] == '\r' && (n - 3) % 2 == 0;
    uint8_t bytes[kMaxAnswer / 2];
    size_t count = 0;
    for (size_t i = 1; ok && i + 1 < n - 2; i += 2) {
        const int hi = hexValue(m_text[i]);
        const int lo = hexValue(m_text[i + 1]);
        if (hi < 0 || lo < 0 || count >= sizeof bytes)
            ok = false;
        else
            bytes[count++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    ok = ok && count >= 3 && lrc(bytes, count - 1) == bytes[count - 1];
    if (!ok && !m_expect.raw) {
        // Also a frame that is not hex at all: bad, as a frame with a wrong LRC.
        m_raw = m_text;
        m_done = true;
        return Status::Bad;
    }
    m_raw = m_text;
    m_done = true;
    if (!ok)
        return Status::Bad;
    setAnswer(bytes[0], bytes + 1, count - 2);
    return Status::Complete;
}

Framer::Status AsciiFramer::silence()
{
    if (m_done || !m_inFrame)
        return Status::NeedMore;
    if (m_expect.raw) {
        m_raw = m_text;
        m_done = true;
        return Status::Bad;
    }
    // More than one second between two characters: the frame is dropped.
    m_inFrame = false;
    m_text.clear();
    return Status::NeedMore;
}

uint32_t AsciiFramer::silenceGapUs() const
{
    return (m_inFrame && !m_done) ? kInterCharacterLimitUs : 0;
}

// --- modbus/TCP ---

namespace {
void putMbap(Bytes& wire, uint16_t tid, size_t length, uint8_t unit)
{
    /* transaction id, protocol id 0, length of unit id + PDU, unit id */
    wire.clear();
    wire.push_back(static_cast<uint8_t>(tid >> 8));
    wire.push_back(static_cast<uint8_t>(tid));
    wire.push_back(0);
    wire.push_back(0);
    wire.push_back(static_cast<uint8_t>(length >> 8));
    wire.push_back(static_cast<uint8_t>(length));
    wire.push_back(unit);
}
} // namespace

void TcpFramer::encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire)
{
    putMbap(wire, ++m_tid, 1 + size, slave);
    wire.insert(wire.end(), pdu, pdu + size);
}

bool TcpFramer::rawFits(size_t size) const
{
    /* slave + function code + 2 bytes CRC at least; PDU = size - slave - CRC */
    return size >= 4 && size - 3 <= kMaxPdu;
}

bool TcpFramer::encodeRaw(const uint8_t* frame, size_t size, Bytes& wire)
{
    // The CRC goes, the MBAP header comes.
    if (!rawFits(size))
        return false;
    encode(frame[0], frame + 1, size - 3, wire);
    return true;
}

void TcpFramer::expect(const Expectation& e)
{
    m_expect = e;
    // A frame cut short stays: its tail may come with the answer to this request. After a bad header
    // the stream starts afresh.
    if (m_lost)
        m_buffer.clear();
    m_lost = false;
    m_carried = !m_buffer.empty();
    m_raw.clear();
    m_pduSize = 0;
    m_stale = 0;
    m_done = false;
}

namespace {
/// The length of the frame at `f` (header and unit id + PDU), 0 while its header is incomplete, -1 for a
/// header that cannot be Modbus (protocol id other than 0, length out of range).
long mbapFrameLength(const uint8_t* f, size_t left)
{
    if (left >= 4 && (f[2] != 0 || f[3] != 0))
        return -1;
    if (left < 6)
        return 0;
    const size_t length = size_t(f[4]) << 8 | f[5]; /* unit id + PDU */
    if (length < 2 || length > 1 + kMaxPdu)
        return -1;
    return long(6 + length);
}
} // namespace

size_t TcpFramer::findHeader(const uint8_t* b, size_t n) const
{
    /* transaction id of the request, protocol id 0, a length that Modbus allows */
    for (size_t at = 0; at + 6 <= n; ++at) {
        const uint8_t* f = b + at;
        if ((f[0] << 8 | f[1]) == m_tid && mbapFrameLength(f, 6) > 0)
            return at;
    }
    return n;
}

void TcpFramer::between(const uint8_t* data, size_t size)
{
    if (m_lost)
        return;
    m_buffer.insert(m_buffer.end(), data, data + size);
    skipWholeFrames();
}

void TcpFramer::skipWholeFrames()
{
    size_t used = 0;
    for (;;) {
        const long length = mbapFrameLength(m_buffer.data() + used, m_buffer.size() - used);
        if (length < 0) {
            m_buffer.clear();
            m_lost = true;
            return;
        }
        if (length == 0 || m_buffer.size() - used < size_t(length))
            break;
        used += size_t(length);
        ++m_stale;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + used);
}

Framer::Status TcpFramer::feed(const uint8_t* data, size_t size)
{
    if (m_done) {
        between(data, size);
        return Status::NeedMore;
    }
    if (m_carried)
        return feedCarried(data, size);
    const uint8_t* b = data;
    size_t n = size;
    // Whole frames straight from the caller's chunk; only a split frame is copied.
    if (!m_buffer.empty()) {
        m_buffer.insert(m_buffer.end(), data, data + size);
        b = m_buffer.data();
        n = m_buffer.size();
    }
    size_t used = 0;
    Status status = Status::NeedMore;
    while (status == Status::NeedMore) {
        const uint8_t* f = b + used;
        const size_t left = n - used;
        const long frame = mbapFrameLength(f, left);
        if (frame < 0) {
            status = Status::Bad; // not Modbus
            break;
        }
        if (frame == 0 || left < size_t(frame))
            break;
        used += size_t(frame);
        if ((f[0] << 8 | f[1]) != m_tid) {
            ++m_stale; // a late answer to an earlier request
            continue;
        }
        take(f, size_t(frame));
        status = Status::Complete;
    }
    if (status == Status::Bad) {
        m_buffer.clear();
        m_lost = true;
        m_done = true;
        return status;
    }
    // What follows the answer (a doubled answer, the start of another) is followed as the stream goes on.
    if (m_buffer.empty())
        m_buffer.assign(b + used, b + n);
    else
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + used);
    if (status == Status::Complete)
        skipWholeFrames();
    return status;
}

Framer::Status TcpFramer::feedCarried(const uint8_t* data, size_t size)
{
    // The exchange began inside a late answer. Its length says where it ends, unless the slave never
    // finished it: then the length would swallow the start of our answer. So our answer is looked for
    // by its header wherever it starts, and what came before it is stale.
    m_buffer.insert(m_buffer.end(), data, data + size);
    const size_t at = findHeader(m_buffer.data(), m_buffer.size());
    if (at == m_buffer.size()) {
        // Nothing of ours yet: keep what a header may still start in, at most two frames' worth.
        constexpr size_t kKeep = 2 * (6 + 1 + kMaxPdu);
        if (m_buffer.size() > kKeep)
            m_buffer.erase(m_buffer.begin(), m_buffer.end() - long(kKeep));
        return Status::NeedMore;
    }
    const long frame = mbapFrameLength(m_buffer.data() + at, m_buffer.size() - at);
    m_stale += at > 0 ? 1 : 0;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(at));
    m_carried = false; // in step with the stream again, at the start of our answer
    if (m_buffer.size() < size_t(frame))
        return Status::NeedMore;
    take(m_buffer.data(), size_t(frame));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + frame);
    skipWholeFrames();
    return Status::Complete;
}

void TcpFramer::take(const uint8_t* f, size_t frame)
{
    const size_t length = frame - 6; /* unit id + PDU */
    if (m_expect.raw)
        m_raw.assign(f + 6, f + 6 + length);
    setAnswer(f[6], f + 7, length - 1);
    m_done = true;
}

} // namespace mbmaster
