#include "forms/FormScreen.h"

#include "app/Prompter.h"
#include "display/Colour.h"
#include "forms/FormPrompter.h"
#include "forms/MMI_Item.h"
#include "link/ModbusMsg.h"
#include "scan/Quorvel64Doc.h"

#include <QPainter>

#include <algorithm>

namespace {
// A printer scale beyond this is taken as this (a page thousands of times wider than the window).
constexpr int kLargestPrintScale = 100;
} // namespace

CFormScreen::CFormScreen(CQuorvel64Doc& doc, CPrompter& prompter, CFormPrompter& formPrompter,
                         QObject* parent)
    : QObject(parent), m_doc(doc), m_prompter(prompter), m_formPrompter(formPrompter), m_poller(doc)
{
    m_doc.addView(this);
    reloadResources();
}

CFormScreen::~CFormScreen()
{
    m_doc.removeView(this);
}

void CFormScreen::reloadResources()
{
    for (const auto& item : m_doc.formItems().items())
        item->reloadResources();
}

void CFormScreen::resize(const QSize& client)
{
    m_client = client.expandedTo(QSize(0, 0));
    invalidateErasing();
}

void CFormScreen::invalidateErasing()
{
    m_erase = true;
    Q_EMIT invalidated(true);
}

const QImage& CFormScreen::render()
{
    if (m_picture.size() != m_client) {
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
        for (const auto& item : items.items())
            item->needsRedraw = 1;
        m_erase = false;
    }
    QPainter painter(&m_picture);
    for (const auto& item : items.items()) {
        if (!item->needsRedraw)
            continue;
        item->Draw(painter, background);
        ++m_itemsDrawn;
    }
    return m_picture;
}

int CFormScreen::itemAt(const QPoint& point) const
{
    const CFormItemList& items = m_doc.formItems();
    for (int i = 0; i < items.size(); ++i) {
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
    const int index = itemAt(point);
    CMMI_Item* item = index >= 0 ? m_doc.formItems().at(index) : nullptr;
    if (isLocked()) {
        // A locked form takes only hot text presses.
        if (!item || item->itemType != CMMI_Item::HotTextKind)
            return;
        item->selected = 1;
        m_mode = MouseMode::HotTextPressed;
    } else {
        if (!item)
            return;
        item->selected = 1;
        m_mode = MouseMode::ItemPressed;
    }
    invalidateErasing();
}

void CFormScreen::release(const QPoint& /*point*/)
{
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
    // Only an edit-mode press can have changed the form.
    if (m_mode == MouseMode::ItemPressed)
        m_doc.setModified();
    // A hot text sends its preset write when let go, locked or not.
    if (released && released->itemType == CMMI_Item::HotTextKind)
        submitWrite(released->CreateWriteRequest(m_formPrompter));
    m_mode = MouseMode::Idle;
    invalidateErasing();
}

void CFormScreen::doubleClick(const QPoint& point)
{
    const int index = itemAt(point);
    if (index < 0)
        return;
    submitWrite(m_doc.formItems().at(index)->CreateWriteRequest(m_formPrompter));
}

void CFormScreen::submitWrite(std::unique_ptr<CModbusMsg> write)
{
    if (!write)
        return;
    // A form's writes complete as writes: nothing on the form waits for them, and the new value shows
    // with the next poll. A write that is not taken is dropped without a word.
    write->kind = CModbusMsg::ScanWrite;
    m_doc.submit(write);
}

void CFormScreen::lock()
{
    QString password;
    if (!m_formPrompter.enterPassword(QStringLiteral("Enter Password"), password))
        return;
    if (!password.isEmpty()) {
        QString again;
        if (!m_formPrompter.enterPassword(QStringLiteral("ReEnter Password for Verification"), again))
            return;
        if (again != password) {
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
    QString password;
    if (!m_formPrompter.enterPassword(QStringLiteral("Enter Password"), password))
        return;
    if (password == m_doc.formPassword()) {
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
    return std::clamp(pageWidth / clientWidth, 1, kLargestPrintScale);
}

void CFormScreen::print(QPainter& painter, int pageWidth) const
{
    const int scale = printScale(pageWidth, m_client.width());
    for (const auto& item : m_doc.formItems().items()) {
        painter.save();
        item->Print(painter, scale);
        painter.restore();
    }
}

void CFormScreen::onUpdate(int hint)
{
    switch (hint) {
    case UpdateHint::ScanRate: // the poller's
        return;
    case UpdateHint::Definition: // a file was loaded: new items, new bitmaps
        reloadResources();
        invalidateErasing();
        return;
    default:
        Q_EMIT invalidated(false);
        return;
    }
}
