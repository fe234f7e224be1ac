// Any bytes as a test script: reading entries (with and without stop at the end marker), encoding them
// in every framing and judging an answer made of the same bytes must neither crash nor hang.
#include "script/ScriptEncoder.h"
#include "script/ScriptReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CScriptReader reader(buffer);
    reader.setEndOfFileEndsPass(size % 2 == 0);
    for (int i = 0; i < 64; ++i) {
        if (reader.readNext(i % 3 == 0) != CScriptReader::Outcome::Entry)
            continue;
        const CScriptEntry& entry = reader.entry();
        for (int framing = 0; framing < 3; ++framing) {
            const bool rtu = framing == 0;
            const bool tcp = framing == 1;
            CScriptFrames frames = CScriptEncoder::encode(entry, rtu, tcp);
            if (frames.request.size() > CScriptFrames::MaxFrameLength ||
                frames.expected.size() > CScriptFrames::MaxFrameLength)
                __builtin_trap();
            CScriptEncoder::corruptChecksum(frames.request, rtu, tcp);
            frames.actual = bytes.left(CScriptFrames::MaxFrameLength);
            CScriptEncoder::judge(entry, frames, rtu, tcp);
            frames.actual = frames.expected;
            CScriptEncoder::judge(entry, frames, rtu, tcp);
            (void)CScriptEncoder::formatFrame(frames.request, rtu || tcp, true);
        }
    }
    return 0;
}
