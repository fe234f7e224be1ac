/*
 * Holds the state of a property dialog's controls, independent of any window. Subclasses add
 * controls in their constructors, react to clicks through clicked, selected and doubleClicked, and
 * read fields in apply. Each field reader calls refuse on bad input, which records the failing
 * control and message for accept to report. Shared groups of controls follow a set order:
 * addPointType stores the ids and flags that addWriteEnabled, pointTypeClicked and chosenFunction
 * read later.
 */
#include "forms/PropertyDlg.h"

#include "forms/RawScalingDlg.h"
#include "forms/RawSignedDlg.h"
#include "forms/ScalingDlg.h"
#include "items/FormValue.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"
#include "link/Prompter.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <stdexcept>

const CPropertyDlg::Control& CPropertyDlg::control(int id) const
{
    // Controls are found by a linear scan. An unknown id throws std::out_of_range instead of
    // returning a default.
    const Control* c = find(id);
    if (!c)
        throw std::out_of_range("no such control");
    return *c;
}

CPropertyDlg::Control& CPropertyDlg::get(int id)
{
    // Reuses the const lookup, so an unknown id throws here too.
    return const_cast<Control&>(control(id));
}

const CPropertyDlg::Control* CPropertyDlg::find(int id) const
{
    for (const Control& c : m_controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

CPropertyDlg::Control& CPropertyDlg::add(int id, Type type, const QString& label, const QString& box)
{
    Control c;
    c.id = id;
    c.type = type;
    c.label = label;
    c.box = box;
    // The reference returned is only valid until the next add, because push_back may reallocate
    // m_controls.
    m_controls.push_back(c);
    return m_controls.back();
}

CPropertyDlg::Control& CPropertyDlg::addEdit(int id, const QString& label, const QString& text,
                                             const QString& box, int maxLength)
{
    Control& c = add(id, Type::Edit, label, box);
    c.maxLength = maxLength;
    // A limit of 0 keeps the whole text. A limit of 3 turns "12345" into "123".
    c.text = maxLength > 0 ? text.left(maxLength) : text;
    return c;
}

CPropertyDlg::Control& CPropertyDlg::addCheck(int id, const QString& label, bool checked, const QString& box)
{
    Control& c = add(id, Type::Check, label, box);
    c.checked = checked;
    return c;
}

CPropertyDlg::Control& CPropertyDlg::addRadio(int id, const QString& label, int group, bool checked,
                                              const QString& box)
{
    Control& c = add(id, Type::Radio, label, box);
    c.group = group;
    c.checked = checked;
    return c;
}

CPropertyDlg::Control& CPropertyDlg::addCombo(int id, const QString& label, const QStringList& items,
                                              int current, const QString& box)
{
    Control& c = add(id, Type::Combo, label, box);
    c.items = items;
    c.current = current;
    return c;
}

CPropertyDlg::Control& CPropertyDlg::addButton(int id, const QString& label, const QString& box)
{
    return add(id, Type::Button, label, box);
}

void CPropertyDlg::setEnabled(int id, bool enabled)
{
    get(id).enabled = enabled;
}

void CPropertyDlg::setChecked(int id, bool checked)
{
    Control& c = get(id);
    // Choosing a radio button clears every radio with the same group number, itself included,
    // before setting it. Groups are matched by number alone, whatever box they stand in.
    if (c.type == Type::Radio && checked) {
        for (Control& other : m_controls) {
            if (other.type == Type::Radio && other.group == c.group)
                other.checked = false;
        }
    }
    c.checked = checked;
}

void CPropertyDlg::setText(int id, const QString& text)
{
    Control& c = get(id);
    c.text = c.maxLength > 0 ? text.left(c.maxLength) : text;
}

void CPropertyDlg::click(int id)
{
    Control& c = get(id);
    // A disabled control changes no state and reaches no clicked hook.
    if (!c.enabled)
        return;
    if (c.type == Type::Check)
        c.checked = !c.checked;
    else if (c.type == Type::Radio)
        setChecked(id, true);
    clicked(id);
}

void CPropertyDlg::select(int id, int index)
{
    Control& c = get(id);
    if (!c.enabled)
        return;
    // An index outside the entries stores -1; for example, -1 from a cleared list widget.
    c.current = index >= 0 && index < c.items.size() ? index : -1;
    selected(id);
}

void CPropertyDlg::doubleClick(int id)
{
    if (get(id).enabled)
        doubleClicked(id);
}

bool CPropertyDlg::accept(QString& message)
{
    // Clearing the earlier refusal means a control from a previous failed OK is not given the
    // focus again.
    m_failed = 0;
    m_message.clear();
    if (apply())
        return true;
    message = m_message;
    return false;
}

bool CPropertyDlg::refuse(int id, const QString& message)
{
    m_failed = id;
    m_message = message;
    // Returning false lets a reader write "return refuse(...)".
    return false;
}

QString CPropertyDlg::integerRangeMessage(qint64 low, qint64 high)
{
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

QString CPropertyDlg::numberMessage()
{
    return QStringLiteral("Please enter a number.");
}

QString CPropertyDlg::decimalText(double v)
{
    // Two decimals, with a width of at least three characters: 5 gives "5.00" and 3.14159 gives
    // "3.14".
    return QString::asprintf("%3.2f", v);
}

QStringList CPropertyDlg::formatTexts()
{
    return {
        QStringLiteral("Unsigned Integer"),
        QStringLiteral("Hexadecimal"),
        QStringLiteral("Scaled 0-4095"),
        QStringLiteral("Scaled 0-9999"),
        QStringLiteral("Floating Point"),
        QStringLiteral("Floating Point (swapped)"),
        QStringLiteral("Double"),
        QStringLiteral("Double (swapped)"),
        QStringLiteral("Signed Integer"),
        QStringLiteral("User Scaled (Unsigned)"),
        QStringLiteral("User Scaled (Signed)"),
        QStringLiteral("Long Integer"),
        QStringLiteral("Long (swapped)"),
    };
}

QStringList CPropertyDlg::registerFormatTexts()
{
    QStringList texts = formatTexts();
    // Swaps the texts at the Long and LongSwapped indices, so these two positions read the other
    // way round in the register list.
    texts[FormFormat::Long] = QStringLiteral("Long (Swapped)");
    texts[FormFormat::LongSwapped] = QStringLiteral("Long Integer");
    return texts;
}

bool CPropertyDlg::readWhole(int id, qint64& value)
{
    bool ok = false;
    const qint64 v = text(id).trimmed().toLongLong(&ok);
    // Accepts anything from the smallest qint32 to the largest quint32, so both -1 and 4294967295
    // pass. The caller keeps only the bits it stores.
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max())
        return refuse(id, QStringLiteral("Please enter an integer."));
    value = v;
    return true;
}

bool CPropertyDlg::readInteger(int id, qint64 low, qint64 high, qint64& value)
{
    bool ok = false;
    const qint64 v = text(id).trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return refuse(id, integerRangeMessage(low, high));
    value = v;
    return true;
}

bool CPropertyDlg::readDecimal(int id, float& value)
{
    bool ok = false;
    QString t = text(id).trimmed();
    // The locale-independent parse is tried first and the user's locale second, so "1.5" and a
    // locale's "1,5" both read.
    double v = t.toDouble(&ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    // Infinity, NaN and values beyond float's range are refused before the narrowing cast.
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return refuse(id, numberMessage());
    value = float(v);
    return true;
}

void CPropertyDlg::addConnection(const QString& current)
{
    QStringList names = m_context.connections;
    int index = names.indexOf(current);
    // With connections [A, B] and an item bound to C, the list becomes [A, B, C] with index 2. An
    // empty name picks A, and an empty list with no name leaves -1.
    if (index < 0 && !current.isEmpty()) {
        names << current;
        index = int(names.size()) - 1;
    }
    if (index < 0 && !names.isEmpty())
        index = 0;
    addCombo(ConnectionId, QStringLiteral("Connection:"), names, index);
}

QString CPropertyDlg::chosenConnection() const
{
    const Control& c = control(ConnectionId);
    // No valid selection yields an empty name.
    return c.current >= 0 && c.current < c.items.size() ? c.items.at(c.current) : QString();
}

void CPropertyDlg::addPoint(const CModbusMsg& request)
{
    addEdit(SlaveId, QStringLiteral("Slave Address:"), QString::number(request.slave));
    addEdit(PointAddressId, QStringLiteral("Point Address:"), QString::number(request.address));
}

bool CPropertyDlg::readPoint(CModbusMsg& request)
{
    qint64 slave = 0;
    qint64 address = 0;
    if (!readWhole(SlaveId, slave) || !readWhole(PointAddressId, address))
        return false;
    // Only the low bits are stored: slave -1 gives 255, and address 70000 gives 4464.
    request.slave = quint8(slave & 0xFF);
    request.address = quint16(address & 0xFFFF);
    return true;
}

void CPropertyDlg::addPointType(int writableId, const QString& writable, int writableFunction, int inputId,
                                const QString& input, int function)
{
    m_writableId = writableId;
    m_inputId = inputId;
    m_writableFunction = writableFunction;
    // The input type's function is always the next number after the writable one, so writable 3
    // gives input 4.
    m_inputFunction = writableFunction + 1;
    m_pointTypeWritable = function == writableFunction;
    const QString box = QStringLiteral("Point Type");
    // Both radios share group 1 in the "Point Type" box. Exactly one starts checked.
    addRadio(writableId, writable, 1, m_pointTypeWritable, box);
    addRadio(inputId, input, 1, !m_pointTypeWritable, box);
}

int CPropertyDlg::chosenFunction() const
{
    return isChecked(m_writableId) ? m_writableFunction : m_inputFunction;
}

void CPropertyDlg::addWriteEnabled(bool on)
{
    // Reads the point type stored by addPointType, so it must come after it. With the input type,
    // the box starts unchecked and disabled.
    addCheck(WriteEnabledId, QStringLiteral("Write Enabled"), on && m_pointTypeWritable);
    setEnabled(WriteEnabledId, m_pointTypeWritable);
}

bool CPropertyDlg::pointTypeClicked(int id, qint32& itemWriteEnabled, bool clearOnWritable)
{
    // Choosing the input type zeroes the item's flag at once, whatever OK later does.
    if (id == m_inputId) {
        setEnabled(WriteEnabledId, false);
        setChecked(WriteEnabledId, false);
        itemWriteEnabled = 0;
        return true;
    }
    if (id == m_writableId) {
        setEnabled(WriteEnabledId, true);
        if (clearOnWritable)
            setChecked(WriteEnabledId, false);
        return true;
    }
    return false;
}

void CPropertyDlg::addFontGroup(bool useDefault)
{
    const QString box = QStringLiteral("Font");
    addCheck(UseDefaultFontId, QStringLiteral("Use Default"), useDefault, box);
    addButton(FontSelectId, QStringLiteral("Select"), box).enabled = !useDefault;
}

void CPropertyDlg::chooseFont(CFontRecord& font)
{
    CFontRecord chosen = font;
    // The chooser works on a copy, so cancelling leaves the record unchanged.
    if (m_context.prompter.chooseFont(chosen))
        font = chosen;
}

void CPropertyDlg::chooseColour(quint32& colour)
{
    quint32 chosen = colour;
    // Only the low 24 bits of the choice are kept; the top byte is cleared.
    if (m_context.prompter.chooseColour(chosen))
        colour = chosen & 0x00FFFFFF;
}

bool CPropertyDlg::textStyleClicked(int id, quint32& textColour, quint32& backColour, CFontRecord& font)
{
    switch (id) {
    case ColourSelectId:
        chooseColour(textColour);
        return true;
    case BackSelectId:
        chooseColour(backColour);
        return true;
    case FontSelectId:
        chooseFont(font);
        return true;
    case TransparentId:
        // The click has already toggled the check box, so its new state decides the enabled flag.
        setEnabled(BackSelectId, !isChecked(TransparentId));
        return true;
    case UseDefaultFontId:
        setEnabled(FontSelectId, !isChecked(UseDefaultFontId));
        return true;
    default:
        return false;
    }
}

void CPropertyDlg::addSize(int height, int width)
{
    addEdit(HeightId, QStringLiteral("Height"), QString::number(height), QStringLiteral("Size"));
    addEdit(WidthId, QStringLiteral("Width"), QString::number(width), QStringLiteral("Size"));
}

bool CPropertyDlg::readSize(int& height, int& width)
{
    // Bounds beyond the screen's reach would only make drawing slow.
    constexpr qint64 largest = 32767;
    qint64 h = 0;
    qint64 w = 0;
    if (!readInteger(HeightId, 0, largest, h) || !readInteger(WidthId, 0, largest, w))
        return false;
    height = int(h);
    width = int(w);
    return true;
}

void CPropertyDlg::addFormat(const QStringList& texts, qint32 format)
{
    // A format that FormFormat does not recognise shows no selection.
    addCombo(FormatId, QStringLiteral("Format:"), texts, FormFormat::isKnown(format) ? format : -1);
    addButton(RangeId, QStringLiteral("Range"));
    updateRangeButton();
}

void CPropertyDlg::updateRangeButton()
{
    const int f = current(FormatId);
    // "Range" is enabled only for the two fixed scaled formats and the two user-scaled formats.
    setEnabled(RangeId, f == FormFormat::Scaled4095 || f == FormFormat::Scaled9999 ||
                            f == FormFormat::UserUnsigned || f == FormFormat::UserSigned);
}

bool CPropertyDlg::runRange(CFormValue& value)
{
    // The range dialog edits a copy, so cancelling leaves the value as it was.
    CFormValue copy = value;
    bool confirmed = false;
    switch (current(FormatId)) {
    case FormFormat::UserUnsigned: {
        CRawScalingDlg dlg(m_context, copy);
        confirmed = m_context.prompter.runDialog(dlg);
        break;
    }
    case FormFormat::UserSigned: {
        RawSignedDlg dlg(m_context, copy);
        confirmed = m_context.prompter.runDialog(dlg);
        break;
    }
    // Every other format, including Scaled 0-4095 and Scaled 0-9999, opens ScalingDlg.
    default: {
        ScalingDlg dlg(m_context, copy);
        confirmed = m_context.prompter.runDialog(dlg);
        break;
    }
    }
    if (confirmed)
        value = copy;
    return confirmed;
}

void CPropertyDlg::browseBitmap(int editId)
{
    const QString path = m_context.prompter.openFileName(
        QStringLiteral("Open"), QStringLiteral("BMP Files (*.bmp);;All Files (*)"), QString());
    // An empty path leaves the edit's text unchanged.
    if (!path.isEmpty())
        setText(editId, path);
}
