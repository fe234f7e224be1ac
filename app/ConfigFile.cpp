/*
 * Reads and writes the configuration as an archive: a version marker, a 16-bit count of documents
 * (kind, path), a 16-bit count of connection records, then the connections' extras. Loading checks
 * each count against the bytes left, fills local lists, and copies them into the object only once
 * the marker, documents and records have all read without error. Saving goes through an atomic
 * file write, and loading reads a regular file first. toJson exports the same fields.
 */
#include "app/ConfigFile.h"

#include "app/ConnectionJson.h"
#include "link/Archive.h"
#include "link/AtomicFile.h"
#include "link/RegularFile.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace {
// A document entry is at least its kind and a one-byte string length; a connection record at least
// the shortest marker, a name and the fixed fields of the oldest layout.
constexpr qint64 kMinimumDocument = 4 + 1;
constexpr qint64 kMinimumConnection = 5 + 1 + 24 + 28 + 6 * 4;
// Bytes read at most from a configuration file: 2^30, that is 1073741824.
constexpr qint64 kReadLimit = qint64(1) << 30;
} // namespace

bool CConfigFile::isKnownMarker(const QString& marker)
{
    return marker == currentMarker() || marker == QLatin1String("4.00") || marker == QLatin1String("1.11");
}

void CConfigFile::store(CArchive& ar) const
{
    ar.writeString(currentMarker());
    // The clamped count bounds both the written count and the loop, so a reader never expects more
    // entries than follow.
    const qsizetype documentCount = std::min<qsizetype>(documents.size(), 0xFFFF);
    ar.writeU16(static_cast<quint16>(documentCount));
    for (qsizetype i = 0; i < documentCount; ++i) {
        ar.writeI32(documents[i].kind);
        ar.writeString(documents[i].path);
    }
    const qsizetype connectionCount = std::min<qsizetype>(connections.size(), 0xFFFF);
    ar.writeU16(static_cast<quint16>(connectionCount));
    QList<const CConnectionSettings*> records;
    for (qsizetype i = 0; i < connectionCount; ++i) {
        connections[i].store(ar);
        records.append(&connections[i]);
    }
    // Extras follow all records and cover only the records written.
    CConnectionSettings::storeExtras(ar, records);
}

CConfigFile::Outcome CConfigFile::load(CArchive& ar)
{
    const QString marker = ar.readString();
    if (!ar.ok())
        return Outcome::Failed;
    if (!isKnownMarker(marker))
        return Outcome::UnknownVersion;

    const quint16 documentCount = ar.readU16();
    // A count that cannot fit fails before any entry is read: 1000 documents need at least 5000
    // bytes, so with 3000 left the archive fails. At most 65535 × 5, so the product cannot
    // overflow.
    if (ar.ok() && documentCount * kMinimumDocument > ar.remaining())
        ar.fail(QStringLiteral("document count %1 does not fit the data").arg(documentCount));
    QList<Document> docs;
    // Reading stops at the first archive failure; the partial list is then dropped at the ok()
    // check below.
    for (int i = 0; i < documentCount && ar.ok(); ++i) {
        Document d;
        d.kind = ar.readI32();
        d.path = ar.readString();
        docs.append(d);
    }
    const quint16 connectionCount = ar.readU16();
    if (ar.ok() && connectionCount * kMinimumConnection > ar.remaining())
        ar.fail(QStringLiteral("connection count %1 does not fit the data").arg(connectionCount));
    QList<CConnectionSettings> links;
    for (int i = 0; i < connectionCount && ar.ok(); ++i) {
        CConnectionSettings s;
        s.load(ar);
        links.append(s);
    }
    if (!ar.ok())
        return Outcome::Failed;
    QList<CConnectionSettings*> records;
    for (CConnectionSettings& s : links)
        records.append(&s);
    // The extras are read from a copy, and their outcome is not checked: the load still counts as
    // Loaded.
    CArchive rest = ar;
    CConnectionSettings::loadExtras(rest, records);
    version = marker;
    documents = docs;
    connections = links;
    return Outcome::Loaded;
}

bool CConfigFile::saveFile(const QString& path, QString* error) const
{
    CArchive ar;
    store(ar);
    return CAtomicFile::save(path, ar.data(), error);
}

CConfigFile::Outcome CConfigFile::loadFile(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!CRegularFile::read(path, kReadLimit, bytes, error))
        return Outcome::Failed;
    CArchive ar(bytes);
    const Outcome outcome = load(ar);
    // The archive's own message on failure; an unknown marker gets a fixed text instead.
    if (error && outcome == Outcome::Failed)
        *error = ar.error();
    if (error && outcome == Outcome::UnknownVersion)
        *error = QStringLiteral("unknown configuration version");
    return outcome;
}

QJsonObject CConfigFile::toJson() const
{
    QJsonArray docs;
    for (const Document& d : documents)
        docs.append(QJsonObject{{QStringLiteral("isCustomForm"), d.kind}, {QStringLiteral("path"), d.path}});
    QJsonArray links;
    for (const CConnectionSettings& s : connections)
        links.append(ConnectionJson::toJson(s));
    return QJsonObject{
        {QStringLiteral("kind"), QStringLiteral("configuration")},
        {QStringLiteral("version"), version},
        {QStringLiteral("documents"), docs},
        {QStringLiteral("connections"), links},
    };
}
