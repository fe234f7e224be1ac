/*
 * Edits a trend chart item and opens a separate dialog for each of its pens. Radio and colour
 * buttons change the item at once. A pen button runs a CTrndSrcDlg through the context's prompter
 * and commits it only when it is confirmed. apply() reads the span, point count, line width and
 * size, stores them clamped, resizes the bounds from the top-left corner and restarts the sample
 * countdown.
 */
#include "forms/TrndPropDlg.h"

#include "forms/TrndSrcDlg.h"
#include "items/ItemPaint.h"
#include "items/MMI_TrendItem.h"
#include "link/Prompter.h"

#include <algorithm>

namespace {
constexpr qint64 kWidestLine = 1000;
// Maps a pen index to its button id. The ids are not consecutive (Pen5Id breaks the run), so the
// loops index this table instead of adding to Pen1Id.
constexpr int kPenIds[] = {CTrndPropDlg::Pen1Id, CTrndPropDlg::Pen2Id, CTrndPropDlg::Pen3Id,
                           CTrndPropDlg::Pen4Id, CTrndPropDlg::Pen5Id};
} // namespace

CTrndPropDlg::CTrndPropDlg(const CPropertyContext& context, CMMI_TrendItem& item)
    : CPropertyDlg(context), m_item(item)
{
    const QString span = QStringLiteral("Time Span");
    addEdit(TimeSpanId, QStringLiteral("TimeSpan"), QString::number(item.timeSpan), span);
    // Both radios share group 1 and start on whichever unit the item stores.
    addRadio(SecondsId, QStringLiteral("Seconds"), 1, item.spanInSeconds != 0, span);
    addRadio(MinutesId, QStringLiteral("Minutes"), 1, item.spanInSeconds == 0, span);
    addEdit(MaxPointsId, QStringLiteral("Max Points:"), QString::number(item.maxPoints));
    addEdit(LineWidthId, QStringLiteral("Line Width:"), QString::number(item.lineWidth));
    addCheck(ShowScalingId, QStringLiteral("Show Scaling"), item.showScaling != 0);
    addCheck(ShowBorderId, QStringLiteral("Show Border"), item.showBorder != 0);
    addCheck(ShowGridId, QStringLiteral("Show Grid"), item.showGrid != 0);
    const QString colours = QStringLiteral("Colors");
    addButton(BackgroundId, QStringLiteral("Background"), colours);
    addButton(BorderId, QStringLiteral("Border"), colours);
    const QString pens = QStringLiteral("Data Sources");
    for (int i = 0; i < CMMI_TrendItem::PenCount; ++i)
        addButton(kPenIds[i], QStringLiteral("Pen %1").arg(i + 1), pens);
    const ItemPaint::Box b = ItemPaint::box(item.bounds);
    // Height is passed first, matching the order of readSize(height, width) in apply().
    addSize(b.bottom - b.top, b.right - b.left);
}

qint32 CTrndPropDlg::spanFrom(qint64 entered, bool seconds)
{
    // An out-of-range entry is pulled to the nearest end: 5 seconds becomes 10, and 2000 minutes
    // becomes 1440.
    return seconds ? qint32(std::clamp<qint64>(entered, 10, 86400))
                   : qint32(std::clamp<qint64>(entered, 1, 1440));
}

qint32 CTrndPropDlg::pointsFrom(qint64 entered)
{
    // A chart of no points has no sample interval; the fewest that makes sense is one.
    return qint32(std::clamp<qint64>(entered, 1, MostPoints));
}

void CTrndPropDlg::clicked(int id)
{
    switch (id) {
    case SecondsId:
    case MinutesId:
        m_item.spanInSeconds = id == SecondsId ? 1 : 0;
        return;
    case BackgroundId:
        chooseColour(m_item.backColor);
        return;
    case BorderId:
        chooseColour(m_item.borderColor);
        return;
    default:
        break;
    }
    for (int i = 0; i < CMMI_TrendItem::PenCount; ++i) {
        if (id == kPenIds[i]) {
            CTrndSrcDlg dlg(m_context, m_item.pens[size_t(i)], i + 1);
            // The pen changes only on a confirmed OK; a cancelled pen dialog leaves it as it was.
            if (m_context.prompter.runDialog(dlg))
                dlg.commit();
        }
    }
}

bool CTrndPropDlg::apply()
{
    qint64 span = 0;
    qint64 points = 0;
    qint64 lineWidth = 0;
    int height = 0;
    int width = 0;
    if (!readWhole(TimeSpanId, span) || !readWhole(MaxPointsId, points) ||
        !readInteger(LineWidthId, 0, kWidestLine, lineWidth) || !readSize(height, width))
        return false;
    m_item.spanInSeconds = isChecked(SecondsId) ? 1 : 0;
    // The unit is stored first because the clamp range depends on it: 0 becomes 1 in minutes but
    // 10 in seconds.
    m_item.timeSpan = spanFrom(span, m_item.spanInSeconds != 0);
    m_item.maxPoints = pointsFrom(points);
    m_item.lineWidth = qint32(lineWidth);
    m_item.showScaling = isChecked(ShowScalingId) ? 1 : 0;
    m_item.showBorder = isChecked(ShowBorderId) ? 1 : 0;
    m_item.showGrid = isChecked(ShowGridId) ? 1 : 0;
    const ItemPaint::Box b = ItemPaint::box(m_item.bounds);
    // The top-left corner stays put, and the right and bottom edges move to fit the entered size.
    m_item.bounds.setCoords(b.left, b.top, b.left + width, b.top + height);
    // Read after the span and point count are stored, so the countdown restarts from the new
    // interval.
    m_item.sampleCountdown = m_item.sampleInterval();
    m_item.needsRedraw = 1;
    return true;
}
