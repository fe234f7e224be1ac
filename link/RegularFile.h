#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Opens files that the program reads in one go (documents and forms, settings, configuration, pattern
// files, scripts). Only a regular file is taken: a device or a FIFO would give endless input, or block
// the open until a writer comes, and its size says nothing. Reading stops at the caller's limit, also
// when the file grows while it is read.
class CRegularFile
{
public:
    // Opens `path` read-only into `file` (closed first). False, with why in `error` (the system's
    // reason, or "not a regular file", without the path), when it cannot be read.
    static bool open(QFile& file, const QString& path, QString* error = nullptr);
    // Reads the whole of `path` into `bytes`; false for a file that cannot be opened, is not a regular
    // file or holds more than `limit` bytes (then `bytes` stays empty).
    static bool read(const QString& path, qint64 limit, QByteArray& bytes, QString* error = nullptr);
    // Reads the first `size` bytes of `path` (fewer where the file is shorter), as open() opens it.
    static bool readHead(const QString& path, qint64 size, QByteArray& head, QString* error = nullptr);
};
