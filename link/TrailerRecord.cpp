#include "link/TrailerRecord.h"

#include "link/Archive.h"

namespace TrailerRecord {

void write(CArchive& ar, const QString& tag, const QByteArray& body)
{
    ar.writeString(tag);
    ar.writeU32(static_cast<quint32>(body.size()));
    ar.writeBytes(body);
}

void readAll(CArchive& ar, const std::function<void(const QString& tag, CArchive& body)>& take)
{
    while (ar.ok() && !ar.atEnd()) {
        const QString tag = ar.readString();
        const quint32 length = ar.readU32();
        // The length is checked against the bytes left before anything is read or allocated.
        if (!ar.ok() || qint64(length) > ar.remaining())
            return;
        CArchive body(ar.readBytes(qint64(length)));
        if (!ar.ok())
            return;
        take(tag, body);
    }
}

} // namespace TrailerRecord
