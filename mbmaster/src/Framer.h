// A framer turns a slave address and PDU into a wire frame and finds the answer in the bytes that a
// transport delivers, in whatever chunks they come. One framer per framing (RTU, ASCII, modbus/TCP; the
// Daniel/Enron/Omni variants are RTU and ASCII with 32-bit registers, see Pdu.h); each works with any
// transport. Framers know no clock: the connection tells them when the line has been silent.
#pragma once

#include "Pdu.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mbmaster {

using Bytes = std::vector<uint8_t>;

class Framer
{
public:
    enum class Status
    {
        NeedMore, ///< no answer yet
        Complete, ///< an answer: slave(), pdu(), raw()
        Bad,      ///< a frame that cannot be taken (bad CRC/LRC, malformed header): completion code 265
    };

    virtual ~Framer() = default;

    /// The wire frame for slave + PDU.
    virtual void encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire) = 0;
    /// The wire frame for a caller's raw frame (transparent mode). False when the frame cannot be sent.
    virtual bool encodeRaw(const uint8_t* frame, size_t size, Bytes& wire) = 0;
    /// Whether a caller's raw frame of `size` bytes can be sent in this framing (checked when it is
    /// submitted, so that the caller hears of it at once).
    virtual bool rawFits(size_t size) const { return size > 0; }
    /// Slave and function of a caller's raw request frame (`size` at least 1), read as this framing
    /// writes them; address and quantity 0. The answer is expected from them. Binary framings: the first
    /// two bytes.
    virtual MbRequestHeader rawRequestHeader(const uint8_t* frame, size_t size) const;

    /// Starts looking for the answer to the request just sent; forgets every byte seen before.
    virtual void expect(const Expectation& e) = 0;
    /// Takes received bytes.
    virtual Status feed(const uint8_t* data, size_t size) = 0;
    /// After Complete: the answer just taken is not the one wanted (it does not fit the request, or may
    /// be a late answer to an earlier one); the search goes on in the bytes that came after it. Framings
    /// with transaction ids never need it.
    virtual Status resume() { return Status::NeedMore; }
    /// Bytes that arrived while no request was out (a late answer, noise). Framings without transaction
    /// ids drop them; modbus/TCP follows its stream with them, so the next answer is found where it starts.
    virtual void between(const uint8_t* /*data*/, size_t /*size*/) {}
    /// After Complete: bytes came after the answer in what was fed (noise, a second answer).
    virtual bool leftover() const { return false; }
    /// The line has been silent for silenceGapUs() since the last byte.
    virtual Status silence() { return Status::NeedMore; }
    /// The silence that would end or discard something now, in microseconds; 0 when none would.
    virtual uint32_t silenceGapUs() const { return 0; }

    /// The answer after Complete: slave and PDU (function code and data).
    uint8_t slave() const { return m_slave; }
    const uint8_t* pdu() const { return m_pdu.data(); }
    size_t pduSize() const { return m_pduSize; }
    /// The answer as it arrives (transparent mode only): the frame itself on serial lines, unit id and
    /// PDU without MBAP header on modbus/TCP. Also set for Bad where there is a frame to show.
    const Bytes& raw() const { return m_raw; }

protected:
    /// Room for any answer, transparent ones included (MB_MAX_RAW_FRAME and a little more).
    static constexpr size_t kMaxAnswer = 1024;
    void setAnswer(uint8_t slave, const uint8_t* pdu, size_t size);

    Expectation m_expect;
    uint8_t m_slave = 0;
    std::vector<uint8_t> m_pdu = std::vector<uint8_t>(kMaxAnswer);
    size_t m_pduSize = 0;
    Bytes m_raw;
};

/// Modbus RTU: slave, PDU, CRC-16 low byte first. An answer ends at the length its function code
/// implies; the 3.5-character silence ends it only where that length is unknown (transparent mode,
/// unknown functions) and rejects bytes that hold no valid frame. Bytes before a valid answer from the
/// expected slave are skipped as garbage.
class RtuFramer : public Framer
{
public:
    /// `gapUs`: 3.5 characters at the line's baud rate (1750 above 19200 baud).
    explicit RtuFramer(uint32_t gapUs) : m_gapUs(gapUs) {}
    void encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire) override;
    bool encodeRaw(const uint8_t* frame, size_t size, Bytes& wire) override;
    void expect(const Expectation& e) override;
    Status feed(const uint8_t* data, size_t size) override;
    Status resume() override;
    bool leftover() const override { return m_done && m_taken < m_buffer.size(); }
    Status silence() override;
    uint32_t silenceGapUs() const override;

private:
    Status scan();
    Status take(size_t offset, size_t length);

    uint32_t m_gapUs;
    Bytes m_buffer;
    size_t m_taken = 0; // where the answer taken last ends in m_buffer
    bool m_done = false;
};

/// Modbus ASCII: ':' then slave, PDU and LRC as hex digits, CR LF. Bytes outside ':' ... LF are
/// skipped; a pause of more than one second inside a frame discards it.
class AsciiFramer : public Framer
{
public:
    static constexpr uint32_t kInterCharacterLimitUs = 1'000'000;

    void encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire) override;
    bool encodeRaw(const uint8_t* frame, size_t size, Bytes& wire) override;
    /// ':' then slave and function as hex digits, either case; a character that is no hex digit reads
    /// as 0. A frame too short for that is read as a binary one.
    MbRequestHeader rawRequestHeader(const uint8_t* frame, size_t size) const override;
    void expect(const Expectation& e) override;
    Status feed(const uint8_t* data, size_t size) override;
    Status resume() override;
    bool leftover() const override { return m_done && !m_rest.empty(); }
    Status silence() override;
    uint32_t silenceGapUs() const override;

private:
    Status endOfLine();

    Bytes m_text; // from ':' on
    Bytes m_rest; // what came after the line taken last, in the same chunk
    bool m_inFrame = false;
    bool m_done = false;
};

/// modbus/TCP: MBAP header (transaction id, protocol 0, length, unit id) and PDU. Answers with another
/// transaction id (late answers to requests that timed out) are skipped, also one whose head came
/// before the time-out and whose tail comes with the next answer: the stream is followed frame by frame
/// by the lengths of the headers, across exchanges; an exchange that begins inside a late answer finds
/// its own by the header with its transaction id, as that late answer may never be finished. A header
/// that cannot be Modbus (protocol id not 0, length 0, 1 or above 254) is Bad and drops everything
/// buffered; the next exchange starts afresh.
class TcpFramer : public Framer
{
public:
    void encode(uint8_t slave, const uint8_t* pdu, size_t size, Bytes& wire) override;
    /// The caller's frame is slave + PDU + CRC: the CRC is dropped and the MBAP header added.
    bool encodeRaw(const uint8_t* frame, size_t size, Bytes& wire) override;
    /// Slave, function and CRC at least, and a PDU that fits one frame once the CRC is gone.
    bool rawFits(size_t size) const override;
    void expect(const Expectation& e) override;
    Status feed(const uint8_t* data, size_t size) override;
    void between(const uint8_t* data, size_t size) override;

    uint16_t lastTransactionId() const { return m_tid; }
    /// Frames skipped because of another transaction id since expect().
    int staleAnswers() const { return m_stale; }

private:
    /// Drops the whole frames at the start of m_buffer, keeping a frame still cut short.
    void skipWholeFrames();
    /// Where in b[0, n) a header of the answer to the last request starts; n when nowhere.
    size_t findHeader(const uint8_t* b, size_t n) const;
    Status feedCarried(const uint8_t* data, size_t size);
    /// Takes the whole frame at `f` as the answer.
    void take(const uint8_t* f, size_t frame);

    Bytes m_buffer;         // from the start of a frame: the part of it received so far
    bool m_lost = false;    // a bad header: where the next frame starts is unknown until the next request
    bool m_carried = false; // the exchange began inside a late answer
    uint16_t m_tid = 0;
    int m_stale = 0;
    bool m_done = false;
};

/// The framer for a link: modbus/TCP where the link carries MBAP frames, else ASCII or RTU as the
/// protocol number says (the Daniel/Enron/Omni protocols frame as ASCII and RTU do). `rtuGapUs`: the
/// link's 3.5-character silence.
std::unique_ptr<Framer> makeFramer(bool mbapFraming, int protocol, uint32_t rtuGapUs);

} // namespace mbmaster
