// Feeds anything a slave or a network might send to the frame decoders, in chunks and with silences
// the input chooses, under an expectation the input chooses; checks what comes out stays in bounds.
//
// Input: byte 0 picks the framing (RTU, ASCII, TCP, Telnet+RTU, Telnet+ASCII) and raw mode; bytes 1-6
// the request header (slave, function, address, quantity), byte 7 Daniel; then chunks, each a length
// byte (0: the line falls silent; 255: the request times out and the next one goes out; 254: the
// chunk after it arrives while no request is out) followed by that many bytes.
#include "Framer.h"
#include "Pdu.h"
#include "TelnetCodec.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace mbmaster;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void inspect(const Framer& f, const Request& request, Framer::Status status)
{
    check(f.raw().size() <= 2 * MB_MAX_RAW_FRAME);
    if (status != Framer::Status::Complete)
        return;
    check(f.pduSize() <= 1024);
    std::vector<uint16_t> words(MB_MAX_RESPONSE_WORDS + 16, 0xA5A5);
    const Answer a =
        decodeAnswer(request, f.slave(), f.pdu(), f.pduSize(), words.data(), MB_MAX_RESPONSE_WORDS);
    check(a.words >= 0 && a.words <= MB_MAX_RESPONSE_WORDS);
    for (size_t i = MB_MAX_RESPONSE_WORDS; i < words.size(); ++i)
        check(words[i] == 0xA5A5);
    if (a.code == 0 && isReadFunction(request.header.function))
        check(a.words > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const int framing = data[0] % 5;
    const bool raw = data[0] & 0x80;
    const MbRequestHeader header{data[1], data[2], static_cast<uint16_t>(data[3] << 8 | data[4]),
                                 static_cast<uint16_t>(data[5] << 8 | data[6])};
    const int protocol = (data[7] & 1) ? MB_PROTOCOL_DANIELS_RTU : MB_PROTOCOL_RTU;
    Request request;
    std::vector<uint16_t> values(4000, 0x1234);
    if (buildRead(header, protocol, request) != 0 &&
        buildWrite(header, values.data(), protocol, request) != 0)
        request.header = header; // unbuildable: the decoders are fuzzed all the same
    Expectation e = request.expect;
    e.slave = header.slave;
    e.function = header.function;
    e.raw = raw;

    std::unique_ptr<Framer> framer;
    switch (framing) {
    case 0:
    case 3:
        framer = std::make_unique<RtuFramer>(1750);
        break;
    case 1:
    case 4:
        framer = std::make_unique<AsciiFramer>();
        break;
    default:
        framer = std::make_unique<TcpFramer>();
        break;
    }
    const bool telnet = framing >= 3;
    TelnetCodec codec;
    Bytes greeting;
    codec.greeting(greeting);

    // The request goes out first, as on a connection.
    Bytes wire;
    if (raw)
        framer->encodeRaw(data + 1, 7, wire);
    else
        framer->encode(request.header.slave, request.pdu.data(), request.pduSize, wire);
    framer->expect(e);

    size_t pos = 8;
    Bytes clean;
    Bytes reply;
    bool between = false;
    while (pos < size) {
        const size_t n = data[pos++];
        Framer::Status status;
        if (n == 255) {
            // A time-out: the next request goes out with whatever is buffered of the late answer.
            if (raw)
                framer->encodeRaw(data + 1, 7, wire);
            else
                framer->encode(request.header.slave, request.pdu.data(), request.pduSize, wire);
            framer->expect(e);
            continue;
        }
        if (n == 254) {
            between = true;
            continue;
        }
        if (n == 0) {
            status = framer->silence();
        } else if (between) {
            const size_t take = std::min(n, size - pos);
            framer->between(data + pos, take);
            pos += take;
            between = false;
            continue;
        } else {
            const size_t take = std::min(n, size - pos);
            const uint8_t* chunk = data + pos;
            size_t chunkSize = take;
            pos += take;
            if (telnet) {
                clean.clear();
                reply.clear();
                codec.decode(chunk, chunkSize, clean, reply);
                check(clean.size() <= chunkSize);
                check(reply.size() <= 3 * chunkSize);
                chunk = clean.data();
                chunkSize = clean.size();
            }
            status = framer->feed(chunk, chunkSize);
        }
        inspect(*framer, request, status);
        // As a connection without transaction ids does: an answer that is not the request's is looked
        // past, and the search goes on behind it (a bounded number of times: each resume consumes it).
        for (int k = 0; k < 64 && status == Framer::Status::Complete && !raw && framing != 2 &&
                        !answerFits(request, framer->slave(), framer->pdu(), framer->pduSize());
             ++k) {
            status = framer->resume();
            inspect(*framer, request, status);
        }
        if (status != Framer::Status::NeedMore) {
            // The next exchange on the same connection starts clean.
            if (telnet)
                codec.reset();
            framer->expect(e);
        }
    }
    Bytes escaped;
    codec.encode(data, size, escaped);
    check(escaped.size() <= 2 * size);
    return 0;
}
