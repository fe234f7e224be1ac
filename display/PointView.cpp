#include "display/PointView.h"

#include "display/DefinitionEdits.h"
#include "display/ViewColours.h"
#include "link/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>

CPointView::CPointView(CQuorvel64Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // It fills its own background, so that the frame around it is not drawn again at every poll.
    setAutoFillBackground(true);
    const QFontMetrics metrics(font());
    m_cw = std::max(1, metrics.averageCharWidth());
    m_ch = std::max(1, metrics.height());
    const int cw = m_cw;
    const int ch = m_ch;

    m_slave = new QLineEdit(this);
    m_slave->setGeometry(QRect(QPoint(34 * cw, 1), QPoint(38 * cw, ch * 3 / 2 + 1)));
    m_address = new QLineEdit(this);
    m_address->setGeometry(QRect(QPoint(10 * cw, ch), QPoint(18 * cw, ch * 5 / 2)));
    m_length = new QLineEdit(this);
    m_length->setGeometry(QRect(QPoint(10 * cw, 3 * ch), QPoint(18 * cw, ch * 9 / 2)));
    m_pointType = new QComboBox(this);
    for (int type = 1; type <= 4; ++type)
        m_pointType->addItem(ValueFormat::pointTypeName(type));
    m_pointType->setGeometry(QRect(QPoint(20 * cw, 3 * ch), QPoint(45 * cw, ch * 9 / 2)));
    m_reset = new QPushButton(QStringLiteral("Reset Ctrs"), this);
    placeCounters();
    for (QLineEdit* edit : {m_slave, m_address, m_length}) {
        edit->setMaxLength(39);
        edit->installEventFilter(this);
    }

    showDefinition();
    connect(m_slave, &QLineEdit::textEdited, this, [this](const QString& t) { edited(Field::Slave, t); });
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& t) { edited(Field::Address, t); });
    connect(m_length, &QLineEdit::textEdited, this, [this](const QString& t) { edited(Field::Length, t); });
    connect(m_pointType, &QComboBox::activated, this, [this](int index) {
        const QScopedValueRollback applying(m_applying, true);
        DefinitionEdits::applyPointType(m_doc, index);
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { DefinitionEdits::resetCounters(m_doc); });
    m_doc.addView(this);
}

CPointView::~CPointView()
{
    m_doc.removeView(this);
}

QSize CPointView::sizeHint() const
{
    return QSize(WideColumns * m_cw, (m_twoRows ? 9 : 6) * m_ch);
}

QRect CPointView::countersRect() const
{
    // Beside the definition when the bar is wide enough; else in a second row below it.
    const int cw = m_cw;
    const int ch = m_ch;
    if (m_twoRows)
        return QRect(QPoint(cw - 2, 5 * ch), QPoint(31 * cw + 2, 7 * ch + 4));
    return QRect(QPoint(47 * cw - 2, ch - 2), QPoint(77 * cw + 2, 3 * ch + 2));
}

void CPointView::placeCounters()
{
    const int cw = m_cw;
    const int ch = m_ch;
    if (m_twoRows)
        m_reset->setGeometry(QRect(QPoint(33 * cw, 5 * ch + ch / 2), QPoint(43 * cw, 7 * ch)));
    else
        m_reset->setGeometry(QRect(QPoint(60 * cw, 3 * ch + ch / 2), QPoint(70 * cw, 5 * ch)));
}

void CPointView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Too narrow for the counters beside the definition: they move to a second row instead of being
    // cut off, and the bar asks for the height of two rows.
    const bool twoRows = width() < WideColumns * m_cw;
    if (twoRows == m_twoRows)
        return;
    m_twoRows = twoRows;
    placeCounters();
    updateGeometry();
    update();
}

QLineEdit* CPointView::edit(Field field) const
{
    return field == Field::Slave ? m_slave : field == Field::Address ? m_address : m_length;
}

QString CPointView::storedText(Field field) const
{
    return field == Field::Slave     ? DefinitionEdits::slaveText(m_doc)
           : field == Field::Address ? DefinitionEdits::addressText(m_doc)
                                     : DefinitionEdits::lengthText(m_doc);
}

void CPointView::apply(Field field, const QString& text)
{
    if (field == Field::Slave)
        DefinitionEdits::applySlave(m_doc, text);
    else if (field == Field::Address)
        DefinitionEdits::applyAddress(m_doc, text);
    else
        DefinitionEdits::applyLength(m_doc, text);
}

void CPointView::edited(Field field, const QString& text)
{
    const bool valid = DefinitionEdits::accepts(m_doc, field, text);
    // While the field holds no valid value, the value from before the edit is the one polled: typing
    // "300" as the device id must not leave slave 30 in effect from the keystroke before.
    {
        const QScopedValueRollback applying(m_applying, true);
        apply(field, valid ? text : m_before[int(field)]);
    }
    markInput(field, valid);
}

void CPointView::markInput(Field field, bool valid)
{
    QLineEdit* e = edit(field);
    // An entry that stays invalid still takes the message of the range that now holds.
    if (valid && !e->property("invalidInput").toBool())
        return;
    e->setProperty("invalidInput", !valid);
    const QString message = valid ? QString() : DefinitionEdits::rangeMessage(m_doc, field);
    e->setToolTip(message);
    e->setStatusTip(message);
    // The desktop's colours, a red tint of the base under an invalid entry.
    QPalette palette;
    if (!valid)
        palette.setColor(QPalette::Base, CViewColours::invalidEntryBase(palette));
    e->setPalette(palette);
}

void CPointView::markStored(Field field)
{
    // A stored length can fall out of range without an edit, when the point type or the address
    // changes (2000 coils, then holding registers): it is marked until it fits again.
    markInput(field, DefinitionEdits::accepts(m_doc, field, storedText(field)));
}

QSize CPointView::minimumSizeHint() const
{
    return QSize(20 * m_cw, m_twoRows ? 7 * m_ch + 8 : 5 * m_ch + 4);
}

void CPointView::showDefinition()
{
    for (Field field : {Field::Slave, Field::Address, Field::Length}) {
        m_before[int(field)] = storedText(field);
        edit(field)->setText(m_before[int(field)]);
        markStored(field);
    }
    m_pointType->setCurrentIndex(std::clamp(int(m_doc.definition().functionCode) - 1, 0, 3));
}

bool CPointView::eventFilter(QObject* watched, QEvent* event)
{
    for (Field field : {Field::Slave, Field::Address, Field::Length}) {
        if (watched != edit(field))
            continue;
        // An edit starts from the stored value; leaving the field shows the stored value again in its
        // standard form.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_before[int(field)] = storedText(field);
            if (event->type() == QEvent::FocusOut) {
                edit(field)->setText(m_before[int(field)]);
                markStored(field);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CPointView::onUpdate(int hint)
{
    if (hint == UpdateHint::NewData || hint == UpdateHint::CountersReset) {
        update(countersRect());
        return;
    }
    if (hint == UpdateHint::Definition) {
        showDefinition();
        return;
    }
    if (hint >= UpdateHint::Slave && hint <= UpdateHint::PointType && !m_applying) {
        // Changed elsewhere (a menu, a dialog, an automation client): the bar shows it, except in a field
        // the user is typing in.
        for (Field field : {Field::Slave, Field::Address, Field::Length}) {
            if (edit(field)->hasFocus())
                continue;
            m_before[int(field)] = storedText(field);
            edit(field)->setText(m_before[int(field)]);
            markStored(field);
        }
        m_pointType->setCurrentIndex(std::clamp(int(m_doc.definition().functionCode) - 1, 0, 3));
        return;
    }
    if (hint == UpdateHint::Address || hint == UpdateHint::PointType || hint == UpdateHint::Length) {
        if (!m_length->hasFocus())
            markStored(Field::Length);
        return;
    }
    if (hint >= UpdateHint::Slave && hint <= UpdateHint::Font)
        return;
    update();
}

void CPointView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setFont(font());
    const int cw = m_cw;
    const int ch = m_ch;
    const int ascent = QFontMetrics(font()).ascent();
    const auto text = [&](int x, int y, const QString& s) { painter.drawText(x, y + ascent, s); };
    // A poll repaints the counter box alone: the labels around it are left as drawn.
    const QRect counters = countersRect();
    if (!counters.contains(event->rect())) {
        painter.setPen(palette().color(QPalette::WindowText));
        text(24 * cw, 5, QStringLiteral("Device Id:"));
        if (m_doc.display().hexAddresses)
            text(4 * cw, 2 * ch + 4, QStringLiteral("(HEX)"));
        text(cw, ch + 4, QStringLiteral("Address:"));
        text(cw, 3 * ch + 4, QStringLiteral("Length:"));
        text(24 * cw, 2 * ch - 4, QStringLiteral("MODBUS Point Type"));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(counters);
    text(counters.left() + 2, counters.top() + 2, DefinitionEdits::pollCounterText(m_doc));
    text(counters.left() + 2, counters.top() + 2 + ch, DefinitionEdits::responseCounterText(m_doc));
}
