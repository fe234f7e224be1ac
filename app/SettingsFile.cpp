/*
 * Reads and writes the application settings as one binary record: a version marker, the last
 * connection settings, the display defaults, auto-start, single-write forcing and poll delay, then
 * the connection extras and optional tagged records. store always writes the current marker's
 * layout. load also accepts two older markers and picks which fields to read by marker. It fills a
 * copy and adopts it only when the fixed part was read whole. saveFile and loadFile wrap these in
 * an atomic write and a size-limited read and turn an outcome into error text, and toJson gives a
 * JSON view of the same fields.
 */
#include "app/SettingsFile.h"

#include "app/AppPaths.h"
#include "app/ConnectionJson.h"
#include "items/ItemArchive.h"
#include "link/Archive.h"
#include "link/AtomicFile.h"
#include "link/DisplayFormats.h"
#include "link/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Older markers that load accepts besides the current one; with either, the ipv6 flag is not read
// and stays 0, and with kMarkerOld the host address is not read either.
const QString kMarkerHost = QStringLiteral("4.00");
const QString kMarkerOld = QStringLiteral("1.11");
// The trailer record of the display defaults that the fixed layout cannot hold: the display format's
// whole code (int32) and the protocol addresses option (int32).
const QString kDisplayTag = QStringLiteral("Display options");
// The settings file is a few hundred bytes; a larger file is not read beyond this.
constexpr qint64 kReadLimit = 1 << 20;

} // namespace

bool CSettingsFile::isKnownMarker(const QString& marker)
{
    // Any other marker makes load return UnknownVersion before reading any further field.
    return marker == currentMarker() || marker == kMarkerHost || marker == kMarkerOld;
}

QString CSettingsFile::defaultPath()
{
    return CAppPaths::settingsFile();
}

CSettingsFile::CSettingsFile()
    : version(currentMarker()), lastSettings(CConnectionSettings::lastSettingsDefaults())
{}

void CSettingsFile::store(CArchive& ar) const
{
    const CConnectionSettings& s = lastSettings;
    ar.writeString(currentMarker());
    ar.writeString(s.name);
    ar.writeString(s.hostAddress);
    ar.writeI32(s.portNumber);
    ar.writeI32(s.isModem);
    ar.writeI32(s.isTelnet);
    ar.writeI32(s.isTcp);
    ar.writeI32(s.ipv6);
    ar.writeI32(s.servicePort);
    ar.writeI32(s.protocol);
    ar.writeI32(s.timeoutMs);
    CConnectionSettings::storeSerial(ar, s.serial);
    CConnectionSettings::storeLink(ar, s.link);
    displayFont.store(ar);
    ar.writeU32(foregroundColour);
    ar.writeU32(backgroundColour);
    ar.writeU32(statusColour);
    ar.writeI32(showTraffic);
    ar.writeI32(hexAddresses);
    // The fixed slot gets storedCode's value; when that differs from displayFormat, the whole
    // value also goes into the tagged record written below.
    ar.writeI32(DisplayFormat::storedCode(displayFormat));
    ar.writeI32(autoStartEnabled);
    ar.writeString(autoStartPath);
    ar.writeI32(singleWriteForcing);
    ar.writeI32(pollDelay);
    CConnectionSettings::storeExtras(ar, {&lastSettings});
    // After the connection's trailer, where its readers stop; only for defaults the fixed part cannot hold.
    if (DisplayFormat::storedCode(displayFormat) != displayFormat || protocolAddresses != 0) {
        // The two values go in a separate archive so that the record carries them as one block
        // under its tag.
        CArchive body;
        body.writeI32(displayFormat);
        body.writeI32(protocolAddresses);
        ar.writeTaggedRecord(kDisplayTag, body.data());
    }
}

CSettingsFile::Outcome CSettingsFile::load(CArchive& ar)
{
    const QString marker = ar.readString();
    if (!ar.ok())
        return Outcome::Failed;
    if (!isKnownMarker(marker))
        return Outcome::UnknownVersion;

    // Works on a copy, so every early return leaves this object as it was; only the assignment at
    // the end commits.
    CSettingsFile f = *this;
    f.version = marker;
    CConnectionSettings& s = f.lastSettings;
    s.name = ar.readString();
    // Files with the oldest marker hold no host address, so the name doubles as the host address.
    s.hostAddress = marker == kMarkerOld ? s.name : ar.readString();
    s.portNumber = ar.readI32();
    s.isModem = ar.readI32();
    s.isTelnet = ar.readI32();
    s.isTcp = ar.readI32();
    // Only the current marker stores the ipv6 flag; files with older markers get 0.
    s.ipv6 = marker == currentMarker() ? ar.readI32() : 0;
    s.servicePort = ar.readI32();
    s.protocol = ar.readI32();
    s.timeoutMs = ar.readI32();
    s.serial = CConnectionSettings::loadSerial(ar);
    s.link = CConnectionSettings::loadLink(ar);
    f.displayFont.load(ar);
    f.foregroundColour = ar.readU32();
    f.backgroundColour = ar.readU32();
    f.statusColour = ar.readU32();
    f.showTraffic = ar.readI32();
    f.hexAddresses = ar.readI32();
    f.displayFormat = ar.readI32();
    f.autoStartEnabled = ar.readI32();
    f.autoStartPath = ar.readString();
    f.singleWriteForcing = ar.readI32();
    f.pollDelay = ar.readI32();
    // One check covers all the fixed reads; on failure the copy is dropped and the defaults or
    // earlier values stay.
    if (!ar.ok())
        return Outcome::Failed;
    // A damaged trailer costs the TLS files only, never the settings before it.
    CArchive rest = ar;
    // Nothing read from rest can make load fail: the extras and the tagged records only add to the
    // copy.
    CConnectionSettings::loadExtras(rest, {&f.lastSettings});
    QString tag;
    QByteArray bytes;
    // Reads every tagged record to the end and skips unknown tags, so other records may sit beside
    // the display record; if the display record appears twice, the later one wins.
    while (rest.readTaggedRecord(tag, bytes)) {
        if (tag != kDisplayTag)
            continue;
        CArchive body(bytes);
        const qint32 format = body.readI32();
        const qint32 protocolAddresses = body.readI32();
        // An unreadable or invalid format keeps the code from the fixed slot; protocolAddresses is
        // reduced to 0 or 1, so a stored 7 loads as 1.
        if (body.ok() && DisplayFormat::isValid(format))
            f.displayFormat = format;
        if (body.ok())
            f.protocolAddresses = protocolAddresses != 0 ? 1 : 0;
    }
    *this = f;
    return Outcome::Loaded;
}

bool CSettingsFile::saveFile(const QString& path, QString* error) const
{
    // Creates the parent folder of path, for example a/b for a/b/qv64frm.cfg.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CArchive ar;
    store(ar);
    return CAtomicFile::save(path, ar.data(), error);
}

CSettingsFile::Outcome CSettingsFile::loadFile(const QString& path, QString* error)
{
    QByteArray bytes;
    // On a read failure, error holds whatever CRegularFile::read put there.
    if (!CRegularFile::read(path, kReadLimit, bytes, error))
        return Outcome::Failed;
    CArchive ar(bytes);
    const Outcome outcome = load(ar);
    // Failed takes the archive's error text and UnknownVersion a fixed message; on Loaded, error
    // is not touched.
    if (outcome == Outcome::Failed && error)
        *error = ar.error();
    if (outcome == Outcome::UnknownVersion && error)
        *error = QStringLiteral("unknown settings version");
    return outcome;
}

QJsonObject CSettingsFile::toJson() const
{
    // The colours are passed as qint64 so that every 32-bit value, such as 0xFF000000, keeps its
    // unsigned value in JSON.
    QJsonObject o{
        {QStringLiteral("kind"), QStringLiteral("settings")},
        {QStringLiteral("version"), version},
        {QStringLiteral("lastSettings"), ConnectionJson::toJson(lastSettings)},
        {QStringLiteral("displayFont"), ItemArchive::json(displayFont)},
        {QStringLiteral("foregroundColour"), qint64(foregroundColour)},
        {QStringLiteral("backgroundColour"), qint64(backgroundColour)},
        {QStringLiteral("statusColour"), qint64(statusColour)},
        {QStringLiteral("showTraffic"), showTraffic},
        {QStringLiteral("hexAddresses"), hexAddresses},
        {QStringLiteral("displayFormat"), displayFormat},
        {QStringLiteral("autoStartEnabled"), autoStartEnabled},
        {QStringLiteral("autoStartPath"), autoStartPath},
        {QStringLiteral("singleWriteForcing"), singleWriteForcing},
        {QStringLiteral("pollDelay"), pollDelay},
    };
    // Omitted when 0, as store omits its tagged record when there is nothing to hold.
    if (protocolAddresses != 0)
        o.insert(QStringLiteral("protocolAddresses"), protocolAddresses);
    return o;
}
