/*
 * Hosts a CFormScreen in a widget: paints the image the screen renders and its overlay, passes
 * mouse presses, moves, releases and double-clicks to it, and turns keys into edits while the
 * screen allows editing. The screen's invalidated signal repaints the widget, and the poller is
 * given a visibility probe and started in the constructor. Resizes go to the screen and, once the
 * first layout has settled, mark the document modified. Printing draws the screen onto one page
 * for both the print dialog and the preview.
 */
#include "forms/CustomView.h"

#include "display/PrintDlg.h"
#include "display/ScanPrinter.h"
#include "items/ItemPaint.h"
#include "items/MMI_Item.h"
#include "link/Prompter.h"
#include "scan/Quorvel64Doc.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <algorithm>

CCustomView::CCustomView(CQuorvel64Doc& doc, CPrompter& prompter, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_prompter(prompter), m_screen(doc, prompter)
{
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel comes from the form's picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The signal's flag is ignored; any invalidation repaints the whole widget.
    connect(&m_screen, &CFormScreen::invalidated, this, [this](bool) { update(); });
    // The probe is set before start, so the poller can ask whether this widget is shown from its
    // first run.
    m_screen.poller().setVisibilityProbe([this] { return isVisible(); });
    m_screen.poller().start();
}

CCustomView::~CCustomView() = default;

QSize CCustomView::sizeHint() const
{
    constexpr int margin = 10;
    const QSize smallest(400, 300);
    const QSize largest(1600, 1000);
    QSize extent(0, 0);
    // Takes the larger of each box's two coordinates so a box with swapped corners still counts:
    // an item reaching x 700 and y 450 gives 710 by 460, then kept between 400 by 300 and 1600 by
    // 1000.
    for (const auto& item : m_doc.formItems().items()) {
        const ItemPaint::Box b = ItemPaint::box(item->bounds);
        extent =
            extent.expandedTo(QSize(std::max(b.left, b.right) + margin, std::max(b.top, b.bottom) + margin));
    }
    return extent.expandedTo(smallest).boundedTo(largest);
}

void CCustomView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_screen.render());
    m_screen.paintOverlay(painter);
}

void CCustomView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The screen is resized before the document is touched, so the next render matches the new
    // size.
    m_screen.resize(size());
    // The window's size is stored in the document; the sizes the window goes through while it is first
    // made and laid out are no change by the user.
    if (m_settled)
        m_doc.setModified();
}

void CCustomView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show arms the timer; later shows after hiding leave m_settled as it is.
    if (!m_shown) {
        m_shown = true;
        // The first layout ends with the events it posted: resizes from then on are the user's.
        QTimer::singleShot(0, this, [this] { m_settled = true; });
    }
}

void CCustomView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (event->button() == Qt::LeftButton)
        m_screen.press(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        m_screen.rightClick(event->position().toPoint());
}

void CCustomView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_screen.move(event->position().toPoint());
}

bool CCustomView::focusNextPrevChild(bool next)
{
    // While editing, returning false keeps Tab inside the widget so keyPressEvent receives it.
    return m_screen.canEdit() ? false : QWidget::focusNextPrevChild(next);
}

void CCustomView::keyPressEvent(QKeyEvent* event)
{
    // Keys go to QWidget when the form is not editable or a mouse action is under way (mode not
    // Idle).
    if (!m_screen.canEdit() || m_screen.mouseMode() != CFormScreen::MouseMode::Idle) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift picks a ten-pixel step and Ctrl turns the move into a resize: Ctrl+Shift+Right widens
    // the current item by 10.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    const bool resize = event->modifiers() & Qt::ControlModifier;
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = QPoint(-step, 0);
        break;
    case Qt::Key_Right:
        delta = QPoint(step, 0);
        break;
    case Qt::Key_Up:
        delta = QPoint(0, -step);
        break;
    case Qt::Key_Down:
        delta = QPoint(0, step);
        break;
    case Qt::Key_Delete:
        m_screen.deleteCurrent();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_screen.editCurrent();
        return;
    case Qt::Key_Tab:
        // Tab wraps: with three items, index 2 goes to 0, and no current item (-1) goes to 0; the
        // size check avoids a modulo by zero.
        if (m_doc.formItems().size() > 0)
            m_screen.setCurrentIndex((m_screen.currentIndex() + 1) % m_doc.formItems().size());
        return;
    case Qt::Key_Escape:
        // Escape leaves no item current.
        m_screen.setCurrentIndex(-1);
        return;
    default:
        if (event->matches(QKeySequence::Undo)) {
            m_screen.undo();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    if (resize)
        m_screen.resizeCurrent(delta.x(), delta.y());
    else
        m_screen.nudgeCurrent(delta.x(), delta.y());
}

void CCustomView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_screen.release(event->position().toPoint());
}

void CCustomView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_screen.doubleClick(event->position().toPoint());
}

bool CCustomView::printTo(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    m_screen.print(painter, printer.width());
    // Both a failed end and a printer in the error state count as failure.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

bool CCustomView::print(QString& failure)
{
    QPrinter printer(QPrinter::HighResolution);
    CPrintDlg dialog(printer);
    // A cancelled dialog short-circuits to true, so printTo runs only after the dialog is
    // accepted.
    if (!m_prompter.runDialog(dialog) || printTo(printer))
        return true;
    failure = CScanPrinter::failureText(printer);
    return false;
}

void CCustomView::printPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // Each paintRequested draws the page again; printTo's result is not used here.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printTo(*p); });
    preview.exec();
}
