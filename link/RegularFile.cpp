/*
 * Opens files by path with POSIX calls so that anything but a regular file is refused before it is
 * read, then hands the descriptor to a QFile that closes it. read() loads a whole file up to a
 * byte limit, and readHead() loads its first bytes. Both go through open() and report failures as
 * text in an optional error string.
 */
#include "link/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool CRegularFile::open(QFile& file, const QString& path, QString* error)
{
    file.close();
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const QByteArray native = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal before the type
    // check; O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st = {};
    // fstat on the open descriptor checks the very file that will be read, rather than looking up
    // the path a second time.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool CRegularFile::read(const QString& path, qint64 limit, QByteArray& bytes, QString* error)
{
    bytes.clear();
    QFile file;
    if (!open(file, path, error))
        return false;
    const auto tooLarge = [&](qint64 size) {
        setError(error, QStringLiteral("file of %1 bytes is too large (at most %2)").arg(size).arg(limit));
        return false;
    };
    if (file.size() > limit)
        return tooLarge(file.size());
    // In pieces up to the end, however large the file has become meanwhile; one byte beyond the limit
    // is enough to refuse it.
    QByteArray data;
    data.reserve(file.size());
    constexpr qint64 kPiece = 1 << 16;
    for (;;) {
        // The reads ask for at most limit + 1 bytes in total. For example, with a limit of 100,
        // after 100 bytes one more is requested, and receiving it means the file is too large.
        const qint64 want = std::min(kPiece, limit + 1 - data.size());
        const QByteArray piece = file.read(want);
        if (file.error() != QFileDevice::NoError) {
            setError(error, file.errorString());
            return false;
        }
        if (piece.isEmpty())
            break;
        data += piece;
        if (data.size() > limit)
            return tooLarge(file.size());
    }
    bytes = std::move(data);
    return true;
}

bool CRegularFile::readHead(const QString& path, qint64 size, QByteArray& head, QString* error)
{
    head.clear();
    QFile file;
    if (!open(file, path, error))
        return false;
    head = file.read(size);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        head.clear();
        return false;
    }
    return true;
}
