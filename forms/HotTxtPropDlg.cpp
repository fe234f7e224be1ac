/*
 * Builds the property sheet of a hot text item from the item's current values. Clicks change its
 * colours, font and function code on the item at once. apply reads every numeric field before it
 * stores any of them. "Write Data" edits the preset values through a coil or register value list.
 */
#include "forms/HotTxtPropDlg.h"

#include "items/ItemDraw.h"
#include "items/MMI_HotTxtItem.h"
#include "link/ModbusTypes.h"
#include "link/Prompter.h"
#include "write/ValueListDlg.h"

#include <algorithm>

namespace {
constexpr qint64 kWidestLine = 1000;
constexpr int kLongestWrite = 128;
} // namespace

CHotTxtPropDlg::CHotTxtPropDlg(const CPropertyContext& context, CMMI_HotTxtItem& item)
    : CPropertyDlg(context), m_item(item)
{
    addEdit(DisplayStringId, QStringLiteral("Display String"), item.text, QString(), 79);
    const QString colours = QStringLiteral("Colors");
    addButton(ColourSelectId, QStringLiteral("Text"), colours);
    addButton(BackSelectId, QStringLiteral("Background"), colours);
    addButton(BorderId, QStringLiteral("Border"), colours);
    addEdit(BorderWidthId, QStringLiteral("Border Width:"), QString::number(item.borderWidth));
    addFontGroup(item.useDefaultFont != 0);
    const QString write = QStringLiteral("Write");
    // Either register write code selects Write Register; any other code, an unset one included,
    // shows Write Coil.
    const bool registers = item.request.functionCode == FunctionCode::WriteSingleRegister ||
                           item.request.functionCode == FunctionCode::WriteMultipleRegisters;
    addRadio(WriteCoilId, QStringLiteral("Write Coil"), 1, !registers, write);
    addRadio(WriteRegisterId, QStringLiteral("Write Register"), 1, registers, write);
    addConnection(item.request.connectionName);
    addEdit(SlaveId, QStringLiteral("Slave Address:"), QString::number(item.request.slave), write);
    addEdit(PointAddressId, QStringLiteral("Point Address:"), QString::number(item.request.address), write);
    addEdit(LengthId, QStringLiteral("Length:"), QString::number(item.request.quantity), write);
    addButton(WriteDataId, QStringLiteral("Write Data"), write);
}

quint16 CHotTxtPropDlg::lengthFrom(qint64 entered)
{
    // Out-of-range entries are pulled to the nearest bound: 0 gives 1, 300 gives 128, and 5 stays
    // 5.
    return quint16(std::clamp<qint64>(entered, 1, kLongestWrite));
}

void CHotTxtPropDlg::clicked(int id)
{
    switch (id) {
    case ColourSelectId:
        chooseColour(m_item.textColor);
        break;
    case BackSelectId:
        chooseColour(m_item.backColor);
        break;
    case BorderId:
        chooseColour(m_item.borderColor);
        break;
    case FontSelectId:
        chooseFont(m_item.logFont);
        break;
    case UseDefaultFontId:
        setEnabled(FontSelectId, !isChecked(UseDefaultFontId));
        break;
    case WriteCoilId:
        // The radios set the multiple-write codes, so an item holding a single register write gets
        // the multiple one once its radio is clicked.
        m_item.request.functionCode = FunctionCode::WriteMultipleCoils;
        break;
    case WriteRegisterId:
        m_item.request.functionCode = FunctionCode::WriteMultipleRegisters;
        break;
    case WriteDataId:
        editWriteData();
        break;
    default:
        break;
    }
}

void CHotTxtPropDlg::editWriteData()
{
    qint64 length = 0;
    // A length that is not a whole number stops here with nothing changed.
    if (!readWhole(LengthId, length))
        return;
    // The clamped length goes back into both the item and its edit before the list opens, and it
    // stays even if the list is then cancelled.
    m_item.request.quantity = lengthFrom(length);
    setText(LengthId, QString::number(m_item.request.quantity));
    const bool registers = isChecked(WriteRegisterId);
    CModbusMsg preset = m_item.request;
    preset.functionCode = registers ? PointType::HoldingRegister : PointType::CoilStatus;
    CValueListDlg list;
    const int address = m_item.request.address == 0 ? 65536 : m_item.request.address;
    if (registers)
        list.openRegisters(preset, Protocol::None, DisplayFormat::UnsignedDecimal, m_item.request.slave,
                           address, m_item.request.quantity);
    else
        list.openCoils(preset, m_item.request.slave, address, m_item.request.quantity);
    list.setCaption(registers ? QStringLiteral("Write Register Values")
                              : QStringLiteral("Write Coil Values"));
    if (!m_context.prompter.runDialog(list))
        return;
    // Only as many values as both the request's length and the list hold are copied; words past
    // them keep their old contents.
    for (int i = 0; i < m_item.request.quantity && i < list.entryCount(); ++i)
        m_item.request.data[size_t(i)] = list.word(i);
}

bool CHotTxtPropDlg::apply()
{
    qint64 borderWidth = 0;
    qint64 slave = 0;
    qint64 address = 0;
    qint64 length = 0;
    // Every field is read before anything is stored, so one bad entry leaves the item as it was
    // and apply returns false.
    if (!readInteger(BorderWidthId, 0, kWidestLine, borderWidth) || !readWhole(SlaveId, slave) ||
        !readWhole(PointAddressId, address) || !readWhole(LengthId, length))
        return false;
    m_item.text = text(DisplayStringId);
    m_item.borderWidth = qint32(borderWidth);
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.request.connectionName = chosenConnection();
    // Slave and address keep only their low 8 and 16 bits: a slave of 257 becomes 1, and an
    // address of 65537 becomes 1.
    m_item.request.slave = quint8(slave & 0xFF);
    m_item.request.address = quint16(address & 0xFFFF);
    m_item.request.quantity = lengthFrom(length);
    // The item is marked for redrawing and its box is refitted to its content.
    m_item.needsRedraw = 1;
    ItemDrawing::fitToContent(m_item);
    return true;
}
