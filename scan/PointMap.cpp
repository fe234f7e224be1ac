/*
 * Keeps the per-address point info in an ordered map and formats a point's scaled value. Only
 * entries that differ from a plain point are kept: set and load both drop plain ones, so an empty
 * map means every point reads as it would without a map. store writes the map to a document
 * archive and load reads it back. load builds a local map and takes it over only after every entry
 * has been read, so a damaged record leaves the current map as it was.
 */
#include "scan/PointMap.h"

#include "link/Archive.h"
#include "link/DisplayFormats.h"

#include <algorithm>
#include <cmath>

QString CPointInfo::scaledText(double raw) const
{
    const double v = scaled(raw);
    if (!std::isfinite(v))
        return QStringLiteral("?????");
    if (decimals >= 0)
        return QString::number(v, 'f', std::min(decimals, MaxDecimals));
    // Ten significant digits hide the float noise of a factor like 0.1 (2305 × 0.1 shows 230.5).
    return QString::number(v, 'g', 10);
}

const CPointInfo* CPointMap::find(qint64 address) const
{
    const auto it = m_entries.find(address);
    return it == m_entries.end() ? nullptr : &it->second;
}

void CPointMap::set(qint64 address, const CPointInfo& info)
{
    if (info.isPlain())
        m_entries.erase(address);
    else
        m_entries[address] = info;
}

int CPointMap::nameWidth(qint64 first, qint64 last) const
{
    int width = 0;
    // The walk starts at lower_bound(first) in address order and ends after `last`. An empty range
    // gives 0.
    for (auto it = m_entries.lower_bound(first); it != m_entries.end() && it->first <= last; ++it)
        width = std::max(width, int(it->second.name.size()));
    return width;
}

namespace {
// Each entry is at least its address, two one-byte string lengths, format, two doubles and decimals.
constexpr qint64 kMinimumEntry = 4 + 1 + 4 + 8 + 8 + 1 + 4;

QString readText(CArchive& ar)
{
    return QString::fromUtf8(ar.readStringBytes());
}
} // namespace

void CPointMap::store(CArchive& ar) const
{
    ar.writeU32(static_cast<quint32>(m_entries.size()));
    for (const auto& [address, info] : m_entries) {
        ar.writeI32(static_cast<qint32>(address));
        ar.writeStringBytes(info.name.toUtf8());
        ar.writeI32(info.format);
        ar.writeDouble(info.factor);
        ar.writeDouble(info.offset);
        ar.writeStringBytes(info.unit.toUtf8());
        ar.writeI32(info.decimals);
    }
}

bool CPointMap::load(CArchive& ar)
{
    const quint32 count = ar.readU32();
    // The count is checked against the bytes left before anything is read. A count of 1000 needs
    // at least 30000 bytes, so an absurd count fails at once instead of looping.
    if (!ar.ok() || qint64(count) * kMinimumEntry > ar.remaining())
        return false;
    std::map<qint64, CPointInfo> entries;
    for (quint32 n = 0; n < count; ++n) {
        const qint64 address = ar.readI32();
        CPointInfo info;
        info.name = readText(ar).left(CPointInfo::MaxTextLength);
        info.format = ar.readI32();
        info.factor = ar.readDouble();
        info.offset = ar.readDouble();
        info.unit = readText(ar).left(CPointInfo::MaxTextLength);
        info.decimals = ar.readI32();
        // One unreadable entry or one address outside 1 to LastAddress rejects the whole record.
        if (!ar.ok() || address < FirstAddress || address > LastAddress)
            return false;
        // What the map's reader would refuse is not taken from a file either.
        if (info.format != CPointInfo::WindowFormat && !DisplayFormat::isValid(info.format))
            info.format = CPointInfo::WindowFormat;
        if (!std::isfinite(info.factor))
            info.factor = 1.0;
        if (!std::isfinite(info.offset))
            info.offset = 0.0;
        if (info.decimals < CPointInfo::AnyDecimals || info.decimals > CPointInfo::MaxDecimals)
            info.decimals = CPointInfo::AnyDecimals;
        // A plain entry is not kept. When an address appears twice, the later entry replaces the
        // earlier one.
        if (!info.isPlain())
            entries[address] = info;
    }
    m_entries = std::move(entries);
    return true;
}
