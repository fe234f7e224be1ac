#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Saves a whole file so that a failure never costs the user the old one. The contents go to a temporary
// file beside the target, which is flushed to disk and then renamed over the target in one step. A
// refused write, a full disk or a crash before that step leaves the old file byte for byte as it was and
// no half-written file behind.
//
// For files saved in one go. Files that grow while the program runs (capture, script log) are streams and
// keep their own QFile.
class CAtomicFile
{
public:
    // Writes the complete contents into the device; false when they could not be produced, which abandons
    // the save.
    using Writer = std::function<bool(QIODevice& out)>;

    // Replaces `path` with `bytes`. On failure returns false and, when `error` is given, why: the system's
    // reason without the path, for the caller to place in its own message.
    static bool save(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // Replaces `path` with what `writer` writes.
    static bool save(const QString& path, const Writer& writer, QString* error = nullptr);
};
