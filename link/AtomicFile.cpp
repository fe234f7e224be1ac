#include "link/AtomicFile.h"

#include <QSaveFile>

namespace {

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString reasonOf(const QFileDevice& file, const QString& otherwise)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : otherwise;
}

} // namespace

bool CAtomicFile::save(const QString& path, const QByteArray& bytes, QString* error)
{
    const Writer all = [&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); };
    return save(path, all, error);
}

bool CAtomicFile::save(const QString& path, const Writer& writer, QString* error)
{
    // QSaveFile never falls back to writing the target in place: a folder where no temporary file can be
    // made is an error, not a reason to truncate the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    // Every early return below destroys the file without commit(), which removes the temporary file.
    if (!writer(file))
        return fail(error, reasonOf(file, QStringLiteral("the contents could not be written")));
    // commit() flushes the buffer too, but does not notice when that flush is cut short (a full disk
    // takes part of the buffer and then refuses the rest) and would put the short file in place. So
    // flush here and compare what reached the file with what was written.
    if (!file.flush() || file.size() != file.pos())
        return fail(error, reasonOf(file, QStringLiteral("the file could not be written in full")));
    // Syncs to disk and renames over the target.
    if (!file.commit())
        return fail(error, reasonOf(file, QStringLiteral("the file could not be put in place")));
    return true;
}
