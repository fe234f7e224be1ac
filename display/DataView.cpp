/*
 * Implements the scan window's data view on a QAbstractScrollArea. CDataLayout holds the geometry
 * and line caches, CDataCursor the current point and selection, CTrafficLayout the traffic lines,
 * and the document's CScanCycle is started here and stopped in the destructor. Document updates
 * arrive through onUpdate, which routes to refresh or extendTraffic. refresh formats the visible
 * lines with CPointText, stores them in the layout's caches and requests repaints only of
 * rectangles whose text changed, while paintEvent draws straight from those caches. rebuildFont
 * fills the layout's line height and character width, and resizeEvent supplies the client size and
 * top offset, before the layout's arithmetic is used.
 */
#include "display/DataView.h"

#include "display/DataText.h"
#include "display/DataViewAccessible.h"
#include "display/ViewColours.h"
#include "link/Fonts.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <optional>

CQuorvel64View::CQuorvel64View(CQuorvel64Doc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_cycle(doc.workers().get<CScanCycle>())
{
    // Shown only while there is somewhere to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Columns run top to bottom and scroll sideways, so there is never a vertical bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    CDataViewAccessible::install();
    viewport()->setAutoFillBackground(false);
    // The paint fills every rectangle it is given, so the window frame and the widgets under the view
    // need no repaint when lines change.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_doc.addView(this);
    // Font metrics must exist before any resize or refresh: they fill lineHeight, characterWidth
    // and the ASCII advance table that textWidth reads.
    rebuildFont();
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &CQuorvel64View::onScrollAction);
    // A released thumb lands on the whole-column position the layout chooses. The bar is set to
    // it, and the caches are erased because every visible line moved.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        const int position =
            m_layout.thumbReleased(horizontalScrollBar()->sliderPosition(), m_doc.definition().quantity);
        horizontalScrollBar()->setValue(position);
        refresh(true);
    });
    // The document reports by how much its traffic moved, and the traffic layout shifts its lines
    // by the same amount.
    connect(&m_doc, &CQuorvel64Doc::trafficAppended, this, [this](int shift) { m_traffic.shift(shift); });
    // The cycle asks this probe whether the view is shown; the destructor empties it again so the
    // cycle holds no call into a destroyed view.
    m_cycle.setVisibilityProbe([this] { return isVisible(); });
    m_cycle.start();
}

CQuorvel64View::~CQuorvel64View()
{
    // The cycle stays with the document: it polls no more, and asks this view nothing.
    m_cycle.stop();
    m_cycle.setVisibilityProbe({});
    m_doc.removeView(this);
}

void CQuorvel64View::rebuildFont()
{
    m_font = Fonts::toQFont(m_doc.display().font);
    const QFontMetrics metrics(m_font);
    // max(1, …) keeps the divisions by line height and character width in the layout and scroll
    // code away from zero, even for a font with empty metrics.
    m_layout.characterWidth = std::max(1, metrics.maxWidth());
    m_layout.lineHeight = std::max(1, metrics.height());
    // Each ASCII character's advance is cached so that textWidth can add widths without a metrics
    // call per changed line.
    for (size_t u = 0; u < m_advances.size(); ++u)
        m_advances[u] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(u)));
}

void CQuorvel64View::updateScrollRange()
{
    // The viewport is the contents less the scroll bar while the bar is shown.
    horizontalScrollBar()->setRange(
        0, m_layout.scrollMaximum(m_doc.definition().quantity, contentsRect().height()));
    // Steps of one limit the bar's own movement to one position per action; onScrollAction then
    // puts the slider where the layout's column arithmetic says.
    horizontalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setPageStep(1);
}

void CQuorvel64View::onScrollAction(int action)
{
    const int quantity = m_doc.definition().quantity;
    int position = 0;
    // Arrow and trough clicks both move exactly one column. For example, with 20 rows and the
    // first point at 40, one step right makes the first point 60 and the position 60 ÷ 20 = 3, as
    // long as 60 is below the quantity.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        position = m_layout.scrollByColumns(-1, quantity);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        position = m_layout.scrollByColumns(1, quantity);
        break;
    default:
        return; // dragging does nothing until the thumb is released
    }
    // Keep the slider where the layout put it, not where the step would have moved it.
    horizontalScrollBar()->setSliderPosition(position);
    refresh(true);
}

void CQuorvel64View::onUpdate(int hint)
{
    switch (hint) {
    // New data either extends the traffic display, or redraws only changed data lines and tells
    // screen readers if the current point's value text changed.
    case UpdateHint::NewData:
        if (m_doc.display().showTraffic) {
            extendTraffic();
            return;
        }
        refresh(false);
        announceCurrentValue();
        return;
    case UpdateHint::Definition:
    // A new block length may leave the cursor past the end, so it is limited to the quantity
    // before the scroll range and lines are rebuilt.
    case UpdateHint::Length:
        m_cursor.limit(m_doc.definition().quantity);
        updateScrollRange();
        refresh(true);
        return;
    case UpdateHint::Address:
    case UpdateHint::PointType:
        // The selected lines would mark other points now.
        m_cursor.clearSelection();
        [[fallthrough]];
    case UpdateHint::Slave:
    case UpdateHint::Colour:
    case UpdateHint::DisplayOption:
        updateScrollRange();
        refresh(true);
        return;
    case UpdateHint::ScanRate: // the scan cycle restarts its timer
        return;
    case UpdateHint::Font:
        rebuildFont();
        updateScrollRange();
        refresh(true);
        return;
    // A user command adds traffic, so only the traffic display needs extending here.
    case UpdateHint::UserCommandDone:
        if (m_doc.display().showTraffic)
            extendTraffic();
        return;
    case UpdateHint::ScriptCommandDone:
        return;
    case UpdateHint::LinkState:
    // Link changes reach the status line through the completion code and linkNote; a non-erasing
    // refresh repaints only what differs.
    case UpdateHint::LinkCountdown:
        if (!m_doc.display().showTraffic)
            refresh(false);
        return;
    case UpdateHint::CountersReset:
        // The traffic lines are dropped, and every cache is erased, so both displays are rebuilt
        // from scratch.
        m_traffic.drop();
        refresh(true);
        return;
    default:
        refresh(true);
        return;
    }
}

void CQuorvel64View::selectPoint(int index)
{
    const int quantity = m_doc.definition().quantity;
    // An index outside the block makes no point current; only a valid index scrolls, and
    // refresh(true) repaints because scrolling may have moved every line.
    m_cursor.setCurrent(index >= 0 && index < quantity ? index : -1);
    if (index >= 0 && index < quantity)
        scrollToPoint(index);
    refresh(true);
    announceCurrentPoint();
}

bool CQuorvel64View::scrollToPoint(int index)
{
    const int quantity = m_doc.definition().quantity;
    if (index < 0 || index >= quantity)
        return false;
    // Whole columns at a time, as the scroll bar moves; each step moves one column or none.
    const int rows = std::max(1, m_layout.rowsPerColumn);
    const int columns = std::max(1, m_layout.clientWidth / std::max(1, m_layout.columnWidth));
    const int first = m_layout.firstVisiblePoint;
    int position = horizontalScrollBar()->sliderPosition();
    // Each loop is capped at quantity + 1 steps and stops as soon as a step leaves the first point
    // where it was, so a layout that can move no further ends the loop instead of spinning.
    for (int step = 0; step <= quantity && index < m_layout.firstVisiblePoint; ++step) {
        const int before = m_layout.firstVisiblePoint;
        position = m_layout.scrollByColumns(-1, quantity);
        if (m_layout.firstVisiblePoint == before)
            break;
    }
    for (int step = 0; step <= quantity && index >= m_layout.firstVisiblePoint + rows * columns; ++step) {
        const int before = m_layout.firstVisiblePoint;
        position = m_layout.scrollByColumns(1, quantity);
        if (m_layout.firstVisiblePoint == before)
            break;
    }
    // Only the slider is set here; callers repaint when true comes back.
    horizontalScrollBar()->setSliderPosition(position);
    return m_layout.firstVisiblePoint != first;
}

int CQuorvel64View::currentPoint() const
{
    const int current = m_cursor.current();
    // Any cursor value outside 0 … quantity − 1 reads as -1, so a non-negative result can always
    // index the block.
    return current >= 0 && current < m_doc.definition().quantity ? current : -1;
}

CDataCursor::Flow CQuorvel64View::flow() const
{
    // Packs the geometry CDataCursor::move turns keys into moves with; rows and columns are at
    // least one, so the cursor never sees zero.
    CDataCursor::Flow f;
    f.quantity = m_doc.definition().quantity;
    f.rows = std::max(1, m_layout.rowsPerColumn);
    f.columns = std::max(1, m_layout.clientWidth / std::max(1, m_layout.columnWidth));
    f.first = m_layout.firstVisiblePoint;
    return f;
}

std::pair<int, int> CQuorvel64View::visiblePoints() const
{
    const int quantity = m_doc.definition().quantity;
    // Traffic mode and a view not yet laid out report the empty range [0, 0).
    if (m_doc.display().showTraffic || m_layout.rowsPerColumn <= 0 || m_layout.columnWidth <= 0)
        return {0, 0};
    // Columns cut by the right edge count: their lines are partly in the window.
    const qint64 columns = (qint64(viewport()->width()) + m_layout.columnWidth - 1) / m_layout.columnWidth;
    // qint64 keeps first + columns × rows from overflowing. For example, a 250-pixel viewport with
    // 100-pixel columns counts (250 + 99) ÷ 100 = 3 columns; with 20 rows and first 40 the end is
    // 100, clamped to a quantity of 90.
    const qint64 end = m_layout.firstVisiblePoint + columns * m_layout.rowsPerColumn;
    // first is capped at the quantity so the range is never reversed when the first visible point
    // lies past the end.
    const int first = std::min(m_layout.firstVisiblePoint, quantity);
    return {first, int(std::clamp<qint64>(end, first, quantity))};
}

QRect CQuorvel64View::pointRect(int index) const
{
    const auto [first, end] = visiblePoints();
    if (index < first || index >= end)
        return QRect();
    // Row and column are counted from the first visible point. For example, with first 40 and 20
    // rows, index 65 is row 5 of column 1, so x = columnWidth and y = 5 × lineHeight + topOffset.
    const int rows = std::max(1, m_layout.rowsPerColumn);
    const int row = (index - first) % rows;
    const int column = (index - first) / rows;
    return QRect(column * m_layout.columnWidth, row * m_layout.lineHeight + m_layout.topOffset,
                 std::max(1, m_layout.columnWidth - m_layout.characterWidth), m_layout.lineHeight);
}

QString CQuorvel64View::clipboardText(bool all) const
{
    if (m_doc.display().showTraffic)
        return QString();
    const CModbusMsg& d = m_doc.definition();
    std::vector<int> points;
    // `all` lists every index of the block; otherwise the cursor supplies the points to copy, and
    // DataText drops those without a value.
    if (all) {
        for (int i = 0; i < d.quantity; ++i)
            points.push_back(i);
    } else {
        points = m_cursor.copyPoints();
    }
    return DataText::clipboard(
        d, points, m_doc.display().displayFormat, m_doc.connectionProtocol(),
        ValueFormat::addressStyle(m_doc.display().hexAddresses, m_doc.display().protocolAddresses));
}

QRect CQuorvel64View::lineRect(int row, int column, const QString& text) const
{
    // At least a column wide, and two pixels wider than the text, so text that runs past its
    // column is repainted too.
    const int width = std::max(textWidth(text) + 2, m_layout.columnWidth);
    return QRect(column * m_layout.columnWidth, row * m_layout.lineHeight + m_layout.topOffset, width,
                 m_layout.lineHeight);
}

int CQuorvel64View::textWidth(const QString& text) const
{
    // The sum of the characters' own advances: no shaping for every changed line, and never less than
    // the drawn width for the label and value texts (kerning only takes away).
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // One character outside the table makes QFontMetrics measure the whole text instead.
        if (u >= m_advances.size())
            return QFontMetrics(m_font).horizontalAdvance(text);
        width += m_advances[u];
    }
    return width;
}

void CQuorvel64View::refresh(bool erase)
{
    QWidget* surface = viewport();
    // Erasing empties the line caches so every visible line compares as changed, and drops the
    // traffic lines so they are rebuilt.
    if (erase) {
        m_layout.eraseCaches();
        m_traffic.drop();
    }
    // In traffic mode only an erase does any work, rebuilding the traffic lines and repainting the
    // whole viewport; new traffic arrives through extendTraffic instead.
    if (m_doc.display().showTraffic) {
        if (erase) {
            extendTraffic();
            surface->update();
        }
        return;
    }
    const CModbusMsg& d = m_doc.definition();
    const CPointText texts(m_doc);
    const auto lineText = [&](int i) { return texts.line(i); };
    // Without named points the column width is point 0's line plus two character widths, measured
    // only while the first visible point is 0.
    if (m_layout.firstVisiblePoint == 0 && d.quantity > 0 && m_doc.pointMap().isEmpty())
        m_layout.columnWidth =
            QFontMetrics(m_font).horizontalAdvance(lineText(0)) + 2 * m_layout.characterWidth;
    if (!m_doc.pointMap().isEmpty() && d.quantity > 0) {
        // Named lines are longer than the first line of the block may be: the columns are as wide as
        // the widest of them. They widen at once when a value grows, and narrow at the next erase.
        const QFontMetrics metrics(m_font);
        int widest = metrics.horizontalAdvance(lineText(0));
        // texts.info(i) picks the named points. For example, lines measuring 80 and 130 pixels
        // with characterWidth 8 give a width of 146.
        for (int i = 1; i < d.quantity; ++i) {
            if (texts.info(i))
                widest = std::max(widest, metrics.horizontalAdvance(lineText(i)));
        }
        const int width = widest + 2 * m_layout.characterWidth;
        // A wider column applies at once, and a narrower one waits for an erase. Changing the
        // width without an erase moves every line, so the caches are emptied and erase is set,
        // which repaints the whole viewport below.
        if (erase || width > m_layout.columnWidth) {
            if (!erase && width != m_layout.columnWidth) {
                m_layout.eraseCaches();
                erase = true;
            }
            m_layout.columnWidth = width;
        }
    }
    // A copy of the old status is kept so the repaint rectangle can cover whichever of the old and
    // new texts is wider.
    const QString oldStatus = m_layout.cachedStatus();
    // A good poll leaves the line free: it says there when the scan rate is not met, and why.
    QString status = StatusText::text(d.completionCode);
    // A lost link that is being made again says so, with the time it was lost.
    if (d.completionCode == Completion::NotConnected) {
        const QString note = m_doc.linkNote();
        if (!note.isEmpty())
            status = note;
    }
    if (status.isEmpty())
        status = m_cycle.rateShortfallText();
    // Only a changed status repaints its line: from x 0 to the wider text plus two pixels, one
    // line high.
    if (m_layout.updateStatus(status)) {
        const int width = std::max(textWidth(oldStatus), textWidth(m_layout.cachedStatus()));
        surface->update(QRect(0, 0, width + 2, m_layout.lineHeight + 1));
    }
    // topOffset and rowsPerColumn must be set before the loop reads rowsPerColumn.
    m_layout.beginDataDrawing();
    // Lines in columns past the right edge are neither formatted nor cached: scrolling and resizing
    // erase the caches and draw the lines they bring into view.
    const int visibleWidth = surface->width();
    int row = 0;
    int column = 0;
    const int rows = std::max(1, m_layout.rowsPerColumn);
    // Points are walked down each column and then to the next; with 20 rows, the 21st point walked
    // starts column 1.
    for (int i = m_layout.firstVisiblePoint; i < d.quantity; ++i) {
        if (column * m_layout.columnWidth >= visibleWidth)
            break;
        const QString text = lineText(i);
        const QString old = m_layout.cachedLine(i);
        // A changed line is repainted over whichever of its old and new texts has more characters,
        // so the tail of a longer old text is cleared.
        if (m_layout.updateLine(i, text)) {
            surface->update(lineRect(row, column, old.size() > text.size() ? old : text));
            ++m_linesRepainted;
        }
        if (++row == rows) {
            row = 0;
            ++column;
        }
    }
    // After an erase the whole viewport is repainted, not just the per-line rectangles.
    if (erase)
        surface->update();
}

void CQuorvel64View::extendTraffic()
{
    const QFontMetrics metrics(m_font);
    // Only whole lines count, and none before a line height is known.
    const int linesThatFit = m_layout.lineHeight > 0 ? viewport()->height() / m_layout.lineHeight : 0;
    const auto extension =
        m_traffic.extend(m_doc.traffic(), m_doc.connectionProtocol(), m_doc.display().displayFormat,
                         viewport()->width(), linesThatFit, m_layout.lineHeight,
                         [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    // An unchanged traffic display repaints nothing; a partial change repaints from the first
    // changed line's top down.
    if (!extension.changed)
        return;
    if (extension.fullRepaint)
        viewport()->update();
    else
        viewport()->update(
            QRect(0, extension.firstLine * m_layout.lineHeight, viewport()->width(), viewport()->height()));
}

void CQuorvel64View::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(m_font);
    const CViewColours colours = CViewColours::resolve(m_doc.display(), palette());
    const QColor& background = colours.background;
    const QColor& foreground = colours.foreground;
    // Filling the whole requested rectangle first is what the opaque-paint attribute set in the
    // constructor depends on.
    painter.fillRect(event->rect(), background);
    const QFontMetrics metrics(m_font);
    const int ascent = metrics.ascent();

    // Traffic lines draw segment by segment, each as wide as its text. Segments with direction 0
    // use the normal colours, and the others are inverted.
    if (m_doc.display().showTraffic) {
        painter.setPen(foreground);
        painter.drawLine(0, 0, viewport()->width(), 0);
        int y = 0;
        for (const CDispLine& line : m_traffic.lines()) {
            int x = 0;
            for (const CDispSeg& seg : line.segments) {
                const int w = metrics.horizontalAdvance(seg.text);
                const bool sent = seg.direction == 0;
                painter.fillRect(QRect(x, y, w, m_layout.lineHeight), sent ? background : foreground);
                painter.setPen(sent ? foreground : background);
                painter.drawText(x, y + ascent, seg.text);
                x += w;
            }
            y += m_layout.lineHeight;
        }
        return;
    }

    painter.setPen(colours.status);
    painter.drawText(1, 1 + ascent, m_layout.cachedStatus());
    painter.setPen(foreground);
    const int rows = std::max(1, m_layout.rowsPerColumn);
    const int quantity = m_doc.definition().quantity;
    // The current point's frame shows only while the view has the focus, which is why focus
    // changes repaint the viewport.
    const int current = hasFocus() ? currentPoint() : -1;
    int row = 0;
    int column = 0;
    for (int i = m_layout.firstVisiblePoint; i < quantity; ++i) {
        const int x = column * m_layout.columnWidth;
        // Once a column starts past the paint rectangle's right edge, no later point can fall
        // inside it.
        if (x > event->rect().right())
            break;
        const int y = row * m_layout.lineHeight + m_layout.topOffset;
        // Only lines overlapping the paint rectangle vertically are drawn, and their text comes
        // from the caches refresh filled, so painting formats nothing.
        if (y <= event->rect().bottom() && y + m_layout.lineHeight >= event->rect().top()) {
            const QString& text = m_layout.cachedLine(i);
            // Selected lines are drawn inverted, as wide as their column; the current one is framed.
            const int width =
                std::max(metrics.horizontalAdvance(text) + 2, m_layout.columnWidth - m_layout.characterWidth);
            const bool selected = m_cursor.selection().contains(i);
            if (selected)
                painter.fillRect(QRect(x, y, width, m_layout.lineHeight), foreground);
            painter.setPen(selected ? background : foreground);
            painter.drawText(x + 1, y + ascent, text);
            if (i == current) {
                painter.setPen(QPen(selected ? background : foreground, 1, Qt::DotLine));
                painter.drawRect(QRect(x, y, width, m_layout.lineHeight).adjusted(0, 0, -1, -1));
            }
            painter.setPen(foreground);
        }
        if (++row == rows) {
            row = 0;
            ++column;
        }
    }
}

void CQuorvel64View::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    ++m_layoutPasses;
    m_layout.clientWidth = viewport()->width();
    m_layout.clientHeight = viewport()->height();
    // topOffset becomes the line height once, while it is still zero, so rows are counted below
    // the status line; traffic mode leaves it at zero.
    if (m_layout.topOffset == 0 && !m_doc.display().showTraffic)
        m_layout.topOffset = m_layout.lineHeight;
    // The scroll range depends on the new height, and refresh(true) erases the caches because rows
    // per column may have changed.
    updateScrollRange();
    // The window's placement is stored in the document; the sizes the window goes through while it is
    // first made and laid out are no change by the user.
    if (m_settled)
        m_doc.setModified();
    refresh(true);
}

void CQuorvel64View::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Only the first show refreshes here; later shows rely on resize and update events.
    if (!m_shown) {
        m_shown = true;
        refresh(true);
        // The first layout ends with the events it posted: resizes from then on are the user's.
        QTimer::singleShot(0, this, [this] { m_settled = true; });
    }
}

void CQuorvel64View::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The status line and the space past the last point give NoPoint and do nothing. Otherwise the
    // point is made current if it was not already, and pointActivated fires.
    const int index = m_layout.pointAt(p.x(), p.y(), m_doc.definition().quantity);
    if (index == CDataLayout::NoPoint || m_doc.display().showTraffic)
        return;
    if (m_cursor.current() != index) {
        m_cursor.click(index, false, false);
        viewport()->update();
    }
    Q_EMIT pointActivated(index);
}

void CQuorvel64View::mousePressEvent(QMouseEvent* event)
{
    if (m_doc.display().showTraffic ||
        (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    const QPoint p = event->position().toPoint();
    const int index = m_layout.pointAt(p.x(), p.y(), m_doc.definition().quantity);
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (event->button() == Qt::RightButton) {
        // The menu acts on the selection; a right click outside it selects the point under the mouse.
        if (index == CDataLayout::NoPoint || m_cursor.selection().contains(index))
            return;
        m_cursor.click(index, false, false);
    } else if (index == CDataLayout::NoPoint) {
        if (keys & (Qt::ShiftModifier | Qt::ControlModifier))
            return;
        m_cursor.clearSelection();
    } else {
        // Shift and Ctrl are passed to the cursor, which builds the selection from them.
        m_cursor.click(index, keys & Qt::ShiftModifier, keys & Qt::ControlModifier);
    }
    viewport()->update();
    announceCurrentPoint();
}

void CQuorvel64View::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_doc.display().showTraffic)
        return;
    QMenu menu(this);
    QAction* chart = menu.addAction(QStringLiteral("C&hart"));
    // Chart is offered only while some point is selected, since it acts on the selection.
    chart->setEnabled(!m_cursor.selection().isEmpty());
    if (menu.exec(event->globalPos()) == chart)
        Q_EMIT chartRequested();
}

void CQuorvel64View::keyPressEvent(QKeyEvent* event)
{
    const int quantity = m_doc.definition().quantity;
    // Traffic mode and an empty block leave every key to the scroll area.
    if (m_doc.display().showTraffic || quantity <= 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_cursor.selectAll(quantity);
        viewport()->update();
        return;
    }
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool shift = keys & Qt::ShiftModifier;
    const bool control = keys & Qt::ControlModifier;
    // Movement keys map to cursor keys; every other key is handled inside the switch and returns.
    std::optional<CDataCursor::Key> movement;
    switch (event->key()) {
    case Qt::Key_Up:
        movement = CDataCursor::Key::Up;
        break;
    case Qt::Key_Down:
        movement = CDataCursor::Key::Down;
        break;
    case Qt::Key_Left:
        movement = CDataCursor::Key::Left;
        break;
    case Qt::Key_Right:
        movement = CDataCursor::Key::Right;
        break;
    case Qt::Key_PageUp:
        movement = CDataCursor::Key::PageUp;
        break;
    case Qt::Key_PageDown:
        movement = CDataCursor::Key::PageDown;
        break;
    case Qt::Key_Home:
        movement = CDataCursor::Key::Home;
        break;
    case Qt::Key_End:
        movement = CDataCursor::Key::End;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // The same road as a double-click on the point.
        if (currentPoint() >= 0)
            Q_EMIT pointActivated(currentPoint());
        return;
    case Qt::Key_Space:
        m_cursor.space(control);
        viewport()->update();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // move returns false when nothing changed. After a move, a scroll erases and redraws
    // everything; otherwise only the viewport repaints for the new marks.
    if (!m_cursor.move(*movement, shift, control, flow()))
        return;
    if (scrollToPoint(m_cursor.current()))
        refresh(true);
    else
        viewport()->update();
    announceCurrentPoint();
}

void CQuorvel64View::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update(); // the mark of the current point
    announceCurrentPoint();
}

void CQuorvel64View::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void CQuorvel64View::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The desktop's colours changed: stock-coloured data follows them.
    if (event->type() == QEvent::PaletteChange)
        refresh(true);
}

void CQuorvel64View::announceCurrentPoint()
{
    const int current = currentPoint();
    // The value is stored even without focus, so the next poll does not announce the new point's
    // unchanged value as a change.
    m_announcedValue = current >= 0
                           ? DataText::value(m_doc.definition(), current, m_doc.display().displayFormat,
                                             m_doc.connectionProtocol())
                           : QString();
    if (hasFocus() && current >= 0)
        CDataViewAccessible::pointFocused(*this, current);
}

void CQuorvel64View::announceCurrentValue()
{
    const int current = currentPoint();
    if (current < 0)
        return;
    const QString value = DataText::value(m_doc.definition(), current, m_doc.display().displayFormat,
                                          m_doc.connectionProtocol());
    // A poll that leaves the value text as last announced emits nothing.
    if (value == m_announcedValue)
        return;
    m_announcedValue = value;
    Q_EMIT currentValueChanged(current, value);
    CDataViewAccessible::valueChanged(*this, current);
}
