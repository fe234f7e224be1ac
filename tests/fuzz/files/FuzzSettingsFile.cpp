// libFuzzer target: the settings file.
#include "app/SettingsFile.h"

#include "FuzzFiles.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CArchive ar(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CSettingsFile settings;
    if (settings.load(ar) != CSettingsFile::Outcome::Loaded)
        return 0;
    (void)QJsonDocument(settings.toJson()).toJson();
    // A record the reader accepted must store and reload to the same bytes. Otherwise
    // checkStableRoundTrip aborts and reports the archive's error.
    checkStableRoundTrip(settings, [](CSettingsFile& s, CArchive& in) {
        return s.load(in) == CSettingsFile::Outcome::Loaded;
    });
    return 0;
}
