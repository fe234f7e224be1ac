#pragma once

#include <QString>

#include <map>

class CArchive;

// What the engineer calls a point of a scan window and how its value reads: a name, a display format of
// its own, a scale (value × factor + offset, shown with a number of decimals) and a unit.
struct CPointInfo
{
    static constexpr int WindowFormat = -1; // the point follows the window's display format
    static constexpr int AnyDecimals = -1;  // as many decimals as the scaled value needs
    static constexpr int MaxDecimals = 10;
    static constexpr int MaxTextLength = 100; // characters of a name or a unit

    QString name;
    int format = WindowFormat;
    double factor = 1.0;
    double offset = 0.0;
    QString unit;
    int decimals = AnyDecimals;

    // The value is shown as a number worked out from the register, not as the format's own text.
    bool isScaled() const { return factor != 1.0 || offset != 0.0 || decimals != AnyDecimals; }
    // Nothing differs from a point without an entry.
    bool isPlain() const { return name.isEmpty() && unit.isEmpty() && format == WindowFormat && !isScaled(); }
    double scaled(double raw) const { return raw * factor + offset; }
    // The scaled value as the window shows it: with the decimals asked for, else in its shortest form.
    QString scaledText(double raw) const;

    bool operator==(const CPointInfo& other) const = default;
};

// The names, scales and units of a scan window's points, by point address (1 to 65536, as the window's
// start address counts). The map stays with the document when its block moves: entries outside the
// block wait for it to come back.
class CPointMap
{
public:
    static constexpr qint64 FirstAddress = 1;
    static constexpr qint64 LastAddress = 65536 + 1999; // a block of 2000 points from 65536

    const CPointInfo* find(qint64 address) const;
    // A plain entry removes the point's entry.
    void set(qint64 address, const CPointInfo& info);
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const std::map<qint64, CPointInfo>& entries() const { return m_entries; }
    // The longest name of the entries from `first` to `last`: the width names are padded to, so that
    // the values of a column line up.
    int nameWidth(qint64 first, qint64 last) const;

    // The record kept in a document file: a count, then per entry its address, name, format, factor,
    // offset, unit and decimals (texts as UTF-8, so that "°C" and "Ω" survive).
    void store(CArchive& ar) const;
    // Reads a stored record; false (and the map unchanged) for a damaged one.
    bool load(CArchive& ar);

    bool operator==(const CPointMap& other) const = default;

private:
    std::map<qint64, CPointInfo> m_entries;
};
