/*
 * Reads, writes and dumps the scan document file through a CDocumentFile record. fromDocument
 * copies a document's fields into a record, store writes the fixed layout followed by optional
 * tagged records, and load reads the fields present for the file's version into a fresh record
 * that replaces this one only when the read succeeds. readFile checks the first bytes with
 * headMayBeDocument before reading the whole file, and loadDocument hands a loaded record to the
 * document through applyTo. saveDocument writes through an atomic file, and toJson keys its fields
 * to the version just as load does.
 */
#include "scan/DocumentFile.h"

#include "items/ItemArchive.h"
#include "link/Archive.h"
#include "link/AtomicFile.h"
#include "link/DisplayFormats.h"
#include "link/RegularFile.h"
#include "scan/Quorvel64Doc.h"

#include <QFile>
#include <QJsonArray>

namespace {
// Documents hold at most a few hundred kilobytes; anything far larger is not a document.
constexpr qint64 kMaximumFileSize = qint64(256) << 20;
// The trailer record of the display options that the fixed layout cannot hold: the display format's
// whole code (int32) and the protocol addresses option (int32).
const QString kDisplayTag = QStringLiteral("Display options");
} // namespace

// The tagged record of the point map; the number is the record's own layout version.
const QString CDocumentFile::kPointMapTag = QStringLiteral("Point map");

// Built once, on first call. A string's position is its version number, and store writes the last
// one, so a new version must be appended at the end.
const QStringList& CDocumentFile::versionStrings()
{
    static const QStringList list = {
        QStringLiteral("1.04"), QStringLiteral("1.05"), QStringLiteral("1.06"), QStringLiteral("1.07"),
        QStringLiteral("1.08"), QStringLiteral("1.09"), QStringLiteral("1.10"), QStringLiteral("1.11"),
        QStringLiteral("1.12"), QStringLiteral("1.13"),
    };
    return list;
}

int CDocumentFile::versionNumber(const QString& versionString)
{
    // indexOf gives -1 for an absent string, so the result is 0 then; "1.04" gives 1 and "1.13"
    // gives 10, which equals CurrentVersion.
    return static_cast<int>(versionStrings().indexOf(versionString)) + 1;
}

CDocumentFile CDocumentFile::fromDocument(const CQuorvel64Doc& doc, const Views* views)
{
    CDocumentFile f;
    f.connectionName = doc.boundConnectionName();
    f.formLocked = doc.formLocked() ? 1 : 0;
    f.formPassword = doc.formPassword();
    // Only a caller that passes views can supply a frame placement; without one the document's
    // stored placement is used.
    std::optional<CWindowPlacement> frame = views ? views->framePlacement() : std::nullopt;
    f.placement = frame ? *frame : doc.storedPlacement();
    f.scanRate = doc.scanRate();
    const CDisplayOptions& display = doc.display();
    f.displayFont = display.font;
    f.foregroundColour = display.foregroundColour;
    f.backgroundColour = display.backgroundColour;
    f.statusColour = display.statusColour;
    f.showTraffic = display.showTraffic;
    f.hexAddresses = display.hexAddresses;
    f.displayFormat = display.displayFormat;
    f.protocolAddresses = display.protocolAddresses;
    f.items = doc.formItems();
    const CCaptureSettings& capture = doc.capture();
    f.captureOn = capture.on;
    f.capturePath = capture.path;
    f.extraText1 = doc.extraText1();
    f.extraText2 = doc.extraText2();
    // Narrowed to the 32 bits that the file holds for the interval.
    f.captureInterval = static_cast<qint32>(capture.intervalSeconds);
    f.captureMode = capture.mode;
    f.pollDefinition = doc.definition();
    f.pointMap = doc.pointMap();
    return f;
}

void CDocumentFile::store(CArchive& ar) const
{
    // A record without a placement still writes the three placement fields, taken from a default
    // CWindowPlacement, so the fixed layout keeps its shape.
    const CWindowPlacement place = placement.value_or(CWindowPlacement{});
    // Always the newest version string, whatever version the record was read from.
    ar.writeString(versionStrings().last());
    ar.writeString(connectionName);
    ar.writeI32(formLocked);
    ar.writeString(formPassword);
    ar.writeI32(place.minimised);
    ar.writeI32(place.maximised);
    // ItemArchive::io takes a modifiable rectangle (load passes the one it fills), so the
    // placement's rectangle is copied first.
    QRect rect = place.rect;
    ItemArchive::io(ar, rect);
    ar.writeI32(scanRate);
    displayFont.store(ar);
    ar.writeU32(foregroundColour);
    ar.writeU32(backgroundColour);
    ar.writeU32(statusColour);
    ar.writeI32(showTraffic);
    ar.writeI32(hexAddresses);
    // The fixed layout gets the code that storedCode maps the whole format to; the whole code goes
    // into the trailer below when the two differ.
    ar.writeI32(DisplayFormat::storedCode(displayFormat));
    items.store(ar, CurrentVersion);
    ar.writeI32(captureOn);
    ar.writeString(capturePath);
    // The spare slot is always written as 0, whatever the spare field holds.
    ar.writeI32(0);
    ar.writeString(extraText1);
    ar.writeString(extraText2);
    ar.writeI32(captureInterval);
    ar.writeI32(captureMode);
    pollDefinition.store(ar, CurrentVersion);
    // The display record is written only when the fixed layout cannot represent the settings: a
    // format whose stored code differs from it, or protocol addresses turned on.
    if (DisplayFormat::storedCode(displayFormat) != displayFormat || protocolAddresses != 0) {
        CArchive body;
        body.writeI32(displayFormat);
        body.writeI32(protocolAddresses);
        ar.writeTaggedRecord(kDisplayTag, body.data());
    }
    // An empty point map writes no record, so such a file ends where the fixed layout ends.
    if (!pointMap.isEmpty()) {
        CArchive body;
        pointMap.store(body);
        ar.writeTaggedRecord(kPointMapTag, body.data());
    }
}

bool CDocumentFile::headMayBeDocument(const QByteArray& head)
{
    // An archived string shorter than 255 bytes: its length byte, then its characters. Every version
    // string is one of those; a head too short to hold the string leaves the verdict to the whole read.
    if (head.isEmpty())
        return true;
    // Cast to quint8 so that bytes above 127 give lengths up to 255 instead of negative values.
    const int length = static_cast<quint8>(head[0]);
    // 0xFF marks a string of 255 bytes or more, and no version string is that long.
    if (length == 0xFF)
        return false;
    if (head.size() < 1 + length)
        return true;
    // For example, the head bytes 4, '1', '.', '1', '3' give length 4 and the string "1.13", which
    // is version 10, so the head may be a document.
    return versionNumber(QString::fromLatin1(head.mid(1, length))) > 0;
}

CDocumentFile::Outcome CDocumentFile::load(CArchive& ar)
{
    const QString versionString = ar.readString();
    // A version string that cannot be read, as in a truncated file, makes the read fail.
    if (!ar.ok())
        return Outcome::Failed;
    const int v = versionNumber(versionString);
    if (v == 0)
        return Outcome::UnknownVersion;

    // All fields are read into a fresh record, so a read that fails or meets an unknown version
    // leaves this record untouched.
    CDocumentFile f;
    f.version = versionString;
    f.versionNo = v;
    // Seeded from this record, so that poll definition values the file does not hold keep what the
    // caller put there.
    f.pollDefinition = pollDefinition;
    // Each field is read only from files whose version has it: the connection name from "1.13"
    // (10), the form lock from "1.08" (5), the placement from "1.06" (3) and the capture block
    // from "1.09" (6).
    if (v >= 10)
        f.connectionName = ar.readString();
    if (v >= 5) {
        f.formLocked = ar.readI32();
        f.formPassword = ar.readString();
    }
    if (v >= 3) {
        CWindowPlacement place;
        place.minimised = ar.readI32();
        place.maximised = ar.readI32();
        ItemArchive::io(ar, place.rect);
        f.placement = place;
    }
    f.scanRate = ar.readI32();
    f.displayFont.load(ar);
    f.foregroundColour = ar.readU32();
    f.backgroundColour = ar.readU32();
    f.statusColour = ar.readU32();
    f.showTraffic = ar.readI32();
    f.hexAddresses = ar.readI32();
    f.displayFormat = ar.readI32();
    // Items are read only while the archive is still sound; after an earlier read error the whole
    // read ends as Failed below.
    if (ar.ok())
        f.items.load(ar, v);
    if (v >= 6) {
        f.captureOn = ar.readI32();
        f.capturePath = ar.readString();
        f.spare = ar.readI32();
        f.extraText1 = ar.readString();
        f.extraText2 = ar.readString();
        f.captureInterval = ar.readI32();
        f.captureMode = ar.readI32();
    }
    if (ar.ok())
        f.pollDefinition.load(ar, v);
    // Every fixed field has to read cleanly; only the tagged records after them may be lost.
    if (!ar.ok())
        return Outcome::Failed;
    // Tagged records of this and later writers; a damaged one costs what it holds, not the document.
    QString tag;
    QByteArray body;
    while (ar.readTaggedRecord(tag, body)) {
        CArchive in(body);
        if (tag == kDisplayTag) {
            const qint32 format = in.readI32();
            const qint32 protocolAddresses = in.readI32();
            // A format this reader does not know keeps the one of the fixed layout.
            if (in.ok() && DisplayFormat::isValid(format))
                f.displayFormat = format;
            // Any nonzero value is stored as 1.
            if (in.ok())
                f.protocolAddresses = protocolAddresses != 0 ? 1 : 0;
        } else if (tag == kPointMapTag) {
            CPointMap map;
            // A point map that fails to load leaves the record's map empty.
            if (map.load(in))
                f.pointMap = std::move(map);
        }
    }
    *this = std::move(f);
    return Outcome::Loaded;
}

void CDocumentFile::applyTo(CQuorvel64Doc& doc, Views* views)
{
    // Without views, a Views object with its do-nothing defaults stands in: no frame, no data
    // view.
    Views headless;
    Views& w = views ? *views : headless;

    // 1. Placement: the stored values are kept so that saving without a frame writes them back.
    if (placement) {
        doc.setStoredPlacement(*placement);
        w.applyPlacement(*placement);
    }

    // 2. Items: the old ones are destroyed, the new ones take their place.
    doc.replaceFormItems(std::move(items));
    // The moved-from list is replaced with an empty one, so the record no longer refers to the
    // items the document now owns.
    items = CFormItemList();
    w.itemsLoaded(doc.formItems());

    // 3. Capture: a running capture is closed first; the stored one (off in files before version 6) is
    // reopened without asking.
    if (doc.capture().on && w.hasDataView())
        w.closeCapture();
    CCaptureSettings capture;
    capture.on = captureOn;
    capture.path = capturePath;
    capture.intervalSeconds = captureInterval; // sign-extended
    capture.mode = captureMode;
    doc.setCaptureSettings(capture);
    // When the stored capture file cannot be reopened, the document keeps the capture settings but
    // has capture turned off.
    if (capture.on && w.hasDataView() && !w.reopenCapture(capture.path))
        doc.setCaptureOn(false);

    // 4. The remaining fields and the poll definition.
    doc.restoreConnectionName(connectionName);
    // Any nonzero stored flag locks the form with the stored password.
    doc.setFormLock(formLocked != 0, formPassword);
    CDisplayOptions display;
    display.font = displayFont;
    display.foregroundColour = foregroundColour;
    display.backgroundColour = backgroundColour;
    display.statusColour = statusColour;
    display.showTraffic = showTraffic;
    display.hexAddresses = hexAddresses;
    display.displayFormat = displayFormat;
    display.protocolAddresses = protocolAddresses;
    doc.restoreDisplay(display);
    doc.setExtraTexts(extraText1, extraText2);
    doc.restoreDefinition(pollDefinition);
    doc.restoreScanRate(scanRate);
    doc.restorePointMap(pointMap);

    // 5. The views relayout and restart their timers with the loaded scan rate.
    doc.notifyViews(UpdateHint::Definition);
    doc.notifyViews(UpdateHint::ScanRate);
}

CDocumentFile::Outcome CDocumentFile::loadDocument(const QString& path, CQuorvel64Doc& doc, Views* views,
                                                   QString* error)
{
    // Only the poll definition's words and name outlive a file that lacks them.
    CDocumentFile record;
    // The document's current poll definition seeds the record, so a file without definition words
    // or a name leaves the document's ones in place.
    record.pollDefinition = doc.definition();
    const Outcome outcome = readFile(path, record, error);
    // Nothing reaches the document unless the whole record loaded; an unknown version or a failed
    // read leaves it as it was.
    if (outcome == Outcome::Loaded)
        record.applyTo(doc, views);
    return outcome;
}

CDocumentFile::Outcome CDocumentFile::readFile(const QString& path, CDocumentFile& record, QString* error)
{
    // The version string comes first: a file that is no document is refused by its head, before the
    // rest of it is read.
    QByteArray head;
    // Only kHeadSize bytes are read first, so a large file that is no document is refused before
    // it is read in full.
    if (!CRegularFile::readHead(path, kHeadSize, head, error))
        return Outcome::Failed;
    if (!headMayBeDocument(head))
        return Outcome::UnknownVersion;
    QByteArray bytes;
    // Reads of the whole file are capped at kMaximumFileSize.
    if (!CRegularFile::read(path, kMaximumFileSize, bytes, error))
        return Outcome::Failed;
    CArchive ar(bytes);
    const Outcome outcome = record.load(ar);
    // On an archive failure the archive's own error message goes to the caller; an unknown version
    // sets no error.
    if (outcome == Outcome::Failed && error)
        *error = ar.error();
    return outcome;
}

bool CDocumentFile::holdsFormItems(const QString& path)
{
    CDocumentFile record;
    // Errors are not reported here; a file that fails to read, or one whose item list is empty,
    // gives false.
    return readFile(path, record) == Outcome::Loaded && !record.items.isEmpty();
}

bool CDocumentFile::saveDocument(const QString& path, const CQuorvel64Doc& doc, const Views* views,
                                 QString* error)
{
    CArchive ar;
    fromDocument(doc, views).store(ar);
    // The bytes go through CAtomicFile, so the result and any error come from that save.
    return CAtomicFile::save(path, ar.data(), error);
}

QJsonObject CDocumentFile::toJson() const
{
    QJsonObject o{
        {QStringLiteral("kind"), QStringLiteral("document")},
        {QStringLiteral("version"), version},
    };
    // Fields are gated by the version the record was read as, matching load; a record made by
    // fromDocument has CurrentVersion and shows them all.
    const int v = versionNo;
    if (v >= 10)
        o.insert(QStringLiteral("connectionName"), connectionName);
    if (v >= 5) {
        o.insert(QStringLiteral("formLocked"), formLocked);
        o.insert(QStringLiteral("formPassword"), formPassword);
    }
    if (placement) {
        o.insert(QStringLiteral("windowMinimised"), placement->minimised);
        o.insert(QStringLiteral("windowMaximised"), placement->maximised);
        o.insert(QStringLiteral("windowRect"), ItemArchive::json(placement->rect));
    }
    o.insert(QStringLiteral("scanRate"), scanRate);
    o.insert(QStringLiteral("displayFont"), ItemArchive::json(displayFont));
    // Colours are widened to qint64 because a JSON number made from quint32 is not available
    // directly and every 32-bit unsigned value fits.
    o.insert(QStringLiteral("foregroundColour"), qint64(foregroundColour));
    o.insert(QStringLiteral("backgroundColour"), qint64(backgroundColour));
    o.insert(QStringLiteral("statusColour"), qint64(statusColour));
    o.insert(QStringLiteral("showTraffic"), showTraffic);
    o.insert(QStringLiteral("hexAddresses"), hexAddresses);
    o.insert(QStringLiteral("displayFormat"), displayFormat);
    // Left out when off, as in files with no display record.
    if (protocolAddresses != 0)
        o.insert(QStringLiteral("protocolAddresses"), protocolAddresses);
    o.insert(QStringLiteral("items"), items.toJson(v));
    if (v >= 6) {
        o.insert(QStringLiteral("captureOn"), captureOn);
        o.insert(QStringLiteral("capturePath"), capturePath);
        o.insert(QStringLiteral("spare"), spare);
        o.insert(QStringLiteral("extraText1"), extraText1);
        o.insert(QStringLiteral("extraText2"), extraText2);
        o.insert(QStringLiteral("captureInterval"), captureInterval);
        o.insert(QStringLiteral("captureMode"), captureMode);
    }
    o.insert(QStringLiteral("pollDefinition"), ItemArchive::json(pollDefinition, v));
    if (!pointMap.isEmpty()) {
        QJsonArray points;
        for (const auto& [address, info] : pointMap.entries()) {
            QJsonObject p{{QStringLiteral("address"), address},
                          {QStringLiteral("name"), info.name},
                          {QStringLiteral("factor"), info.factor},
                          {QStringLiteral("offset"), info.offset},
                          {QStringLiteral("unit"), info.unit}};
            // A point's format and decimals appear only when they differ from the window's format
            // and from "any decimals".
            if (info.format != CPointInfo::WindowFormat)
                p.insert(QStringLiteral("format"), DisplayFormat::name(info.format));
            if (info.decimals != CPointInfo::AnyDecimals)
                p.insert(QStringLiteral("decimals"), info.decimals);
            points.append(p);
        }
        o.insert(QStringLiteral("pointMap"), points);
    }
    return o;
}
