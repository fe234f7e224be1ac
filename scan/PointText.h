#pragma once

#include <QString>

#include <optional>

class CModbusMsg;
class CPointMap;
class CQuorvel64Doc;
struct CPointInfo;

// How each point of a scan window reads once its points have names, scales and units: the one place
// that puts a point's line together for the data view, the headless poll, capture, printing, charts
// and find results. A point without an entry reads as it always has ("40012: <00000>"); a point with
// one reads "40011 Line voltage L1  230.5 V", the name padded so that the values of a column line up.
// A point with a format of its own takes its registers from its own address on, and the registers its
// value covers show their label alone, as the second register of a pair does.
class CPointText
{
public:
    // `raw`: mapped points show the register value in their format instead of the scaled value.
    CPointText(const CModbusMsg& record, int displayFormat, int protocol, int addressStyle,
               const CPointMap& map, bool raw = false);
    // The document's definition, display options, connection protocol, map and raw-value choice.
    explicit CPointText(const CQuorvel64Doc& doc);

    // Point address of point i: the start address plus i.
    qint64 address(int i) const;
    const CPointInfo* info(int i) const;
    // The display format point i is shown in, and whether its value starts at the point itself.
    int format(int i) const;
    bool anchored(int i) const;

    // The label without colon or blanks: "40011", "000BH".
    QString label(int i) const;
    // The point's name; empty without one.
    QString name(int i) const;
    QString unit(int i) const;
    // The line the data view draws.
    QString line(int i) const;
    // The value part of the line without brackets and padding ("00012", "230.5"); empty where the line
    // shows none.
    QString valueText(int i) const;
    // The number shown: scaled for a point with a scale (unless raw values are asked for). None where
    // the line shows no value.
    std::optional<double> value(int i) const;
    // The unscaled number the registers hold in the point's format.
    std::optional<double> rawValue(int i) const;
    // The value is a single-precision float as read (not scaled).
    bool isSinglePrecision(int i) const;
    // "Line voltage L1 (40011)" where the point has a name, else the label: for legends and lists.
    QString title(int i) const;

private:
    // Inside the value of an earlier point that has a format of its own, without an entry itself.
    bool covered(int i) const;

    const CModbusMsg& m_record;
    int m_format;
    int m_protocol;
    int m_style; // ValueFormat::AddressStyle flags
    const CPointMap& m_map;
    bool m_raw;
    int m_nameWidth = 0;
};
