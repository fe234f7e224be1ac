// Framers and PDUs: golden wire frames, checksums, answers handed out in chunks, the Daniel/Enron/Omni
// 32-bit registers, and a table of bad input.
#include "Framer.h"

#include "mbmaster/Checksum.h"
#include "Pdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mbmaster;

namespace {

// Parses hex digits into bytes and skips every other character, so spaces can group the golden
// frames freely and digits pair up across them. For example, "03 0000 000A" gives 03 00 00 00 0A.
// A lone trailing digit is dropped, because pending is never flushed.
Bytes hex(const std::string& text)
{
    Bytes out;
    // Holds the high nibble of the byte being built, or -1 while no digit is waiting.
    int pending = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        // Any non-hex character is passed over, including a 'G' or an 'x', so it does not break
        // the pairing of the digits around it.
        if (v < 0)
            continue;
        if (pending < 0) {
            pending = v;
        } else {
            // For example, 'C' then 'D' gives pending 12 and v 13, so the byte is 12 << 4 | 13 =
            // 0xCD.
            out.push_back(static_cast<uint8_t>(pending << 4 | v));
            pending = -1;
        }
    }
    return out;
}

// Copies the characters unchanged, for ASCII frames that are compared as their wire text.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Appends the crc16 of the frame low byte first, the order the RTU golden frames show: 0xCDC5 goes
// on as C5, then CD. The frame is taken by value, so the caller's bytes are left as they were.
Bytes withCrc(Bytes frame)
{
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

// A stream that hands out its bytes in chunks of the given sizes (the last size repeats).
class FakeStream
{
public:
    FakeStream(Bytes data, std::vector<size_t> chunks) : m_data(std::move(data)), m_chunks(std::move(chunks))
    {}

    // Feeds everything; returns the first status other than NeedMore, and how many bytes it took.
    Framer::Status feedAll(Framer& f, size_t* used = nullptr)
    {
        // pos counts the bytes already handed to the framer. k walks the chunk sizes and stays on
        // the last one, so {1, 5, 2} feeds 1, 5, 2, 2, 2 and so on.
        size_t pos = 0;
        size_t k = 0;
        while (pos < m_data.size()) {
            // An empty chunk list feeds the whole stream in one call.
            const size_t want =
                m_chunks.empty() ? m_data.size() : m_chunks[std::min(k++, m_chunks.size() - 1)];
            // The last chunk is clipped to what is left: a size of 7 over 10 bytes feeds 7, then
            // 3.
            const size_t n = std::min(want, m_data.size() - pos);
            const Framer::Status s = f.feed(m_data.data() + pos, n);
            pos += n;
            // Returns at the first status other than NeedMore. pos then counts the whole chunk
            // just fed, so used can run past the end of a frame that ended mid-chunk. The search
            // test uses used to feed only the bytes not yet handed over.
            if (s != Framer::Status::NeedMore) {
                if (used)
                    *used = pos;
                return s;
            }
        }
        // Running out of data reports NeedMore, with used equal to the data size.
        if (used)
            *used = pos;
        return Framer::Status::NeedMore;
    }

private:
    Bytes m_data;
    std::vector<size_t> m_chunks;
};

// The tests that loop over this list try each chunking in turn: all at once, single bytes, pairs,
// threes, sevens, and two mixed patterns whose last size repeats. This makes frame boundaries fall
// at many offsets within a chunk.
const std::vector<std::vector<size_t>> kChunkings = {{}, {1}, {2}, {3}, {7}, {1, 5, 2}, {4, 1}};

// The register layouts the request builders know: plain 16-bit registers, and the Daniel/Enron/Omni
// 32-bit ones (the RTU and ASCII variants build the same PDUs).
constexpr int kPlain = MB_PROTOCOL_RTU;
// Only kDaniel turns on the two-word registers, as the Daniel table below checks; kPlain gives
// plain 16-bit layouts.
constexpr int kDaniel = MB_PROTOCOL_DANIELS_RTU;

// Records a test failure when buildRead refuses the header. The Request is returned either way,
// holding whatever the builder left in it.
Request read(uint8_t slave, uint8_t function, uint16_t address, uint16_t quantity, int protocol = kPlain)
{
    Request r;
    EXPECT_EQ(buildRead({slave, function, address, quantity}, protocol, r), 0);
    return r;
}

Request write(uint8_t slave, uint8_t function, uint16_t address, uint16_t quantity,
              std::vector<uint16_t> data, int protocol = kPlain)
{
    Request r;
    // Pads the data to 4000 zero words, so any quantity a case gives, two words per 32-bit
    // register included, stays inside the vector. Values a case leaves out are written as 0.
    data.resize(4000);
    EXPECT_EQ(buildWrite({slave, function, address, quantity}, data.data(), protocol, r), 0);
    return r;
}

Bytes pduOf(const Request& r)
{
    // Only the first pduSize bytes of r.pdu belong to the request; the rest of the buffer is not
    // compared.
    return Bytes(r.pdu.begin(), r.pdu.begin() + r.pduSize);
}

Bytes rtuWire(const Request& r)
{
    // The 1750 is the value the RTU framers later report from silenceGapUs while they wait for
    // silence; the tests use it throughout.
    RtuFramer f(1750);
    Bytes wire;
    f.encode(r.header.slave, r.pdu.data(), r.pduSize, wire);
    return wire;
}

} // namespace

// --- checksums ---

TEST(Checksum, Crc16OfGoldenFrames)
{
    const Bytes a = hex("01 03 00 00 00 0A");
    // The value is the CRC as a number; its low byte, C5, goes first on the wire, as withCrc and
    // rtuWire put it.
    EXPECT_EQ(crc16(a.data(), a.size()), 0xCDC5); // on the wire C5 CD
    const Bytes b = hex("01 03 00 00 00 01");
    EXPECT_EQ(crc16(b.data(), b.size()), 0x0A84);
    const Bytes c = hex("01 83 02");
    EXPECT_EQ(crc16(c.data(), c.size()), 0xF1C0);
    // A null pointer with length 0 is accepted and gives 0xFFFF.
    EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
}

TEST(Checksum, LrcOfGoldenFrames)
{
    const Bytes a = hex("01 03 00 00 00 01");
    // The same six bytes end the ASCII golden frame ":010300000001FB" below, and the F7 bytes give
    // the 60 that ends the Daniel ASCII frame.
    EXPECT_EQ(lrc(a.data(), a.size()), 0xFB);
    const Bytes b = hex("01 03 00 00 00 0A");
    EXPECT_EQ(lrc(b.data(), b.size()), 0xF2);
    const Bytes c = hex("F7 03 13 89 00 0A");
    EXPECT_EQ(lrc(c.data(), c.size()), 0x60);
}

// --- requests ---

TEST(Pdu, ReadsCarryAddressMinusOne)
{
    // Each address goes out less one, high byte first. Address 1 becomes 0000, 20 becomes 0x0013 =
    // 19, and 197 becomes 0x00C4 = 196. Function 65 shows as 0x41.
    EXPECT_EQ(pduOf(read(1, 3, 1, 10)), hex("03 0000 000A"));
    EXPECT_EQ(pduOf(read(1, 1, 20, 37)), hex("01 0013 0025"));
    EXPECT_EQ(pduOf(read(1, 4, 9, 1)), hex("04 0008 0001"));
    EXPECT_EQ(pduOf(read(1, 2, 197, 22)), hex("02 00C4 0016"));
    EXPECT_EQ(pduOf(read(1, 65, 100, 3)), hex("41 0063 0003"));
    // Address 0 stands for 65536, the last one.
    EXPECT_EQ(pduOf(read(1, 3, 0, 1)), hex("03 FFFF 0001"));
}

TEST(Pdu, WritesFollowThePublishedLayouts)
{
    // For a single coil, any nonzero value (1 or 7) writes FF00 and 0 writes 0000. Address 173
    // goes out as 0x00AC = 172.
    EXPECT_EQ(pduOf(write(1, 5, 173, 1, {1})), hex("05 00AC FF00"));
    EXPECT_EQ(pduOf(write(1, 5, 173, 1, {0})), hex("05 00AC 0000"));
    EXPECT_EQ(pduOf(write(1, 5, 173, 1, {7})), hex("05 00AC FF00"));
    EXPECT_EQ(pduOf(write(1, 6, 2, 1, {3})), hex("06 0001 0003"));
    // 10 coils from 20: 1 0 1 1 0 0 1 1, 1 0 (the Modbus application protocol example: CD 01)
    EXPECT_EQ(pduOf(write(1, 15, 20, 10, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0})), hex("0F 0013 000A 02 CD 01"));
    // Quantity 2 gives the byte count 04, then each word high byte first.
    EXPECT_EQ(pduOf(write(1, 16, 2, 2, {0x000A, 0x0102})), hex("10 0001 0002 04 000A 0102"));
    // Function 22 carries its two words straight after the address, with no quantity and no byte
    // count.
    EXPECT_EQ(pduOf(write(1, 22, 5, 2, {0x00F2, 0x0025})), hex("16 0004 00F2 0025"));
}

// asWrite sends the header to buildWrite even when its function reads. code is the result the
// builder must return.
struct Refusal
{
    const char* what;
    MbRequestHeader header;
    int protocol;
    int code;
    bool asWrite = false;
};

TEST(Pdu, RequestsBeyondOneFrameAreRefused)
{
    // The limits checked: 126 registers or 2001 coils in one read are refused, while 125 and 2000
    // pass after the loop. Daniel 32-bit reads stop at 62. Address 65530 with 10 registers ends at
    // 65539, past 65536. Address 0 stands for 65536, so only one register fits there.
    const std::vector<Refusal> table = {
        {"read function 7", {1, 7, 1, 1}, kPlain, MB_ERR_INVALID_POINT_TYPE},
        {"write function 3", {1, 3, 1, 1}, kPlain, MB_ERR_INVALID_POINT_TYPE, true},
        {"0 registers", {1, 3, 1, 0}, kPlain, MB_ERR_INVALID_LENGTH},
        {"126 registers", {1, 3, 1, 126}, kPlain, MB_ERR_INVALID_LENGTH},
        {"2001 coils", {1, 1, 1, 2001}, kPlain, MB_ERR_INVALID_LENGTH},
        {"63 32-bit registers", {1, 3, 5001, 63}, kDaniel, MB_ERR_INVALID_LENGTH},
        {"write 124 registers", {1, 16, 1, 124}, kPlain, MB_ERR_INVALID_LENGTH},
        {"write 62 32-bit registers", {1, 16, 7001, 62}, kDaniel, MB_ERR_INVALID_LENGTH},
        {"write 1969 coils", {1, 15, 1, 1969}, kPlain, MB_ERR_INVALID_LENGTH},
        {"single coil, quantity 2", {1, 5, 1, 2}, kPlain, MB_ERR_INVALID_LENGTH},
        {"mask write, quantity 1", {1, 22, 1, 1}, kPlain, MB_ERR_INVALID_LENGTH},
        {"block past 65536", {1, 3, 65530, 10}, kPlain, MB_ERR_INVALID_ADDRESS},
        {"address 0 is 65536: one register fits", {1, 3, 0, 2}, kPlain, MB_ERR_INVALID_ADDRESS},
    };
    // 4000 zero words, enough for any write quantity in the table.
    std::vector<uint16_t> data(4000, 0);
    for (const Refusal& r : table) {
        Request out;
        // Function 7 is sent to buildRead explicitly, whatever isReadFunction says of it, so that
        // the read builder's refusal of a function it does not know is what gets checked.
        const int code = !r.asWrite && (isReadFunction(r.header.function) || r.header.function == 7)
                             ? buildRead(r.header, r.protocol, out)
                             : buildWrite(r.header, data.data(), r.protocol, out);
        EXPECT_EQ(code, r.code) << r.what;
    }
    // The edges just inside the limits must build. For example, 65527 with 10 registers ends
    // exactly at 65536.
    Request ok;
    EXPECT_EQ(buildRead({1, 3, 1, 125}, kPlain, ok), 0);
    EXPECT_EQ(buildRead({1, 1, 1, 2000}, kPlain, ok), 0);
    EXPECT_EQ(buildRead({1, 3, 5001, 62}, kDaniel, ok), 0);
    EXPECT_EQ(buildRead({1, 3, 65527, 10}, kPlain, ok), 0);
}

// --- RTU ---

TEST(RtuFramer, EncodesGoldenFrames)
{
    // Each frame is slave, PDU, then the CRC low byte first. C5 CD is the CRC checked above for 01
    // 03 00 00 00 0A.
    EXPECT_EQ(rtuWire(read(1, 3, 1, 10)), hex("01 03 00 00 00 0A C5 CD"));
    EXPECT_EQ(rtuWire(read(1, 3, 1, 1)), hex("01 03 00 00 00 01 84 0A"));
    EXPECT_EQ(rtuWire(read(0x11, 3, 108, 3)), hex("11 03 00 6B 00 03 76 87"));
    EXPECT_EQ(rtuWire(write(0x11, 5, 173, 1, {1})), hex("11 05 00 AC FF 00 4E 8B"));
}

TEST(RtuFramer, FindsTheAnswerInAnyChunking)
{
    // Reads 3 registers from 108, which goes out as 0x006B.
    const Request r = read(0x11, 3, 108, 3);
    // Byte count 06 for 3 registers and six data bytes. The framer strips the slave byte and the
    // last two bytes, leaving the PDU compared below.
    const Bytes answer = hex("11 03 06 AE41 5652 4340 49AD");
    for (const auto& chunks : kChunkings) {
        RtuFramer f(1750);
        f.expect(r.expect);
        size_t used = 0;
        ASSERT_EQ(FakeStream(answer, chunks).feedAll(f, &used), Framer::Status::Complete);
        // used equals the full size in every chunking, because the frame's last byte is the
        // stream's last byte, whichever chunk holds it.
        EXPECT_EQ(used, answer.size());
        EXPECT_EQ(f.slave(), 0x11);
        EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 06 AE41 5652 4340"));
        uint16_t words[10] = {};
        const Answer a = decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), words, 10);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.words, 3);
        EXPECT_EQ(words[0], 0xAE41);
        EXPECT_EQ(words[2], 0x4340);
        // decodeAnswer returns the header as read from the answer; for a fitting answer it matches
        // the request's byte for byte.
        EXPECT_EQ(std::memcmp(&a.header, &r.header, sizeof a.header), 0);
    }
}

TEST(RtuFramer, EndsAtTheLengthOfTheFunctionNotLater)
{
    // A write echo is complete at 8 bytes: the next bytes are not waited for.
    const Request r = write(1, 6, 2, 1, {3});
    RtuFramer f(1750);
    f.expect(r.expect);
    // The echo is 8 bytes: slave, 5 PDU bytes and the CRC. Seven bytes are not enough, and the
    // eighth completes it by length alone.
    const Bytes echo = rtuWire(r);
    EXPECT_EQ(f.feed(echo.data(), 7), Framer::Status::NeedMore);
    EXPECT_EQ(f.feed(echo.data() + 7, 1), Framer::Status::Complete);
    // A silence gap of 0 means no silence is awaited once the length has decided.
    EXPECT_EQ(f.silenceGapUs(), 0u);
}

TEST(RtuFramer, ExceptionAnswerGivesTheExceptionCode)
{
    const Request r = read(1, 3, 1, 10);
    RtuFramer f(1750);
    f.expect(r.expect);
    // 0x83 is function 3 with the high bit set, 02 is the exception code, and C0 F1 is the CRC
    // 0xF1C0 checked above. decodeAnswer must give code 2, keep the request's quantity 10, and
    // deliver no words.
    const Bytes answer = hex("01 83 02 C0 F1");
    ASSERT_EQ(FakeStream(answer, {1}).feedAll(f), Framer::Status::Complete);
    uint16_t words[4];
    const Answer a = decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), words, 4);
    EXPECT_EQ(a.code, 2);
    EXPECT_EQ(a.header.quantity, 10);
    EXPECT_EQ(a.words, 0);
}

TEST(RtuFramer, CoilsAreOneWordEach)
{
    const Request r = read(1, 1, 20, 10);
    RtuFramer f(1750);
    f.expect(r.expect);
    // Byte count 02 for 10 coils. 0xCD is unpacked from bit 0 up into 1, 0, 1, 1, 0, 0, 1, 1, and
    // 0x01 gives the last two, 1 and 0, one word per coil.
    const Bytes answer = withCrc(hex("01 01 02 CD 01"));
    ASSERT_EQ(f.feed(answer.data(), answer.size()), Framer::Status::Complete);
    uint16_t words[10];
    const Answer a = decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), words, 10);
    EXPECT_EQ(a.code, 0);
    const std::vector<uint16_t> expected = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(std::vector<uint16_t>(words, words + a.words), expected);
}

TEST(RtuFramer, RawAnswerEndsBySilenceOrItsKnownLength)
{
    RtuFramer f(1750);
    Expectation e{1, 8, false, true, false};
    // The framer is reused for three raw expectations. After each expect() call, raw() returns the
    // frame as received, CRC included.
    f.expect(e);
    // Function 8 has a known length: complete when the CRC checks.
    const Bytes echo = withCrc(hex("01 08 0000 1234"));
    // Fed 3, 3, then 2 bytes, the 8-byte echo completes at its last byte, with no silence needed.
    EXPECT_EQ(FakeStream(echo, {3}).feedAll(f), Framer::Status::Complete);
    EXPECT_EQ(f.raw(), echo);
    // Function 43 does not: silence ends it.
    f.expect({1, 43, false, true, false});
    const Bytes id = withCrc(hex("01 2B 0E 01 01 00 00 01 00 03 41 42 43"));
    // All bytes are in, yet the answer still waits: silenceGapUs reports the constructor's 1750,
    // and silence() then ends the frame.
    EXPECT_EQ(FakeStream(id, {5}).feedAll(f), Framer::Status::NeedMore);
    EXPECT_EQ(f.silenceGapUs(), 1750u);
    EXPECT_EQ(f.silence(), Framer::Status::Complete);
    EXPECT_EQ(f.raw(), id);
    // A raw answer with a bad CRC is delivered all the same, as Bad.
    f.expect({1, 3, false, true, false});
    Bytes bad = withCrc(hex("01 03 02 0001"));
    // Flipping bit 0 of the last CRC byte breaks the check. The frame is still handed out on
    // silence, as Bad, with the bytes unchanged in raw().
    bad.back() ^= 1;
    EXPECT_EQ(f.feed(bad.data(), bad.size()), Framer::Status::NeedMore);
    EXPECT_EQ(f.silence(), Framer::Status::Bad);
    EXPECT_EQ(f.raw(), bad);
}

// --- bad input table (RTU) ---

struct BadInput
{
    const char* what;
    Bytes wire;
    // The status once every byte has been fed in the chunking under test.
    Framer::Status afterBytes;
    Framer::Status afterSilence; // when afterBytes is NeedMore
    int code;                    // decodeAnswer's code when complete
};

TEST(RtuFramer, BadInputTable)
{
    // Two registers, so the answer's byte count is 04.
    const Request r = read(1, 3, 1, 2); // expects 01 03 04 xxxx xxxx crc
    const Bytes good = withCrc(hex("01 03 04 0001 0002"));
    Bytes badCrc = good;
    // Changes the CRC's high byte, so the frame never checks and only silence can end it.
    badCrc.back() ^= 0x55;
    // Three stray bytes come first; the framer must skip them and still find the good frame whole.
    Bytes garbageThenGood = hex("FF 00 13");
    garbageThenGood.insert(garbageThenGood.end(), good.begin(), good.end());
    using S = Framer::Status;
    // Note the outcomes after silence. A frame cut short stays NeedMore and is neither completed
    // nor rejected, while noise alone ends as Bad. An exception code of 0 must decode to 256, not
    // to the 0 that means success.
    const std::vector<BadInput> table = {
        {"good", good, S::Complete, S::Complete, 0},
        {"bad CRC", badCrc, S::NeedMore, S::Bad, 0},
        {"garbage before the answer", garbageThenGood, S::Complete, S::Complete, 0},
        {"another slave", withCrc(hex("02 03 04 0001 0002")), S::Complete, S::Complete,
         MB_ERR_INVALID_RESPONSE},
        {"another function", withCrc(hex("01 04 04 0001 0002")), S::Complete, S::Complete,
         MB_ERR_INVALID_RESPONSE},
        {"short byte count", withCrc(hex("01 03 02 0001")), S::Complete, S::Complete,
         MB_ERR_INVALID_RESPONSE},
        {"long byte count", withCrc(hex("01 03 06 0001 0002 0003")), S::Complete, S::Complete,
         MB_ERR_INVALID_RESPONSE},
        // Its length cannot be told; silence ends it as RTU frames end, and its byte count does not fit.
        {"byte count beyond a frame", withCrc(hex("01 03 FF 0001")), S::NeedMore, S::Complete,
         MB_ERR_INVALID_RESPONSE},
        {"byte count beyond a frame, bad CRC", hex("01 03 FF 0001 0000"), S::NeedMore, S::Bad, 0},
        {"cut short", hex("01 03 04 0001"), S::NeedMore, S::NeedMore, 0},
        {"noise only", hex("55 AA 55 AA 55"), S::NeedMore, S::Bad, 0},
        {"exception 0", withCrc(hex("01 83 00")), S::Complete, S::Complete, 256},
    };
    for (const BadInput& t : table) {
        for (const auto& chunks : kChunkings) {
            RtuFramer f(1750);
            f.expect(r.expect);
            S s = FakeStream(t.wire, chunks).feedAll(f);
            EXPECT_EQ(s, t.afterBytes) << t.what;
            // Only when the bytes alone did not decide must the framer be waiting on a nonzero
            // silence gap; silence() then gives the second status.
            if (s == S::NeedMore) {
                EXPECT_GT(f.silenceGapUs(), 0u) << t.what;
                s = f.silence();
                EXPECT_EQ(s, t.afterSilence) << t.what;
            }
            if (s == S::Complete) {
                uint16_t words[4];
                const Answer a = decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), words, 4);
                EXPECT_EQ(a.code, t.code) << t.what;
                // For a mismatch, the returned header must differ from the request's (1, 3, 1, 2)
                // and show what arrived. For success, words[1] is the second register, 0002.
                if (t.code == MB_ERR_INVALID_RESPONSE) {
                    const bool same = a.header.slave == 1 && a.header.function == 3 &&
                                      a.header.address == 1 && a.header.quantity == 2;
                    EXPECT_FALSE(same) << t.what << ": the header must show what arrived";
                } else if (t.code == 0) {
                    EXPECT_EQ(words[1], 2) << t.what;
                }
            }
        }
    }
}

TEST(RtuFramer, FloodOfGarbageStaysBounded)
{
    const Request r = read(1, 3, 1, 2);
    RtuFramer f(1750);
    f.expect(r.expect);
    // 100000 bytes of (i * 7 + 3) mod 256, fed 333 at a time, must neither complete nor fail. A
    // good frame afterwards must still complete, so whatever the framer kept of the noise does not
    // hide it.
    Bytes noise(100000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(FakeStream(noise, {333}).feedAll(f), Framer::Status::NeedMore);
    const Bytes good = withCrc(hex("01 03 04 0001 0002"));
    EXPECT_EQ(f.feed(good.data(), good.size()), Framer::Status::Complete);
}

// --- Daniel/Enron/Omni ---

struct LongRegisterCase
{
    const char* what;
    int protocol;
    uint8_t function;
    uint16_t address;
    bool longRegisters;
};

TEST(Daniel, RegistersAbove5000Are32Bit)
{
    // A block is 32-bit from 5001 up through 65535 and at 0, which stands for 65536, including the
    // 5000s gap at 6500. This holds only under the two Daniel protocols and only for the register
    // functions 3, 4, 6, 16 and 65. Bit functions and mask write stay 16-bit.
    const std::vector<LongRegisterCase> table = {
        {"last 16-bit register", kDaniel, 3, 5000, false},
        {"first 32-bit integer", kDaniel, 3, 5001, true},
        {"last 32-bit integer", kDaniel, 4, 5999, true},
        {"between integers and floats", kDaniel, 3, 6500, true},
        {"first float", kDaniel, 3, 7001, true},
        {"write multiple floats", kDaniel, 16, 7001, true},
        {"write single integer", kDaniel, 6, 5001, true},
        {"function 65 reads registers", kDaniel, 65, 5001, true},
        {"highest address", kDaniel, 3, 65535, true},
        {"address 0 is 65536", kDaniel, 4, 0, true},
        {"register 1", kDaniel, 3, 1, false},
        {"coils stay bits", kDaniel, 1, 5001, false},
        {"inputs stay bits", kDaniel, 2, 7001, false},
        {"single coil write", kDaniel, 5, 5001, false},
        {"multiple coil write", kDaniel, 15, 5001, false},
        {"mask write stays 16-bit", kDaniel, 22, 5001, false},
        {"Daniel ASCII", MB_PROTOCOL_DANIELS_ASCII, 3, 7001, true},
        {"plain RTU", MB_PROTOCOL_RTU, 3, 7001, false},
        {"plain ASCII", MB_PROTOCOL_ASCII, 4, 0, false},
        {"modbus/TCP", kMbapProtocol, 3, 7001, false},
        {"unknown protocol number", 4, 3, 7001, false},
    };
    for (const LongRegisterCase& c : table) {
        EXPECT_EQ(MbIsLongRegisterBlock(c.protocol, c.function, c.address), c.longRegisters) << c.what;
        // The request builders go by the same rule.
        Request r;
        // Tries buildRead first and falls back to buildWrite for write functions. Function 22 gets
        // quantity 2, since a quantity of 1 is refused for it. The builder's wide flag must agree
        // with MbIsLongRegisterBlock.
        if (buildRead({1, c.function, c.address, 1}, c.protocol, r) == 0 ||
            buildWrite({1, c.function, c.address, c.function == 22 ? uint16_t(2) : uint16_t(1)},
                       std::vector<uint16_t>(4, 0).data(), c.protocol, r) == 0)
            EXPECT_EQ(r.expect.wide, c.longRegisters) << c.what;
        else
            ADD_FAILURE() << c.what << ": not built";
    }
}

TEST(Daniel, ReadDeliversTwoWordsPerRegisterLowWordFirst)
{
    const Request r = read(1, 3, 5001, 2, kDaniel);
    // 5001 goes out as 0x1388 = 5000. The quantity, 2, counts 32-bit registers, not words.
    EXPECT_EQ(pduOf(r), hex("03 1388 0002"));
    // 0x12345678 and -2, most significant byte first on the wire
    const Bytes answer = withCrc(hex("01 03 08 12345678 FFFFFFFE"));
    for (const auto& chunks : kChunkings) {
        RtuFramer f(1750);
        f.expect(r.expect);
        ASSERT_EQ(FakeStream(answer, chunks).feedAll(f), Framer::Status::Complete);
        uint16_t words[8] = {};
        const Answer a = decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), words, 8);
        EXPECT_EQ(a.code, 0);
        // Two registers give four words, each register low word first: 12345678 becomes 5678, then
        // 1234.
        ASSERT_EQ(a.words, 4);
        EXPECT_EQ(words[0], 0x5678);
        EXPECT_EQ(words[1], 0x1234);
        EXPECT_EQ(words[2], 0xFFFE);
        EXPECT_EQ(words[3], 0xFFFF);
    }
}

TEST(Daniel, FloatRegistersTooAndSixteenBitBelow5001)
{
    const Request f32 = read(1, 4, 7001, 1, kDaniel);
    const Bytes answer = withCrc(hex("01 04 04 40490FDB")); // pi
    RtuFramer f(1750);
    f.expect(f32.expect);
    ASSERT_EQ(f.feed(answer.data(), answer.size()), Framer::Status::Complete);
    uint16_t words[2];
    // One 32-bit register gives two words, low word 0x0FDB first.
    ASSERT_EQ(decodeAnswer(f32, f.slave(), f.pdu(), f.pduSize(), words, 2).words, 2);
    EXPECT_EQ(words[0], 0x0FDB);
    EXPECT_EQ(words[1], 0x4049);
    // A 16-bit answer to a 32-bit request has another quantity.
    f.expect(f32.expect);
    // Byte count 02 fits a 16-bit register, not the one 32-bit register asked for. The decoded
    // header then carries a quantity other than 1.
    const Bytes narrow = withCrc(hex("01 04 02 4049"));
    ASSERT_EQ(f.feed(narrow.data(), narrow.size()), Framer::Status::Complete);
    const Answer a = decodeAnswer(f32, f.slave(), f.pdu(), f.pduSize(), words, 2);
    EXPECT_EQ(a.code, MB_ERR_INVALID_RESPONSE);
    EXPECT_NE(a.header.quantity, 1);
    // Address 5000 stays a plain 16-bit block: 0x1387, and the expectation is not wide.
    EXPECT_EQ(pduOf(read(1, 3, 5000, 2, kDaniel)), hex("03 1387 0002"));
    EXPECT_FALSE(read(1, 3, 5000, 2, kDaniel).expect.wide);
}

TEST(Daniel, WritesTakeTwoWordsPerRegister)
{
    // The caller gives each register low word first. The PDU puts it high word first, so {0x0000,
    // 0x3F80} goes out as 3F800000, under byte count 08 for two registers.
    const Request w16 = write(1, 16, 7001, 2, {0x0000, 0x3F80, 0x5678, 0x1234}, kDaniel);
    EXPECT_EQ(pduOf(w16), hex("10 1B58 0002 08 3F800000 12345678"));
    const Request w6 = write(1, 6, 5001, 1, {0x5678, 0x1234}, kDaniel);
    // A 32-bit single-register write carries four data bytes after the address.
    EXPECT_EQ(pduOf(w6), hex("06 1388 12345678"));
    // The echo of a 32-bit preset single register is 7 PDU bytes long.
    RtuFramer f(1750);
    f.expect(w6.expect);
    const Bytes echo = rtuWire(w6);
    // 10 bytes on the wire: slave, 7 PDU bytes and the CRC.
    ASSERT_EQ(echo.size(), 10u);
    EXPECT_EQ(FakeStream(echo, {1}).feedAll(f), Framer::Status::Complete);
    uint16_t words[2];
    EXPECT_EQ(decodeAnswer(w6, f.slave(), f.pdu(), f.pduSize(), words, 2).code, 0);
}

// --- write echoes ---

TEST(Pdu, WriteEchoesAreChecked)
{
    const Request w = write(1, 6, 2, 1, {3});
    uint16_t words[2];
    const Bytes same = hex("06 0001 0003");
    EXPECT_EQ(decodeAnswer(w, 1, same.data(), same.size(), words, 2).code, 0);
    const Bytes otherValue = hex("06 0001 0004");
    // An echo of the right shape with another value is a write that did not take, not a malformed
    // answer.
    EXPECT_EQ(decodeAnswer(w, 1, otherValue.data(), otherValue.size(), words, 2).code, MB_ERR_WRITE_FAILURE);
    const Bytes otherAddress = hex("06 0002 0003");
    const Answer a = decodeAnswer(w, 1, otherAddress.data(), otherAddress.size(), words, 2);
    EXPECT_EQ(a.code, MB_ERR_INVALID_RESPONSE);
    // The header shows the echoed address 0x0002 read as 3, not the requested 2.
    EXPECT_EQ(a.header.address, 3);
    const Request m = write(1, 16, 2, 2, {1, 2});
    const Bytes otherQuantity = hex("10 0001 0001");
    const Answer b = decodeAnswer(m, 1, otherQuantity.data(), otherQuantity.size(), words, 2);
    EXPECT_EQ(b.code, MB_ERR_INVALID_RESPONSE);
    // The header carries the echoed quantity 1, so the mismatch is visible.
    EXPECT_EQ(b.header.quantity, 1);
    const Bytes okQuantity = hex("10 0001 0002");
    EXPECT_EQ(decodeAnswer(m, 1, okQuantity.data(), okQuantity.size(), words, 2).code, 0);
}

// Every write echo has the exact length of its kind: more or fewer bytes are a malformed answer (267),
// another value in an echo of the right length a write that did not take (268).
TEST(Pdu, EveryWriteEchoHasItsExactLength)
{
    // Each case pairs a request with an answer PDU and the code decodeAnswer must return.
    struct Case
    {
        const char* what;
        Request request;
        Bytes answer;
        int code;
    };
    const Request coil = write(1, 5, 2, 1, {1});
    const Request reg = write(1, 6, 2, 1, {3});
    // Ten coils, with only three values given; write() pads the other seven with zeros.
    const Request coils = write(1, 15, 2, 10, {1, 0, 1});
    const Request regs = write(1, 16, 2, 2, {1, 2});
    // A mask-write echo repeats the whole request PDU: the address and both masks.
    const Request mask = write(1, 22, 2, 2, {0xF0F0, 0x0F0F});
    const Case cases[] = {
        {"5 exact", coil, hex("05 0001 FF00"), 0},
        {"5 two bytes more", coil, hex("05 0001 FF00 1234"), MB_ERR_INVALID_RESPONSE},
        {"5 one byte short", coil, hex("05 0001 FF"), MB_ERR_INVALID_RESPONSE},
        {"5 another value", coil, hex("05 0001 0000"), MB_ERR_WRITE_FAILURE},
        {"6 exact", reg, hex("06 0001 0003"), 0},
        {"6 two bytes more", reg, hex("06 0001 0003 1234"), MB_ERR_INVALID_RESPONSE},
        {"15 exact", coils, hex("0F 0001 000A"), 0},
        {"15 two bytes more", coils, hex("0F 0001 000A 1234"), MB_ERR_INVALID_RESPONSE},
        {"15 one byte short", coils, hex("0F 0001 00"), MB_ERR_INVALID_RESPONSE},
        {"16 exact", regs, hex("10 0001 0002"), 0},
        {"16 two bytes more", regs, hex("10 0001 0002 0000"), MB_ERR_INVALID_RESPONSE},
        {"16 the whole request echoed", regs, pduOf(regs), MB_ERR_INVALID_RESPONSE},
        {"22 exact", mask, hex("16 0001 F0F0 0F0F"), 0},
        {"22 two bytes more", mask, hex("16 0001 F0F0 0F0F 0000"), MB_ERR_INVALID_RESPONSE},
    };
    for (const Case& c : cases) {
        uint16_t words[2];
        EXPECT_EQ(decodeAnswer(c.request, 1, c.answer.data(), c.answer.size(), words, 2).code, c.code)
            << c.what;
        // answerFits agrees with decodeAnswer. Only a malformed answer fails to fit; an echo of
        // the right length with another value fits but decodes as a failed write.
        EXPECT_EQ(answerFits(c.request, 1, c.answer.data(), c.answer.size()),
                  c.code != MB_ERR_INVALID_RESPONSE)
            << c.what;
    }
}

// What an answer must show to be taken for a request's on a link without transaction ids.
TEST(Pdu, AnswersFitTheirRequestBySlaveFunctionAndLength)
{
    struct Case
    {
        const char* what;
        uint8_t slave;
        Bytes pdu;
        bool fits;
    };
    const Request r = read(1, 3, 1, 2); // 4 data bytes
    // An exception fits only when it names the request's function with the high bit set (83 for 3)
    // and carries exactly one code byte.
    const Case cases[] = {
        {"the answer", 1, hex("03 04 0001 0002"), true},
        {"another slave", 2, hex("03 04 0001 0002"), false},
        {"another function", 1, hex("04 04 0001 0002"), false},
        {"a byte count for another quantity", 1, hex("03 02 0001"), false},
        {"a byte count that the data do not fill", 1, hex("03 04 0001"), false},
        {"an exception", 1, hex("83 02"), true},
        {"an exception of another function", 1, hex("84 02"), false},
        {"an exception without its code", 1, hex("83"), false},
        {"an exception with more bytes", 1, hex("83 02 00"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerFits(r, c.slave, c.pdu.data(), c.pdu.size()), c.fits) << c.what;
    // Byte count 01 fits 3 coils, but 9 coils need two bytes, so the same answer does not fit
    // them.
    const Bytes coils = hex("01 01 05");
    EXPECT_TRUE(answerFits(read(1, 1, 1, 3), 1, coils.data(), coils.size()));
    EXPECT_FALSE(answerFits(read(1, 1, 1, 9), 1, coils.data(), coils.size())) << "9 coils take 2 bytes";
    // Eight data bytes fit two Daniel 32-bit registers, but not a plain read of two registers,
    // which wants four.
    const Bytes wide = hex("03 08 00000001 00000002");
    EXPECT_TRUE(answerFits(read(1, 3, 5001, 2, kDaniel), 1, wide.data(), wide.size()));
    EXPECT_FALSE(answerFits(read(1, 3, 5001, 2, kPlain), 1, wide.data(), wide.size()));
}

// After an answer that was not the one wanted, the search goes on in the bytes behind it, also when
// they came in the same chunk.
TEST(Framers, TheSearchGoesOnBehindAnAnswerPassedOver)
{
    const Request r = read(1, 3, 1, 1);
    const Bytes first = withCrc(hex("01 03 02 0007"));
    const Bytes second = withCrc(hex("01 03 02 0008"));
    for (const auto& chunks : kChunkings) {
        RtuFramer f(1750);
        f.expect(r.expect);
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        size_t used = 0;
        ASSERT_EQ(FakeStream(both, chunks).feedAll(f, &used), Framer::Status::Complete);
        // The first frame is taken; pdu()[3] is the low byte of its register, 07.
        EXPECT_EQ(f.pdu()[3], 7);
        // resume() searches the bytes the framer still holds behind the first frame. When the
        // chunk boundary left the second frame unfed, the rest is fed from used.
        Framer::Status s = f.resume();
        if (s == Framer::Status::NeedMore && used < both.size())
            s = f.feed(both.data() + used, both.size() - used);
        ASSERT_EQ(s, Framer::Status::Complete);
        EXPECT_EQ(f.pdu()[3], 8);
        // Nothing is left behind the second frame, so the search waits for more bytes.
        EXPECT_EQ(f.resume(), Framer::Status::NeedMore);
    }
    AsciiFramer a;
    a.expect(r.expect);
    const Bytes lines = text(":0103020007F3\r\n:0103020008F2\r\n");
    // Both lines arrive in one call. The second is found by resume() from the bytes already held.
    ASSERT_EQ(a.feed(lines.data(), lines.size()), Framer::Status::Complete);
    EXPECT_EQ(a.pdu()[3], 7);
    ASSERT_EQ(a.resume(), Framer::Status::Complete);
    EXPECT_EQ(a.pdu()[3], 8);
    EXPECT_EQ(a.resume(), Framer::Status::NeedMore);
}

// --- ASCII ---

TEST(AsciiFramer, EncodesGoldenFrames)
{
    AsciiFramer f;
    Bytes wire;
    const Request r = read(1, 3, 1, 1);
    f.encode(1, r.pdu.data(), r.pduSize, wire);
    // The wire form: a colon, upper-case hex of slave, PDU and LRC, then CR LF.
    EXPECT_EQ(wire, text(":010300000001FB\r\n"));
    const Request r10 = read(1, 3, 1, 10);
    f.encode(1, r10.pdu.data(), r10.pduSize, wire);
    EXPECT_EQ(wire, text(":01030000000AF2\r\n"));
    // Daniel address 5002 goes out as 0x1389.
    const Request d = read(0xF7, 3, 5002, 10, kDaniel);
    f.encode(0xF7, d.pdu.data(), d.pduSize, wire);
    EXPECT_EQ(wire, text(":F7031389000A60\r\n"));
}

TEST(AsciiFramer, FindsTheAnswerInAnyChunkingAndSkipsGarbage)
{
    const Request r = read(1, 3, 1, 1);
    for (const auto& chunks : kChunkings) {
        AsciiFramer f;
        f.expect(r.expect);
        // The CR LF and the "xx" before the colon are skipped.
        ASSERT_EQ(FakeStream(text("\r\nxx:0103020000FA\r\n"), chunks).feedAll(f), Framer::Status::Complete);
        EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 02 0000"));
        // lower-case hex is accepted
        f.expect(r.expect);
        ASSERT_EQ(FakeStream(text(":0103020a0Ae6\r\n"), chunks).feedAll(f), Framer::Status::Complete);
        uint16_t w[1];
        EXPECT_EQ(decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), w, 1).code, 0);
        // Lower-case and mixed-case digits decode alike: "0a0A" gives 0x0A0A.
        EXPECT_EQ(w[0], 0x0A0A);
    }
}

TEST(AsciiFramer, BadLrcAndBrokenFrames)
{
    const Request r = read(1, 3, 1, 1);
    AsciiFramer f;
    f.expect(r.expect);
    // A wrong LRC, a non-hex digit, or a line too short each give Bad as soon as the line ends.
    // Each is followed by expect() to start afresh.
    EXPECT_EQ(f.feed(text(":0103020000FB\r\n").data(), 15), Framer::Status::Bad);
    f.expect(r.expect);
    EXPECT_EQ(f.feed(text(":01030G0000FA\r\n").data(), 15), Framer::Status::Bad);
    f.expect(r.expect);
    EXPECT_EQ(f.feed(text(":0103\r\n").data(), 7), Framer::Status::Bad);
    // A colon restarts a broken frame.
    f.expect(r.expect);
    // Fed two characters at a time, the second colon discards the partial frame before it.
    EXPECT_EQ(FakeStream(text(":0103:0103020000FA\r\n"), {2}).feedAll(f), Framer::Status::Complete);
    // One second of silence inside a frame drops it.
    f.expect(r.expect);
    EXPECT_EQ(f.feed(text(":010302").data(), 7), Framer::Status::NeedMore);
    // Inside a frame, the framer waits kInterCharacterLimitUs for silence. silence() then drops
    // the partial frame and keeps waiting, so the tail without a colon is ignored.
    EXPECT_EQ(f.silenceGapUs(), AsciiFramer::kInterCharacterLimitUs);
    EXPECT_EQ(f.silence(), Framer::Status::NeedMore);
    EXPECT_EQ(f.feed(text("0000FA\r\n").data(), 8), Framer::Status::NeedMore);
    EXPECT_EQ(f.feed(text(":0103020000FA\r\n").data(), 15), Framer::Status::Complete);
    // An endless line stays bounded.
    f.expect(r.expect);
    // After a colon, 100000 digits with no line end keep the framer waiting without failing. A new
    // colon line still completes.
    const Bytes endless(100000, '0');
    EXPECT_EQ(f.feed(text(":").data(), 1), Framer::Status::NeedMore);
    EXPECT_EQ(f.feed(endless.data(), endless.size()), Framer::Status::NeedMore);
    EXPECT_EQ(f.feed(text(":0103020000FA\r\n").data(), 15), Framer::Status::Complete);
}

TEST(AsciiFramer, RawAnswerIsTheLine)
{
    AsciiFramer f;
    f.expect({1, 3, false, true, false});
    // raw() is the line from the colon through LF; the leading '?' is not part of it. A line with
    // a bad LRC is kept in raw() as well.
    ASSERT_EQ(f.feed(text("?:0103020000FA\r\n").data(), 16), Framer::Status::Complete);
    EXPECT_EQ(f.raw(), text(":0103020000FA\r\n"));
    f.expect({1, 3, false, true, false});
    ASSERT_EQ(f.feed(text(":0103020000FB\r\n").data(), 15), Framer::Status::Bad);
    EXPECT_EQ(f.raw(), text(":0103020000FB\r\n"));
}

// --- modbus/TCP ---

TEST(TcpFramer, EncodesMbapWithRisingTransactionIds)
{
    TcpFramer f;
    Bytes wire;
    const Request r = read(1, 3, 1, 10);
    f.encode(1, r.pdu.data(), r.pduSize, wire);
    // The header holds the transaction id, starting at 1 and rising with each encode, then
    // protocol 0, then length 6 (unit id plus 5 PDU bytes).
    EXPECT_EQ(wire, hex("0001 0000 0006 01 03 0000 000A"));
    f.encode(1, r.pdu.data(), r.pduSize, wire);
    EXPECT_EQ(wire, hex("0002 0000 0006 01 03 0000 000A"));
    // A raw frame loses its CRC and gets the header.
    const Bytes raw = withCrc(hex("11 03 006B 0003"));
    // encodeRaw drops the two CRC bytes of the RTU-like frame and continues the count with id 3.
    // Three bytes are refused, since the TCP framer wants at least four.
    ASSERT_TRUE(f.encodeRaw(raw.data(), raw.size(), wire));
    EXPECT_EQ(wire, hex("0003 0000 0006 11 03 006B 0003"));
    EXPECT_FALSE(f.encodeRaw(raw.data(), 3, wire));
}

TEST(TcpFramer, FindsTheAnswerInAnyChunkingAndSkipsStaleOnes)
{
    const Request r = read(1, 3, 1, 2);
    for (const auto& chunks : kChunkings) {
        TcpFramer f;
        Bytes wire;
        // After two encodes, id 2 is current. The answer to id 1 in front of it is counted as
        // stale and passed over.
        f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 1
        f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 2
        f.expect(r.expect);
        // a late answer to tid 1, then the answer to tid 2
        Bytes stream = hex("0001 0000 0007 01 03 04 0009 0009");
        const Bytes answer = hex("0002 0000 0007 01 03 04 0001 0002");
        stream.insert(stream.end(), answer.begin(), answer.end());
        ASSERT_EQ(FakeStream(stream, chunks).feedAll(f), Framer::Status::Complete);
        EXPECT_EQ(f.staleAnswers(), 1);
        EXPECT_EQ(f.slave(), 1);
        EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 04 0001 0002"));
        uint16_t w[2];
        EXPECT_EQ(decodeAnswer(r, f.slave(), f.pdu(), f.pduSize(), w, 2).code, 0);
        EXPECT_EQ(w[1], 2);
    }
}

// An answer that straddles the time-out: its head came in the exchange that timed out, its tail comes
// between the exchanges, with the next answer, or both. Cut anywhere, it is skipped by its own length
// and the next answer is found.
TEST(TcpFramer, LateAnswerCutByTheTimeOutIsSkippedByItsLength)
{
    const Request r = read(1, 3, 1, 2);
    const Bytes late = hex("0001 0000 0007 01 03 04 0009 0009");
    const Bytes answer = hex("0002 0000 0007 01 03 04 0001 0002");
    // late is 13 bytes. For each cut, head bytes arrive in the exchange of id 1, the next between
    // bytes go to between() while no exchange runs, and the rest comes with the answer of id 2.
    for (size_t head = 1; head < late.size(); ++head) {
        for (size_t between = 0; between <= late.size() - head; ++between) {
            SCOPED_TRACE(testing::Message() << "head " << head << ", between " << between);
            TcpFramer f;
            Bytes wire;
            f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 1, times out
            f.expect(r.expect);
            ASSERT_EQ(f.feed(late.data(), head), Framer::Status::NeedMore);
            f.between(late.data() + head, between);
            f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 2
            f.expect(r.expect);
            // The long cast keeps the iterator offset signed.
            Bytes rest(late.begin() + long(head + between), late.end());
            rest.insert(rest.end(), answer.begin(), answer.end());
            ASSERT_EQ(f.feed(rest.data(), rest.size()), Framer::Status::Complete);
            EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 04 0001 0002"));
        }
    }
    // A late answer cut short for good (its header only, or a header that promises more than comes):
    // the next answer is found by its transaction id.
    for (const char* cut : {"0001 0000 0007 01", "0001 0000 00FE 01 03 FC", "0001 00"}) {
        SCOPED_TRACE(cut);
        TcpFramer f;
        Bytes wire;
        f.encode(1, r.pdu.data(), r.pduSize, wire);
        f.expect(r.expect);
        const Bytes head = hex(cut);
        ASSERT_EQ(f.feed(head.data(), head.size()), Framer::Status::NeedMore);
        f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 2
        f.expect(r.expect);
        EXPECT_EQ(FakeStream(answer, {1}).feedAll(f), Framer::Status::Complete);
        EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 04 0001 0002"));
    }
    // A whole late answer, a doubled one, and the head of another between two exchanges.
    TcpFramer f;
    Bytes wire;
    f.encode(1, r.pdu.data(), r.pduSize, wire);
    f.expect(r.expect);
    Bytes first = hex("0001 0000 0007 01 03 04 0001 0002");
    first.insert(first.end(), late.begin(), late.begin() + 3);
    // The answer of id 1 completes with three bytes of a copy of late behind it. between() then
    // gets that copy's other 10 bytes and the first 8 bytes of another copy. The next exchange
    // starts with that copy's last 5 bytes.
    ASSERT_EQ(f.feed(first.data(), first.size()), Framer::Status::Complete);
    f.between(late.data() + 3, late.size() - 3);
    f.between(late.data(), 8);
    f.encode(1, r.pdu.data(), r.pduSize, wire); // tid 2
    f.expect(r.expect);
    Bytes rest(late.begin() + 8, late.end());
    rest.insert(rest.end(), answer.begin(), answer.end());
    ASSERT_EQ(f.feed(rest.data(), rest.size()), Framer::Status::Complete);
    EXPECT_EQ(Bytes(f.pdu(), f.pdu() + f.pduSize()), hex("03 04 0001 0002"));
}

TEST(TcpFramer, BadHeadersAreBadAndForgotten)
{
    const Request r = read(1, 3, 1, 2);
    TcpFramer f;
    Bytes wire;
    f.encode(1, r.pdu.data(), r.pduSize, wire);
    // In order: length FFFF, protocol id 1, length 1 (unit id only), and length 0. Each must end
    // as Bad, and a new expect() must forget it, so the answer with id 1 still completes.
    for (const char* bad :
         {"0001 0000 FFFF 01 03", "0001 0001 0007 01 03", "0001 0000 0001 01", "0001 0000 0000"}) {
        f.expect(r.expect);
        EXPECT_EQ(FakeStream(hex(bad), {1}).feedAll(f), Framer::Status::Bad) << bad;
        // the next exchange starts clean
        f.expect(r.expect);
        const Bytes good = hex("0001 0000 0007 01 03 04 0001 0002");
        EXPECT_EQ(f.feed(good.data(), good.size()), Framer::Status::Complete) << bad;
    }
}

// --- what every framer tells about raw frames, and which framer a link gets ---

namespace {

enum class Framing
{
    Rtu,
    Ascii,
    Tcp
};

const char* nameOf(Framing f)
{
    return f == Framing::Rtu ? "RTU" : f == Framing::Ascii ? "ASCII" : "TCP";
}

std::unique_ptr<Framer> framerFor(Framing f)
{
    // Only Tcp gets MBAP framing. Ascii gets the ASCII protocol, and the others get RTU.
    return makeFramer(f == Framing::Tcp, f == Framing::Ascii ? MB_PROTOCOL_ASCII : MB_PROTOCOL_RTU, 1750);
}

} // namespace

struct FramerChoice
{
    bool mbapFraming;
    int protocol;
    Framing expected;
};

TEST(Framers, EachLinkGetsTheFramerOfItsFraming)
{
    // MBAP framing gives the TCP framer whatever the protocol number, even 9. Without it, both
    // ASCII protocols get the ASCII framer and both RTU ones the RTU framer.
    const std::vector<FramerChoice> table = {
        {false, MB_PROTOCOL_ASCII, Framing::Ascii},
        {false, MB_PROTOCOL_RTU, Framing::Rtu},
        {false, MB_PROTOCOL_DANIELS_ASCII, Framing::Ascii},
        {false, MB_PROTOCOL_DANIELS_RTU, Framing::Rtu},
        {true, MB_PROTOCOL_ASCII, Framing::Tcp},
        {true, MB_PROTOCOL_DANIELS_ASCII, Framing::Tcp},
        {true, 9, Framing::Tcp},
    };
    for (const FramerChoice& c : table) {
        const std::unique_ptr<Framer> f = makeFramer(c.mbapFraming, c.protocol, 1750);
        // TcpFramer is tried first. "none" shows a framer of none of the three types.
        const char* got = dynamic_cast<TcpFramer*>(f.get())     ? "TCP"
                          : dynamic_cast<AsciiFramer*>(f.get()) ? "ASCII"
                          : dynamic_cast<RtuFramer*>(f.get())   ? "RTU"
                                                                : "none";
        EXPECT_STREQ(got, nameOf(c.expected)) << "mbap " << c.mbapFraming << ", protocol " << c.protocol;
    }
}

struct RawHeaderCase
{
    const char* what;
    Framing framing;
    Bytes frame;
    uint8_t slave;
    uint8_t function;
};

TEST(Framers, RawRequestFramesAreReadInTheirOwnFraming)
{
    // Only slave and function are read; address and quantity stay 0. ASCII reads two hex digits
    // each after the colon, and takes a non-hex digit as 0 ("G1" gives 0x01). With fewer than four
    // digits, it falls back to the raw bytes ':' and '0'. A lone RTU byte leaves the function 0.
    const std::vector<RawHeaderCase> table = {
        {"RTU", Framing::Rtu, withCrc(hex("11 03 006B 0003")), 0x11, 3},
        {"RTU, slave byte only", Framing::Rtu, hex("2A"), 0x2A, 0},
        {"TCP: the caller's frame is RTU-like", Framing::Tcp, withCrc(hex("FF 10 0001 0001 02 1234")), 0xFF,
         16},
        {"ASCII, upper case", Framing::Ascii, text(":F7031389000A60\r\n"), 0xF7, 3},
        {"ASCII, lower case", Framing::Ascii, text(":f7101389000a60\r\n"), 0xF7, 0x10},
        {"ASCII, mixed case", Framing::Ascii, text(":aB0f"), 0xAB, 0x0F},
        {"ASCII, just slave and function", Framing::Ascii, text(":0103"), 1, 3},
        {"ASCII, a digit that is no hex reads as 0", Framing::Ascii, text(":G1Z3\r\n"), 0x01, 0x03},
        {"ASCII, too short for hex: read as bytes", Framing::Ascii, text(":01"), ':', '0'},
    };
    for (const RawHeaderCase& c : table) {
        const std::unique_ptr<Framer> f = framerFor(c.framing);
        const MbRequestHeader h = f->rawRequestHeader(c.frame.data(), c.frame.size());
        EXPECT_EQ(h.slave, c.slave) << c.what;
        EXPECT_EQ(h.function, c.function) << c.what;
        EXPECT_EQ(h.address, 0) << c.what;
        EXPECT_EQ(h.quantity, 0) << c.what;
    }
}

struct RawSizeCase
{
    Framing framing;
    size_t size;
    bool fits;
};

TEST(Framers, RawFramesThatFitTheFramingAreTheOnesItSends)
{
    // RTU and ASCII accept any size from 1 to MB_MAX_RAW_FRAME. TCP needs at least 4 bytes and at
    // most slave, kMaxPdu and CRC.
    const std::vector<RawSizeCase> table = {
        {Framing::Rtu, 1, true},
        {Framing::Rtu, MB_MAX_RAW_FRAME, true},
        {Framing::Ascii, 1, true},
        {Framing::Ascii, MB_MAX_RAW_FRAME, true},
        {Framing::Tcp, 1, false},
        {Framing::Tcp, 3, false}, // slave, function and CRC at least
        {Framing::Tcp, 4, true},
        {Framing::Tcp, 1 + kMaxPdu + 2, true},
        {Framing::Tcp, 1 + kMaxPdu + 3, false}, // the PDU would not fit one frame
    };
    // One frame of MB_MAX_RAW_FRAME + 2 bytes serves every size. encodeRaw must accept exactly the
    // sizes rawFits accepts.
    const Bytes frame = withCrc(Bytes(MB_MAX_RAW_FRAME, 0x01));
    for (const RawSizeCase& c : table) {
        const std::unique_ptr<Framer> f = framerFor(c.framing);
        EXPECT_EQ(f->rawFits(c.size), c.fits) << nameOf(c.framing) << " " << c.size;
        Bytes wire;
        EXPECT_EQ(f->encodeRaw(frame.data(), c.size, wire), c.fits) << nameOf(c.framing) << " " << c.size;
    }
}
