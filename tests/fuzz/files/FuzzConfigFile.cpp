// libFuzzer target: the auto-start configuration file.
#include "app/ConfigFile.h"

#include "FuzzFiles.h"

#include <QJsonDocument>

// Loading consumes the archive, so it is built directly over the input bytes. Any outcome other
// than Loaded ends the run without a check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CArchive ar(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CConfigFile config;
    if (config.load(ar) != CConfigFile::Outcome::Loaded)
        return 0;
    (void)QJsonDocument(config.toJson()).toJson();
    // Accepted records are stored, read back and stored again. checkStableRoundTrip aborts if the
    // stored bytes do not read back or if they differ.
    checkStableRoundTrip(
        config, [](CConfigFile& c, CArchive& in) { return c.load(in) == CConfigFile::Outcome::Loaded; });
    return 0;
}
