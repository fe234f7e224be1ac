// libFuzzer target: the 16-bit and floating-point pattern files.
#include "write/PatternFile.h"

#include "FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Each kind gets its own archive because a load consumes what it reads. These results are
    // ignored: only a crash or a hang counts.
    for (CPatternFile::Kind kind : {CPatternFile::Words, CPatternFile::Floats}) {
        CArchive ar(bytes);
        CPatternFile p(kind);
        (void)p.load(ar, kind);
    }
    CArchive ar(bytes);
    CPatternFile pattern;
    // Only what loadAny accepts is round-tripped. Any written bytes that do not load again, or
    // load to different bytes, abort the run.
    if (!pattern.loadAny(ar))
        return 0;
    checkStableRoundTrip(pattern, [](CPatternFile& p, CArchive& in) { return p.loadAny(in); });
    return 0;
}
