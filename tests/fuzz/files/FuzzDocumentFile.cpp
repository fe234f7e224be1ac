// libFuzzer target: the scan document file with its form items.
#include "scan/DocumentFile.h"

#include "FuzzFiles.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CArchive ar(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CDocumentFile record;
    // Input the reader rejects ends the run here. Only accepted documents reach the JSON export
    // and the store-load-store check.
    if (record.load(ar) != CDocumentFile::Outcome::Loaded)
        return 0;
    (void)QJsonDocument(record.toJson()).toJson();
    // The lambda turns load's outcome into the boolean that checkStableRoundTrip expects: anything
    // but Loaded counts as the written record not reading back.
    checkStableRoundTrip(
        record, [](CDocumentFile& r, CArchive& in) { return r.load(in) == CDocumentFile::Outcome::Loaded; });
    return 0;
}
