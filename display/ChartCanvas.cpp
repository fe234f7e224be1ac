/*
 * Paints the chart model and turns mouse and keyboard input into its zoom, cursor, legend and pen
 * operations. Every handler recomputes the layout from the model, size and font rather than
 * caching it, so hit tests match the latest paint. A left-button drag records m_dragFrom and
 * m_dragTo, which paintEvent shades until release decides between a zoom and a cursor click. Each
 * model change ends with update() and the viewChanged signal.
 */
#include "display/ChartCanvas.h"

#include "display/ChartModel.h"
#include "display/ChartPaint.h"
#include "display/ChartRangeDlg.h"
#include "link/Prompter.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A press and release closer than this are a click, not a zoom.
constexpr int kDragPixels = 4;
} // namespace

CChartCanvas::CChartCanvas(CChartModel& model, CPrompter& prompter, QWidget* parent)
    : QWidget(parent), m_model(model), m_prompter(prompter)
{
    // Strong focus is needed for keyPressEvent to receive Backspace and Escape.
    setFocusPolicy(Qt::StrongFocus);
    // Qt will not clear the background first, so the chart paint must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 160);
}

QImage CChartCanvas::picture() const
{
    // Uses the same size, font and scale pen as the screen, so the export matches what is shown.
    return ChartPaint::image(m_model, size(), font(), m_scalePen);
}

void CChartCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChartPaint::paint(painter, m_model, size(), font(), m_scalePen);
    if (m_dragFrom) {
        const QRect plot = ChartPaint::layout(m_model, size(), font()).plot;
        const int left = std::min(*m_dragFrom, m_dragTo);
        const int right = std::max(*m_dragFrom, m_dragTo);
        // The width gets +1 because both edge pixels are part of the span; the translucent blue
        // keeps the traces visible underneath.
        painter.fillRect(QRect(left, plot.top(), right - left + 1, plot.height()), QColor(0, 0, 255, 40));
    }
}

void CChartCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const ChartPaint::Layout l = ChartPaint::layout(m_model, size(), font());
    // A legend hit takes precedence over starting a drag, even where the legend overlaps the plot.
    const int pen = ChartPaint::legendEntryAt(m_model, l, p);
    if (pen >= 0) {
        m_scalePen = pen;
        update();
        return;
    }
    // With no pens there is nothing to zoom or read, so no drag starts.
    if (l.plot.contains(p) && m_model.penCount() > 0) {
        m_dragFrom = p.x();
        m_dragTo = p.x();
    }
}

void CChartCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom)
        return;
    const QRect plot = ChartPaint::layout(m_model, size(), font()).plot;
    // Clamping to the plot keeps the zoom span inside times the plot can map.
    m_dragTo = std::clamp(int(event->position().x()), plot.left(), plot.right());
    update();
}

void CChartCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragFrom)
        return;
    const int from = *m_dragFrom;
    // The drag ends before the model changes, so the next paint no longer draws the shading.
    m_dragFrom.reset();
    const QRect plot = ChartPaint::layout(m_model, size(), font()).plot;
    const auto range = m_model.visibleRange();
    // A movement under four pixels counts as a click: from 100 to 102 sets the cursor at x 100.
    // Any wider drag zooms, though zoomTo may still refuse a span narrower than NarrowestZoomMs.
    if (std::abs(m_dragTo - from) >= kDragPixels) {
        m_model.zoomTo(ChartPaint::timeAt(std::min(from, m_dragTo), range, plot),
                       ChartPaint::timeAt(std::max(from, m_dragTo), range, plot));
    } else {
        m_model.setCursor(ChartPaint::timeAt(from, range, plot));
    }
    update();
    Q_EMIT viewChanged();
}

void CChartCanvas::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        m_model.zoomBack();
        break;
    case Qt::Key_Escape:
        m_model.setCursor(std::nullopt);
        break;
    default:
        // Unhandled keys go to the base class and return early, so they cause no repaint or
        // signal.
        QWidget::keyPressEvent(event);
        return;
    }
    update();
    Q_EMIT viewChanged();
}

void CChartCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    const ChartPaint::Layout l = ChartPaint::layout(m_model, size(), font());
    const int pen = ChartPaint::legendEntryAt(m_model, l, event->pos());
    if (pen >= 0) {
        penMenu(pen, event->globalPos());
        return;
    }
    QMenu menu(this);
    QAction* back = menu.addAction(QStringLiteral("Zoom &Back"));
    back->setEnabled(m_model.isZoomed());
    QAction* hide = menu.addAction(QStringLiteral("&Hide Cursor"));
    hide->setEnabled(m_model.cursor().has_value());
    // exec blocks until the menu closes and returns null when it is dismissed; the repaint and
    // signal still follow.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == back)
        m_model.zoomBack();
    else if (chosen == hide)
        m_model.setCursor(std::nullopt);
    update();
    Q_EMIT viewChanged();
}

void CChartCanvas::penMenu(int pen, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* autoRange = menu.addAction(QStringLiteral("&Automatic Range"));
    autoRange->setCheckable(true);
    autoRange->setChecked(m_model.pen(pen).autoRange);
    QAction* fixed = menu.addAction(QStringLiteral("&Fixed Range..."));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("&Remove Pen"));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == autoRange) {
        m_model.setAutoRange(pen);
    } else if (chosen == fixed) {
        // The range dialog is opened from the pen's current values, then switched to a fixed
        // range, since this menu item asks for one.
        CChartRangeDlg dlg;
        dlg.open(m_model, pen);
        dlg.autoRange = false;
        m_prompter.runDialog(dlg);
    } else if (chosen == remove) {
        m_model.removePen(pen);
        // Removal shifts later pens down, so a scale pen index past the end falls back to the
        // first pen: with three pens and scale pen 2, any removal resets it to 0.
        if (m_scalePen >= m_model.penCount())
            m_scalePen = 0;
    }
    update();
    Q_EMIT viewChanged();
}
