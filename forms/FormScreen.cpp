/*
 * Runs the custom form screen apart from any widget. Mouse calls from the window drive a mode
 * machine (press, then move, then release) that selects, drags, resizes or bands items. render
 * paints the items marked for redraw into an off-screen image, and paintOverlay draws the band and
 * the current item's frame on top. Each edit sits between beginChange and endChange, which compare
 * stored snapshots and push the earlier item list onto a bounded undo stack only when something
 * changed. Item writes, locking and unlocking go through the prompter and the document.
 */
#include "forms/FormScreen.h"

#include "forms/BarPropDlg.h"
#include "forms/BitRegPropDlg.h"
#include "forms/BmpPropDlg.h"
#include "forms/CoilPropDlg.h"
#include "forms/DialPropDlg.h"
#include "forms/EnumPropDlg.h"
#include "forms/HotTxtPropDlg.h"
#include "forms/InsertKindDlg.h"
#include "forms/PasswordDlg.h"
#include "forms/RectPropDlg.h"
#include "forms/RegPropDlg.h"
#include "forms/TrndPropDlg.h"
#include "forms/TxtPropDlg.h"
#include "items/ItemDraw.h"
#include "items/ItemPaint.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_Item.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterBitItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Archive.h"
#include "link/Colour.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ModbusMsg.h"
#include "link/Prompter.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QPainter>

#include <algorithm>

namespace {
// A printer scale beyond this is taken as this (a page thousands of times wider than the window).
constexpr int kLargestPrintScale = 100;
// A rubber band no larger than this either way inserts nothing (a click, not a drag).
constexpr int kSmallestBand = 9;
// The side of the size handle drawn at the current item's bottom-right corner.
constexpr int kHandle = 7;
// The file version the undo snapshots are compared in.
constexpr int kCompareVersion = 10;
} // namespace

// The poller is the document's single worker, shared with any other screen of the same document.
CFormScreen::CFormScreen(CQuorvel64Doc& doc, CPrompter& prompter, QObject* parent)
    : QObject(parent), m_doc(doc), m_prompter(prompter), m_poller(doc.workers().get<CFormPoller>())
{
    m_doc.addView(this);
    reloadResources();
}

CFormScreen::~CFormScreen()
{
    // The poller stays with the document: it polls no more, and asks the window nothing.
    m_poller.stop();
    m_poller.setVisibilityProbe({});
    m_doc.removeView(this);
}

void CFormScreen::reloadResources()
{
    for (const auto& item : m_doc.formItems().items())
        ItemDrawing::reloadResources(*item);
}

void CFormScreen::resize(const QSize& client)
{
    // A negative size is clamped to zero.
    m_client = client.expandedTo(QSize(0, 0));
    invalidateErasing();
}

void CFormScreen::invalidateErasing()
{
    m_erase = true;
    // The argument tells the window whether the whole picture is to be erased. Other callers emit
    // false for a plain repaint.
    Q_EMIT invalidated(true);
}

const QImage& CFormScreen::render()
{
    if (m_picture.size() != m_client) {
        // A new image has undefined pixels, hence the forced erase. An empty client area gives a
        // null image, and render returns without drawing anything.
        m_picture = m_client.isEmpty() ? QImage() : QImage(m_client, QImage::Format_RGB32);
        m_erase = true;
    }
    m_itemsDrawn = 0;
    if (m_picture.isNull())
        return m_picture;
    const quint32 background = m_doc.display().backgroundColour;
    const CFormItemList& items = m_doc.formItems();
    if (m_erase) {
        m_picture.fill(Colour::toQColor(background));
        // The fill wiped every item, so each one must be drawn again.
        for (const auto& item : items.items())
            item->needsRedraw = 1;
        m_erase = false;
    }
    QPainter painter(&m_picture);
    // Items draw in list order, so later ones paint over earlier ones, and index 0 lies at the
    // bottom.
    for (const auto& item : items.items()) {
        if (!item->needsRedraw)
            continue;
        ItemDrawing::draw(*item, painter, background);
        ++m_itemsDrawn;
    }
    return m_picture;
}

int CFormScreen::itemAt(const QPoint& point) const
{
    const CFormItemList& items = m_doc.formItems();
    for (int i = 0; i < items.size(); ++i) {
        // The first hit in list order wins, which is the item drawn earliest where items overlap.
        if (items.at(i)->HitTest(point))
            return i;
    }
    return -1;
}

bool CFormScreen::isLocked() const
{
    return m_doc.formLocked();
}

void CFormScreen::press(const QPoint& point)
{
    // On a locked form, pressing a hot text only marks it pressed. Its write goes out on release.
    if (isLocked()) {
        // A locked form takes only hot text presses.
        const int index = itemAt(point);
        CMMI_Item* item = index >= 0 ? m_doc.formItems().at(index) : nullptr;
        if (!item || item->itemType != CMMI_Item::HotTextKind)
            return;
        item->selected = 1;
        m_mode = MouseMode::HotTextPressed;
        invalidateErasing();
        return;
    }
    m_last = point;
    // The handle is tested first, with a one-pixel margin, so a press on it resizes even over
    // another item.
    if (!sizeHandle().isEmpty() && sizeHandle().adjusted(-1, -1, 1, 1).contains(point)) {
        // The snapshot is taken before anything moves, so undo restores the state from before the
        // drag.
        beginChange();
        m_mode = MouseMode::Resizing;
        invalidateErasing();
        return;
    }
    const int index = itemAt(point);
    if (index >= 0) {
        CMMI_Item* item = m_doc.formItems().at(index);
        beginChange();
        item->selected = 1;
        m_current = item;
        m_mode = MouseMode::ItemPressed;
    } else {
        // The band starts as a zero-size rectangle at the press point.
        m_band = QRect(point, point);
        m_mode = MouseMode::RubberBand;
    }
    invalidateErasing();
}

void CFormScreen::move(const QPoint& point)
{
    if (isLocked())
        return;
    // The pointer is clamped to the client area, so dragging outside the window stops the motion:
    // x = -10 counts as 0.
    const QPoint p(std::clamp(point.x(), 0, std::max(0, m_client.width())),
                   std::clamp(point.y(), 0, std::max(0, m_client.height())));
    switch (m_mode) {
    case MouseMode::RubberBand:
        m_band.setBottomRight(p);
        break;
    case MouseMode::ItemPressed: {
        const QPoint delta = p - m_last;
        // Only the first selected item moves. press selects a single item.
        for (const auto& item : m_doc.formItems().items()) {
            if (item->selected) {
                item->bounds.translate(delta);
                break;
            }
        }
        // Keeping the last point makes each move apply only the step since the previous call.
        m_last = p;
        break;
    }
    case MouseMode::Resizing:
        if (CMMI_Item* item = currentItem()) {
            const ItemPaint::Box b = ItemPaint::box(item->bounds);
            // The top-left corner stays fixed, and the far edges never cross it: with left 50 and
            // the pointer at x 30, right becomes 50.
            item->bounds.setCoords(b.left, b.top, std::max(b.left, p.x()), std::max(b.top, p.y()));
        }
        break;
    default:
        return;
    }
    invalidateErasing();
}

void CFormScreen::release(const QPoint& /*point*/)
{
    // A locked press on anything but hot text leaves the mode Idle, so its release does nothing.
    if (m_mode == MouseMode::Idle)
        return;
    CMMI_Item* released = nullptr;
    for (const auto& item : m_doc.formItems().items()) {
        if (item->selected) {
            item->selected = 0;
            released = item.get();
            break;
        }
    }
    const MouseMode mode = m_mode;
    // The mode is reset before insertFromBand opens its dialogs, so the screen counts as idle
    // while they are shown.
    m_mode = MouseMode::Idle;
    // A drag or resize ends the change that press began.
    if (mode == MouseMode::ItemPressed || mode == MouseMode::Resizing) {
        m_doc.setModified();
        endChange();
    }
    if (mode == MouseMode::RubberBand) {
        insertFromBand();
    } else if (released && released->itemType == CMMI_Item::HotTextKind) {
        // A hot text sends its preset write when let go, locked or not.
        submitWrite(released->CreateWriteRequest(m_prompter));
    }
    invalidateErasing();
}

void CFormScreen::rightClick(const QPoint& point)
{
    // A right-click during a drag is ignored, so no dialog opens over a gesture in progress.
    if (isLocked() || m_mode != MouseMode::Idle)
        return;
    const int index = itemAt(point);
    if (index < 0)
        return;
    m_current = m_doc.formItems().at(index);
    editAt(index);
}

bool CFormScreen::editCurrent()
{
    const int index = currentIndex();
    if (isLocked() || index < 0)
        return false;
    editAt(index);
    return true;
}

void CFormScreen::editAt(int index)
{
    CMMI_Item* item = m_doc.formItems().at(index);
    // The dialog edits the item in place, so the snapshot must come first.
    beginChange();
    bool drawFirst = false;
    const bool confirmed = runProperties(*item, drawFirst);
    // The list may have been replaced while the dialog was open.
    index = indexOf(item);
    if (index >= 0) {
        if (confirmed) {
            item->needsRedraw = 1;
            // Drawing first means moving to index 0, under every other item.
            if (drawFirst)
                m_doc.formItems().moveToFront(index);
        } else if (m_prompter.messageBox(QStringLiteral("Do you want to delete this item?"), QString(),
                                         CPrompter::Question, CPrompter::YesNo) == CPrompter::AnswerYes) {
            m_doc.formItems().removeAt(index);
        }
    }
    // endChange also runs when the dialog is cancelled. It records an undo step only if something
    // changed.
    endChange();
    invalidateErasing();
}

QStringList CFormScreen::insertKindTexts()
{
    // The order matters: the chosen row plus one is the kind number passed to create, so row 0,
    // "Simple Text", is kind 1.
    return {
        QStringLiteral("Simple Text"),           QStringLiteral("Modbus Discrete Variable"),
        QStringLiteral("Modbus Register Value"), QStringLiteral("Simple Rectangle"),
        QStringLiteral("Simple Bitmap"),         QStringLiteral("Simple Bargraph"),
        QStringLiteral("Simple Trend Chart"),    QStringLiteral("Dial Gauge"),
        QStringLiteral("Simple Ellipse"),        QStringLiteral("Text Enumeration"),
        QStringLiteral("Register Discrete Bit"), QStringLiteral("Hot Text"),
    };
}

QRect CFormScreen::normalisedBand() const
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_band.getCoords(&x1, &y1, &x2, &y2);
    // This normalises a band dragged up or to the left, whose bottom-right lies above or before
    // its start.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

void CFormScreen::insertFromBand()
{
    const QRect band = normalisedBand();
    // The band is cleared so that paintOverlay stops drawing it.
    m_band = QRect();
    int left = 0, top = 0, right = 0, bottom = 0;
    band.getCoords(&left, &top, &right, &bottom);
    // Only a band small in both directions counts as a click: 5 by 20 still inserts.
    if (right - left <= kSmallestBand && bottom - top <= kSmallestBand)
        return;
    CInsertKindDlg kinds(insertKindTexts());
    if (!m_prompter.runDialog(kinds) || kinds.index < 0 || kinds.index >= kinds.texts.size())
        return;
    const int choice = kinds.index;
    // create returns null for a kind it does not know.
    std::unique_ptr<CMMI_Item> item = CMMI_Item::create(choice + 1, m_doc.host().displayDefaults().font);
    if (!item)
        return;
    item->bounds.setCoords(left, top, right, bottom);
    bool drawFirst = false;
    if (!runProperties(*item, drawFirst))
        return; // not confirmed: the new item goes
    // The snapshot is taken only now, with the new item still outside the list, so undo removes
    // just the insertion.
    beginChange();
    item->needsRedraw = 1;
    // A drawFirst item goes to index 0, beneath the rest; otherwise it goes to the end, on top.
    m_current =
        drawFirst ? m_doc.formItems().insert(0, std::move(item)) : m_doc.formItems().append(std::move(item));
    endChange();
}

bool CFormScreen::runProperties(CMMI_Item& item, bool& drawFirst)
{
    drawFirst = false;
    QStringList names;
    // Only connections that are open are offered to the dialogs.
    if (const CConnectionList* list = m_doc.host().connections()) {
        for (const auto& c : list->connections()) {
            if (c->isOpen())
                names << c->name();
        }
    }
    const CPropertyContext context{m_prompter, names};
    item.needsRedraw = 1;
    const auto run = [this](CPropertyDlg& dlg) { return m_prompter.runDialog(dlg); };
    switch (item.itemType) {
    case CMMI_Item::TextKind: {
        CTxtPropDlg dlg(context, static_cast<CMMI_TxtItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::DiscreteKind: {
        CCoilPropDlg dlg(context, static_cast<CMMI_DiscreteItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::RegisterBitKind: {
        CBitRegPropDlg dlg(context, static_cast<CMMI_RegisterBitItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::RegisterKind: {
        CRegPropDlg dlg(context, static_cast<CMMI_RegisterItem&>(item));
        return run(dlg);
    }
    // Rectangles and ellipses share one dialog.
    case CMMI_Item::RectKind:
    case CMMI_Item::EllipseKind: {
        CRectPropDlg dlg(context, static_cast<CMMI_RectItem&>(item));
        const bool ok = run(dlg);
        // drawFirst is reported only for a confirmed dialog.
        drawFirst = ok && dlg.drawFirst();
        return ok;
    }
    case CMMI_Item::BitmapKind: {
        CBmpPropDlg dlg(context, static_cast<CMMI_BmpItem&>(item));
        const bool ok = run(dlg);
        drawFirst = ok && dlg.drawFirst();
        return ok;
    }
    case CMMI_Item::BarKind: {
        CBarPropDlg dlg(context, static_cast<CMMI_BarItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::TrendKind: {
        CTrndPropDlg dlg(context, static_cast<CMMI_TrendItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::DialKind: {
        CDialPropDlg dlg(context, static_cast<CMMI_DialItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::TextEnumKind: {
        CEnumPropDlg dlg(context, static_cast<CMMI_TextEnumItem&>(item));
        return run(dlg);
    }
    case CMMI_Item::HotTextKind: {
        CHotTxtPropDlg dlg(context, static_cast<CMMI_HotTxtItem&>(item));
        return run(dlg);
    }
    default:
        return false; // a bare item of an unknown kind has no properties
    }
}

int CFormScreen::indexOf(const CMMI_Item* item) const
{
    const CFormItemList& items = m_doc.formItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == item)
            return i;
    }
    return -1;
}

CMMI_Item* CFormScreen::currentItem() const
{
    const int index = indexOf(m_current);
    // The stored pointer is trusted only once it is found in the current list, so an item that was
    // removed or replaced yields null.
    return index >= 0 ? m_doc.formItems().at(index) : nullptr;
}

int CFormScreen::currentIndex() const
{
    return m_current ? indexOf(m_current) : -1;
}

void CFormScreen::setCurrentIndex(int index)
{
    m_current = index >= 0 && index < m_doc.formItems().size() ? m_doc.formItems().at(index) : nullptr;
    Q_EMIT invalidated(false);
}

QRect CFormScreen::sizeHandle() const
{
    // A locked form shows no handle.
    const CMMI_Item* item = isLocked() ? nullptr : currentItem();
    if (!item)
        return QRect();
    const ItemPaint::Box b = ItemPaint::box(item->bounds);
    const int right = std::max(b.left, b.right);
    const int bottom = std::max(b.top, b.bottom);
    // The handle is centred on the corner: with kHandle 7, a corner at (100,80) gives a 7×7 square
    // from (97,77).
    return QRect(right - kHandle / 2, bottom - kHandle / 2, kHandle, kHandle);
}

void CFormScreen::deleteCurrent()
{
    const int index = currentIndex();
    if (isLocked() || index < 0)
        return;
    beginChange();
    m_doc.formItems().removeAt(index);
    // The current item is cleared because the removed one no longer exists.
    m_current = nullptr;
    endChange();
    invalidateErasing();
}

void CFormScreen::nudgeCurrent(int dx, int dy)
{
    CMMI_Item* item = isLocked() ? nullptr : currentItem();
    if (!item)
        return;
    beginChange();
    item->bounds.translate(dx, dy);
    endChange();
    invalidateErasing();
}

void CFormScreen::resizeCurrent(int dx, int dy)
{
    CMMI_Item* item = isLocked() ? nullptr : currentItem();
    if (!item)
        return;
    beginChange();
    const ItemPaint::Box b = ItemPaint::box(item->bounds);
    // The same rule as a mouse resize applies: shrinking a 10-wide item by 20 stops at its left
    // edge.
    item->bounds.setCoords(b.left, b.top, std::max(b.left, b.right + dx), std::max(b.top, b.bottom + dy));
    endChange();
    invalidateErasing();
}

QByteArray CFormScreen::storedItems() const
{
    // Answers that arrive while a dialog is open change the polled words, not the form: they are left
    // out of the comparison.
    CFormItemList items = m_doc.formItems();
    for (const auto& item : items.items()) {
        if (CModbusMsg* polled = item->pollRequest()) {
            polled->data.fill(0);
            polled->completionCode = 0;
        }
        if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get())) {
            for (CMMI_TrendItem::Pen& pen : trend->pens)
                pen.request.data.fill(0);
        }
    }
    CArchive ar;
    // A fixed file version is used so that two snapshots can always be compared byte for byte.
    items.store(ar, kCompareVersion);
    return ar.data();
}

void CFormScreen::beginChange()
{
    if (m_before)
        return; // a change already under way (a drag that opens no dialog) keeps its starting point
    // The snapshot keeps both the item list, for undo to restore, and its stored bytes, for
    // endChange to compare.
    m_before = std::make_unique<Snapshot>(Snapshot{m_doc.formItems(), storedItems()});
}

void CFormScreen::endChange()
{
    if (!m_before)
        return;
    std::unique_ptr<Snapshot> before = std::move(m_before);
    // If nothing changed, the snapshot is dropped with no undo step and no modified flag.
    if (before->stored == storedItems())
        return;
    m_undo.push_back(std::move(before->items));
    // Only the newest UndoDepth steps are kept, and the oldest step is dropped first.
    while (m_undo.size() > size_t(UndoDepth))
        m_undo.pop_front();
    m_doc.setModified();
}

void CFormScreen::undo()
{
    // Undo is refused during a gesture, which would otherwise swap the list under the item being
    // dragged.
    if (isLocked() || m_undo.empty() || m_mode != MouseMode::Idle)
        return;
    // The current item is kept by position, because the restored list holds different objects.
    // Whatever item sits at that index becomes current.
    const int index = currentIndex();
    m_doc.replaceFormItems(std::move(m_undo.back()));
    m_undo.pop_back();
    m_current = index >= 0 && index < m_doc.formItems().size() ? m_doc.formItems().at(index) : nullptr;
    m_doc.setModified();
    invalidateErasing();
}

void CFormScreen::paintOverlay(QPainter& painter) const
{
    painter.save();
    if (m_mode == MouseMode::RubberBand) {
        // The band is drawn as a bare item: a black outline over the form's background.
        CMMI_Item band;
        band.bounds = normalisedBand();
        ItemDrawing::draw(band, painter, m_doc.display().backgroundColour);
    }
    if (const CMMI_Item* item = isLocked() ? nullptr : currentItem()) {
        const ItemPaint::Box b = ItemPaint::box(item->bounds);
        // The frame is normalised and grown by 2 pixels on each side, so it clears the item's own
        // outline.
        const QRect frame = QRect(QPoint(std::min(b.left, b.right), std::min(b.top, b.bottom)),
                                  QPoint(std::max(b.left, b.right), std::max(b.top, b.bottom)))
                                .adjusted(-2, -2, 2, 2);
        QPen pen(QColor(0, 120, 215), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(0, 120, 215));
        // Trimming one pixel makes the outlined square cover the same pixels as the handle's hit
        // area.
        painter.drawRect(sizeHandle().adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

void CFormScreen::doubleClick(const QPoint& point)
{
    // A double-click is not checked against the lock, so it works on a locked form too.
    const int index = itemAt(point);
    if (index < 0)
        return;
    // A null request, when the item has nothing to write, is ignored by submitWrite.
    submitWrite(m_doc.formItems().at(index)->CreateWriteRequest(m_prompter));
}

void CFormScreen::submitWrite(std::unique_ptr<CModbusMsg> write)
{
    if (!write)
        return;
    // Nothing on the form waits for its writes: no issuer takes them back, and the new value shows with
    // the next poll. A write that is not taken is dropped without a word.
    write->kind = RequestKind::FormWrite;
    // With no issuer, no answer comes back to this screen.
    m_doc.submit(write, nullptr);
}

void CFormScreen::lock()
{
    CPasswordDlg entry(QStringLiteral("Enter Password"));
    if (!m_prompter.runDialog(entry))
        return;
    const QString password = entry.password;
    // An empty password locks without a second entry. Unlocking then needs no password either.
    if (!password.isEmpty()) {
        CPasswordDlg again(QStringLiteral("ReEnter Password for Verification"));
        if (!m_prompter.runDialog(again))
            return;
        if (again.password != password) {
            m_prompter.messageBox(QStringLiteral("Password Entry Verification Failed"), QString(),
                                  CPrompter::Warning, CPrompter::Ok);
            return;
        }
    }
    m_doc.setFormLock(true, password);
}

void CFormScreen::unlock()
{
    if (m_doc.formPassword().isEmpty()) {
        m_doc.setFormLock(false, QString());
        return;
    }
    CPasswordDlg entry(QStringLiteral("Enter Password"));
    if (!m_prompter.runDialog(entry))
        return;
    if (entry.password == m_doc.formPassword()) {
        // The password is kept, so the next lock starts from it.
        m_doc.setFormLock(false, m_doc.formPassword());
        return;
    }
    m_prompter.messageBox(QStringLiteral("Incorrect Password!"), QString(), CPrompter::Warning,
                          CPrompter::Ok);
}

int CFormScreen::printScale(int pageWidth, int clientWidth)
{
    if (clientWidth <= 0)
        return 1;
    // For example, a page 4800 wide over a client 800 wide gives scale 6. A page narrower than the
    // window gives 0, which becomes 1.
    return std::clamp(pageWidth / clientWidth, 1, kLargestPrintScale);
}

void CFormScreen::print(QPainter& painter, int pageWidth) const
{
    const int scale = printScale(pageWidth, m_client.width());
    for (const auto& item : m_doc.formItems().items()) {
        // Saving and restoring around each item keeps one item's pen, brush or transform from
        // reaching the next.
        painter.save();
        ItemDrawing::print(*item, painter, scale);
        painter.restore();
    }
}

void CFormScreen::onUpdate(int hint)
{
    switch (hint) {
    case UpdateHint::ScanRate: // the poller's
        return;
    case UpdateHint::Definition: // a file was loaded: new items, new bitmaps
        // The loaded items replace the old ones, so the current pointer and the undo steps of the
        // old definition are dropped.
        m_current = nullptr;
        m_undo.clear();
        reloadResources();
        invalidateErasing();
        return;
    default:
        Q_EMIT invalidated(false);
        return;
    }
}
