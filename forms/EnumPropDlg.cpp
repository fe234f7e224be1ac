/*
 * Edits a text enumeration item through a property dialog that works on a copy of the item's
 * entries. Add and double-click open an ETextDlg, whose confirmed result goes through put: put
 * removes the edited entry and any entry with the same value, appends the pair, and has showList
 * sort the copy and rebuild the visible rows. Delete removes the selected row. The item itself is
 * not changed until apply succeeds, which writes the point, flags and working entries back and
 * refits the item to its content.
 */
#include "forms/EnumPropDlg.h"

#include "forms/ETextDlg.h"
#include "items/ItemDraw.h"
#include "items/MMI_TextEnumItem.h"
#include "link/ModbusTypes.h"
#include "link/Prompter.h"

#include <algorithm>

CEnumPropDlg::CEnumPropDlg(const CPropertyContext& context, CMMI_TextEnumItem& item)
    : CPropertyDlg(context), m_item(item), m_entries(item.entries)
{
    addConnection(item.request.connectionName);
    addPointType(HoldingRegisterId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister,
                 InputRegisterId, QStringLiteral("INPUT REGISTER"), item.request.functionCode);
    addWriteEnabled(item.writeEnabled != 0);
    addPoint(item.request);
    const QString list = QStringLiteral("Display List");
    add(DisplayListId, Type::List, QString(), list);
    addButton(AddId, QStringLiteral("Add"), list);
    addButton(DeleteId, QStringLiteral("Delete"), list);
    addButton(ColourSelectId, QStringLiteral("Select"), QStringLiteral("Color"));
    const QString background = QStringLiteral("Background Style");
    // The background colour button starts disabled while the item is transparent.
    addButton(BackSelectId, QStringLiteral("Select"), background).enabled = !item.transparent;
    addCheck(TransparentId, QStringLiteral("Transparent"), item.transparent != 0, background);
    addFontGroup(item.useDefaultFont != 0);
    showList();
}

QString CEnumPropDlg::shownString(const CTextEnumeration& entry)
{
    // The loop only touches positions 0 to 3, so the fifth column always holds a digit: value 0
    // gives "    0: ", which becomes "00000: ".
    QString head = QString::asprintf("%5d: ", entry.value);
    for (int i = 0; i < 4 && i < head.size(); ++i) {
        if (head[i] == QLatin1Char(' '))
            head[i] = QLatin1Char('0');
    }
    return head + entry.text;
}

void CEnumPropDlg::showList(int selectValueOf)
{
    // The entries are compared as strings. Zero padding makes this match numeric order for values
    // of up to five digits. Because the sort is stable, equal strings keep their earlier order.
    std::stable_sort(
        m_entries.begin(), m_entries.end(),
        [](const CTextEnumeration& a, const CTextEnumeration& b) { return shownString(a) < shownString(b); });
    Control& c = get(DisplayListId);
    c.items.clear();
    // With no selectValueOf, the default -1, no row is current. After put, nothing is selected and
    // Delete turns off.
    c.current = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        c.items << shownString(m_entries[i]);
        if (selectValueOf >= 0 && quint32(m_entries[i].value) == quint32(selectValueOf))
            c.current = int(i);
    }
    setEnabled(DeleteId, c.current >= 0);
}

void CEnumPropDlg::put(quint32 value, const QString& text, int replacing)
{
    // The edited entry is erased first, while `replacing` still indexes the unsorted, unshrunk
    // vector. Erasing by value first could shift that index onto another entry.
    if (replacing >= 0 && replacing < int(m_entries.size()))
        m_entries.erase(m_entries.begin() + replacing);
    // For example, editing 3 "Run" into value 5 while 5 "Stop" exists removes both before the new
    // 5 is appended.
    std::erase_if(m_entries, [value](const CTextEnumeration& e) { return quint32(e.value) == value; });
    m_entries.push_back({qint32(value), text});
    showList();
}

void CEnumPropDlg::clicked(int id)
{
    // Presses on the point-type controls are handled there. A true return means the press was
    // taken.
    if (pointTypeClicked(id, m_item.writeEnabled))
        return;
    switch (id) {
    case AddId: {
        ETextDlg dlg(m_context);
        if (m_context.prompter.runDialog(dlg))
            put(dlg.value(), dlg.entryText());
        break;
    }
    case DeleteId: {
        // The row index equals the vector index, because showList fills the rows in vector order.
        const int index = current(DisplayListId);
        if (index >= 0 && index < int(m_entries.size())) {
            m_entries.erase(m_entries.begin() + index);
            showList();
        }
        break;
    }
    default:
        // Every other button goes to the shared colour, background and font handling.
        textStyleClicked(id, m_item.textColor, m_item.backColor, m_item.logFont);
        break;
    }
}

void CEnumPropDlg::selected(int id)
{
    if (id == DisplayListId)
        setEnabled(DeleteId, current(DisplayListId) >= 0);
}

void CEnumPropDlg::doubleClicked(int id)
{
    const int index = current(DisplayListId);
    if (id != DisplayListId || index < 0 || index >= int(m_entries.size()))
        return;
    // The entry is copied because put erases the original from the vector.
    const CTextEnumeration entry = m_entries[size_t(index)];
    ETextDlg dlg(m_context, quint32(entry.value), entry.text);
    // The edited entry gives way to what the dialog now holds, also when its value changed.
    if (m_context.prompter.runDialog(dlg))
        put(dlg.value(), dlg.entryText(), index);
}

bool CEnumPropDlg::apply()
{
    // readPoint works on a copy, so a failed read leaves the item untouched. The false return
    // keeps the dialog open.
    CModbusMsg point = m_item.request;
    if (!readPoint(point))
        return false;
    m_item.request.connectionName = chosenConnection();
    m_item.request.slave = point.slave;
    m_item.request.address = point.address;
    m_item.request.functionCode = quint8(chosenFunction());
    // The item always reads a single register.
    m_item.request.quantity = 1;
    m_item.writeEnabled = isChecked(WriteEnabledId) ? 1 : 0;
    m_item.entries = m_entries;
    m_item.transparent = isChecked(TransparentId) ? 1 : 0;
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.needsRedraw = 1;
    // The bounds are refitted after the entries change, since the texts shown may differ in width.
    ItemDrawing::fitToContent(m_item);
    return true;
}
