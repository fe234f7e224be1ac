#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>

#include <utility>

class CChartModel;
class QPainter;

// The drawing of a scan window's chart on any surface (the chart window, a PNG, a test image): the
// plot with the form trend's grid and traces, the value axis of one pen, the time axis, the legend with
// each pen's value (at the cursor when there is one, else the newest), and the cursor.
namespace ChartPaint {

struct Layout
{
    QRect plot;   // the time span runs from plot.left() to plot.right(), values from bottom() to top()
    QRect legend; // one line per pen
    int lineHeight = 1;
};

Layout layout(const CChartModel& model, const QSize& size, const QFont& font);

// The x of a time in the plot, and the time at an x, for the shown range [from, to].
int timeX(qint64 timeMs, std::pair<qint64, qint64> range, const QRect& plot);
qint64 timeAt(int x, std::pair<qint64, qint64> range, const QRect& plot);
// The y of a pen's value in the plot, for its range [low, high]; beyond it the edge.
int valueY(double value, std::pair<double, double> range, const QRect& plot);
// The value of pen i that its legend line shows: at the cursor while it is in view, else at the right
// edge; "-" for a gap, empty before the pen's first sample.
QString reading(const CChartModel& model, int i);
// The pen whose legend line holds the point; -1 for none.
int legendEntryAt(const CChartModel& model, const Layout& layout, const QPoint& p);

// Draws the whole chart over (0, 0, size) in the font; the value axis is that of pen `scalePen` (the
// first when out of range).
void paint(QPainter& painter, const CChartModel& model, const QSize& size, const QFont& font, int scalePen);
QImage image(const CChartModel& model, const QSize& size, const QFont& font, int scalePen);

// Colours of the chart around the pens.
constexpr quint32 Background = 0xFFFFFF;
constexpr quint32 GridColour = 0xDCDCDC;
constexpr quint32 FrameColour = 0x808080;
constexpr quint32 TextColour = 0x000000;
constexpr int TraceWidth = 2;

} // namespace ChartPaint
