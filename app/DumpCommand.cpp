/*
 * Reads one file of a known kind and prints it as JSON for the dump command. Each reader parses
 * the bytes with its own file class in a fresh CArchive and passes the outcome to finish. finish
 * turns it into an Attempt that holds either JSON or an error, and says whether the record ended
 * at the end of the file. runDumpCommand reads the file up to a size cap. It then uses the reader
 * that --kind names, or lets readAnyKind choose one from the leading version string. Finally it
 * prints the JSON, or a one-line error with exit code 1.
 */
#include "app/DumpCommand.h"

#include "app/CommandStart.h"
#include "app/ConfigFile.h"
#include "app/SettingsFile.h"
#include "display/TerminalText.h"
#include "link/Archive.h"
#include "link/RegularFile.h"
#include "scan/DocumentFile.h"
#include "write/PatternFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The size cap passed to CRegularFile::read: 256 shifted left by 20, which is 268435456 bytes.
constexpr qint64 kMaximumFileSize = qint64(256) << 20;

// The result of one reader. readAnyKind looks at exact only when error is empty.
struct Attempt
{
    QJsonObject json;
    QString error;     // empty when the file was read
    bool exact = true; // the record ended where the file ends
};

using Reader = std::function<Attempt(const QByteArray&)>;

// A failed load while the archive is still ok means the file class rejected the content, which is
// reported as an unknown version; otherwise the archive's own error is kept. On success, exact
// records whether the archive was read to its last byte.
Attempt finish(const CArchive& ar, bool loaded, QJsonObject json)
{
    Attempt a;
    if (!loaded) {
        a.error = ar.ok() ? QStringLiteral("unknown version") : ar.error();
        return a;
    }
    a.json = std::move(json);
    a.exact = ar.atEnd();
    return a;
}

Attempt readDocument(const QByteArray& bytes)
{
    // Each reader starts its own archive at the first byte, so trying one kind never moves the
    // position another reader sees.
    CArchive ar(bytes);
    CDocumentFile f;
    const bool loaded = f.load(ar) == CDocumentFile::Outcome::Loaded;
    // toJson is called only after a successful load; on failure an empty object is passed, which
    // finish discards.
    return finish(ar, loaded, loaded ? f.toJson() : QJsonObject());
}

Attempt readSettings(const QByteArray& bytes)
{
    CArchive ar(bytes);
    CSettingsFile f;
    const bool loaded = f.load(ar) == CSettingsFile::Outcome::Loaded;
    return finish(ar, loaded, loaded ? f.toJson() : QJsonObject());
}

Attempt readConfiguration(const QByteArray& bytes)
{
    CArchive ar(bytes);
    CConfigFile f;
    const bool loaded = f.load(ar) == CConfigFile::Outcome::Loaded;
    return finish(ar, loaded, loaded ? f.toJson() : QJsonObject());
}

Attempt readPattern(const QByteArray& bytes)
{
    CArchive ar(bytes);
    CPatternFile f;
    const bool loaded = f.loadAny(ar);
    QJsonObject json;
    // f.kind, as set by loadAny, decides below whether words or float values are printed.
    if (loaded) {
        QJsonArray values;
        for (int i = 0; i < CPatternFile::ValueCount; ++i) {
            // Exactly ValueCount entries are written for either kind. Non-finite floats have no
            // JSON number form, so they are written as the text that QString::number gives them;
            // finite floats are widened to double.
            if (f.kind == CPatternFile::Words)
                values.append(f.words[i]);
            else if (std::isfinite(f.values[i]))
                values.append(double(f.values[i]));
            else
                values.append(QString::number(double(f.values[i])));
        }
        // The pattern's JSON is built here: kind, the signature of the kind that was found as
        // version, the element type and the values.
        json = QJsonObject{
            {QStringLiteral("kind"), QStringLiteral("pattern")},
            {QStringLiteral("version"), CPatternFile::signature(f.kind)},
            {QStringLiteral("valueType"),
             f.kind == CPatternFile::Words ? QStringLiteral("uint16") : QStringLiteral("float32")},
            {QStringLiteral("values"), values},
        };
    }
    return finish(ar, loaded, json);
}

// Maps a --kind name to its reader. Names match exactly, so case matters; any other name gives
// nullopt, which parse reports as an unknown kind.
std::optional<Reader> readerForKind(const QString& kind)
{
    if (kind == QLatin1String("document"))
        return Reader(readDocument);
    if (kind == QLatin1String("settings"))
        return Reader(readSettings);
    if (kind == QLatin1String("configuration"))
        return Reader(readConfiguration);
    if (kind == QLatin1String("pattern"))
        return Reader(readPattern);
    return std::nullopt;
}

// Finds the kind from the leading version string. Where it fits several kinds, the first reader whose
// record ends exactly at the end of the file wins; failing that, the first that reads at all.
Attempt readAnyKind(const QByteArray& bytes)
{
    // A separate probe archive reads only the version string; the chosen readers then start over
    // on the full bytes.
    CArchive probe(bytes);
    const QString version = probe.readString();
    if (!probe.ok())
        return Attempt{{}, probe.error(), false};

    QList<Reader> candidates;
    if (CDocumentFile::versionNumber(version) > 0)
        candidates.append(readDocument);
    // A settings marker can begin both a settings file and an auto-start configuration, so both
    // readers are tried, settings first.
    if (CSettingsFile::isKnownMarker(version)) {
        candidates.append(readSettings);
        candidates.append(readConfiguration);
    }
    if (version == CPatternFile::signature(CPatternFile::Words) ||
        version == CPatternFile::signature(CPatternFile::Floats))
        candidates.append(readPattern);
    // Only the first 32 characters of an unrecognised string go into the message.
    if (candidates.isEmpty())
        return Attempt{{}, QStringLiteral("unknown version string \"%1\"").arg(version.left(32)), false};

    std::optional<Attempt> firstRead;
    QString firstError;
    // Example: "1.11" adds the document, settings and configuration readers. If the document
    // reader loads but stops short of the end and the settings reader ends exactly at it, settings
    // wins. If none ends exactly, the document's result is used.
    for (const Reader& reader : candidates) {
        Attempt a = reader(bytes);
        if (a.error.isEmpty()) {
            if (a.exact)
                return a;
            if (!firstRead)
                firstRead = a;
        } else if (firstError.isEmpty()) {
            firstError = a.error;
        }
    }
    if (firstRead)
        return *firstRead;
    // When nothing loads, the first candidate's error is reported, not the last one's.
    return Attempt{{}, firstError, false};
}

// One line, whatever the file put into the reason (a version string may hold line breaks).
void printError(const QString& text)
{
    commandError("dump", text);
}

// The command line of `quorvel64 dump`.
struct DumpOptions
{
    static CCommandLine commandLine()
    {
        CCommandLine line(
            QStringLiteral("dump"), {QStringLiteral("[--kind document|settings|configuration|pattern] FILE")},
            QStringLiteral(
                "Prints a scan document or custom form, the settings file, an auto-start configuration or a\n"
                "pattern file as JSON. The kind is found from the file's version string; --kind names it "
                "when\n"
                "the string fits more than one kind (\"1.11\" is a document and a settings or configuration\n"
                "marker). A file that cannot be read gives a one-line error and exit code 1."));
        line.addOption(QStringLiteral("kind"), QStringLiteral("KIND"),
                       QStringLiteral("document, settings, configuration or pattern"));
        return line;
    }
    static QString usage() { return commandLine().helpText(); }

    static bool parse(const QStringList& args, DumpOptions& out, QString& error)
    {
        CCommandLine line = commandLine();
        if (!line.parse(args, error))
            return false;
        // When this answers, parse succeeds before kind and file are checked, so --help needs no
        // FILE.
        if (line.answersHelpOrVersion(out))
            return true;
        out.kind = line.value(QStringLiteral("kind"));
        // Only a --kind that was set is validated; runDumpCommand treats an empty kind as "find it
        // from the version string".
        if (line.isSet(QStringLiteral("kind")) && !readerForKind(out.kind)) {
            error = QStringLiteral("unknown kind \"%1\"").arg(out.kind);
            return false;
        }
        const QStringList positional = line.positional();
        if (positional.size() > 1) {
            error = QStringLiteral("one file only");
            return false;
        }
        if (positional.isEmpty()) {
            error = QStringLiteral("no file given (try --help)");
            return false;
        }
        out.path = positional.front();
        return true;
    }

    bool help = false;
    bool version = false;
    QString kind;
    QString path;
};

} // namespace

CCommandLine dumpCommandLine()
{
    return DumpOptions::commandLine();
}

int runDumpCommand(int argc, char* argv[])
{
    DumpOptions options;
    // A value here ends the command with that exit code before any QCoreApplication is created.
    if (const std::optional<int> done = readCommandLine("dump", argc, argv, options))
        return *done;
    QCoreApplication app(argc, argv);
    const QString& path = options.path;
    const QString& kind = options.kind;

    QByteArray bytes;
    QString why;
    // On failure, why holds the reason, which is printed after the path.
    if (!CRegularFile::read(path, kMaximumFileSize, bytes, &why)) {
        printError(QStringLiteral("%1: %2").arg(path, why));
        return 1;
    }
    // Dereferencing is preceded by parse, which has already rejected any set --kind that has no
    // reader.
    const Attempt result = kind.isEmpty() ? readAnyKind(bytes) : (*readerForKind(kind))(bytes);
    if (!result.error.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(path, result.error));
        return 1;
    }
    const QByteArray text = TerminalText::json(result.json);
    // fwrite writes the JSON bytes by count rather than up to a terminator.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}
