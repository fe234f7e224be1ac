#pragma once

#include "display/SampleRing.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class CModbusMsg;
class CPointMap;

// The chart of a scan window's points without the drawing: its pens, each sampling one point at every
// completed poll in the window's display format and register order, the time span shown (scrolling
// with the newest sample, paused, or zoomed into a span), the cursor, and the CSV export.
//
// A pen follows its point by point type and address, so a changed start address does not chart
// another register under the old label: a poll whose block no longer holds the point, a failed poll, or
// a line that shows no value in the current format records a gap. Time stamps never go back: a sample
// taken when the clock was set back gets the time of the one before.
class CChartModel
{
public:
    // Pens beyond this are refused: each holds up to a full ring of samples.
    static constexpr int MostPens = 16;
    // The spans the time axis offers, in seconds; the first chart shows one minute.
    static const std::vector<int>& spanChoices();
    static constexpr qint64 DefaultSpanMs = 60 * 1000;
    // A zoom narrower than this is taken as a click, not a span.
    static constexpr qint64 NarrowestZoomMs = 10;

    struct Pen
    {
        int pointType = 0;  // function code 1 to 4
        qint64 address = 0; // 1 to 65536
        QString label;      // the address label without its colon, "40001"; with a name "Flow (40001)"
        QString unit;       // the point's unit where it has one
        quint32 colour = 0; // 0x00BBGGRR
        bool autoRange = true;
        double low = 0.0; // the fixed range
        double high = 100.0;
        bool singlePrecision = false; // the last value was a float (written back in its shortest form)
        CSampleRing samples;
    };

    struct AddOutcome
    {
        int added = 0;
        int alreadyCharted = 0;
        int withoutValue = 0; // lines that show no value in the current format
        int overLimit = 0;    // refused: the chart holds MostPens
    };

    explicit CChartModel(int ringCapacity = CSampleRing::Capacity);

    // Adds a pen for each listed point of the definition (indices into the block) that shows a value in
    // the display format and is not charted yet, up to MostPens. With a map, a point's name heads its
    // pen and its samples are scaled values.
    AddOutcome addPoints(const CModbusMsg& definition, const std::vector<int>& points, int displayFormat,
                         int protocol, int addressStyle, const CPointMap* map = nullptr);
    int penCount() const { return int(m_pens.size()); }
    const Pen& pen(int i) const { return m_pens[size_t(i)]; }
    void removePen(int i);
    // A fixed range needs finite limits with low < high; false leaves the pen as it was.
    bool setFixedRange(int i, double low, double high);
    void setAutoRange(int i);

    // One completed poll: every pen takes its point's value from the record as the window shows it, or
    // a gap.
    void takeSample(qint64 timeMs, const CModbusMsg& record, int displayFormat, int protocol,
                    const CPointMap* map = nullptr);
    // Time of the last poll taken; none before the first.
    std::optional<qint64> lastTime() const { return m_lastTime; }

    // --- the time span shown
    qint64 spanMs() const { return m_spanMs; }
    void setSpanMs(qint64 ms);
    // Paused, the axis stops where it was; sampling goes on.
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // Zooming shows [from, to] until zoomBack(); zooms nest. A span narrower than NarrowestZoomMs is
    // refused (false).
    bool zoomTo(qint64 fromMs, qint64 toMs);
    bool isZoomed() const { return !m_zooms.empty(); }
    void zoomBack();
    // The times at the left and right edges: the zoom; else the span ending at the pause time or at the
    // last poll (at 0 before the first).
    std::pair<qint64, qint64> visibleRange() const;

    // The value range a pen is drawn in over a time span: its fixed range, or the lowest and highest
    // values it holds there with a twentieth of their distance added on either side (a flat trace gets
    // ±1 around its value; no values give 0 to 1).
    std::pair<double, double> penRange(int i, qint64 fromMs, qint64 toMs) const;
    // The pen's newest sample at or before the time: its value, not a number for a gap; none when the pen
    // holds no sample that early.
    std::optional<double> valueAt(int i, qint64 timeMs) const;

    // The cursor that reads the values; none hides it.
    std::optional<qint64> cursor() const { return m_cursor; }
    void setCursor(std::optional<qint64> timeMs) { m_cursor = timeMs; }

    // The samples as CSV: a header "Time" and the pens' labels, then one line per poll time held by any
    // pen, oldest first: the time in ISO 8601 UTC with milliseconds, then each pen's value in its
    // shortest exact form, empty for a gap or when the pen has no sample at that time. Lines end in CR LF.
    QByteArray csv() const;
    // A value as the CSV writes it.
    static QByteArray number(double value, bool singlePrecision);

private:
    int m_ringCapacity;
    std::vector<Pen> m_pens;
    std::optional<qint64> m_lastTime;
    qint64 m_spanMs = DefaultSpanMs;
    bool m_paused = false;
    qint64 m_pausedAt = 0;
    std::vector<std::pair<qint64, qint64>> m_zooms;
    std::optional<qint64> m_cursor;
    int m_nextColour = 0;
};
