/*
 * Edits a register display item: the connection, holding or input register, point, display format,
 * decimal places, colours and font. Format choices and button clicks change the item at once.
 * apply() checks the point and decimal places first, then writes the request, flags and font
 * choice together. It also sets the register count from the format and refits the item's box to
 * its text.
 */
#include "forms/RegPropDlg.h"

#include "items/ItemDraw.h"
#include "items/MMI_RegisterItem.h"
#include "link/ModbusTypes.h"

CRegPropDlg::CRegPropDlg(const CPropertyContext& context, CMMI_RegisterItem& item)
    : CPropertyDlg(context), m_item(item)
{
    addConnection(item.request.connectionName);
    addPointType(HoldingRegisterId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister,
                 InputRegisterId, QStringLiteral("INPUT REGISTER"), item.request.functionCode);
    addWriteEnabled(item.writeEnabled != 0);
    addPoint(item.request);
    addFormat(registerFormatTexts(), item.displayFormat);
    addEdit(DecimalPlacesId, QStringLiteral("No. Decimal Places:"), QString::number(item.decimalPlaces));
    addButton(ColourSelectId, QStringLiteral("Select"), QStringLiteral("Color"));
    const QString background = QStringLiteral("Background Style");
    addButton(BackSelectId, QStringLiteral("Select"), background).enabled = !item.transparent;
    addCheck(TransparentId, QStringLiteral("Transparent"), item.transparent != 0, background);
    addFontGroup(item.useDefaultFont != 0);
    // Run once here so the decimal-places field starts disabled when the stored format is
    // hexadecimal.
    updateDecimals();
}

qint32 CRegPropDlg::decimalPlacesFrom(qint64 entered)
{
    // For example, 3 stays 3, while -1 or 9 become 2.
    return entered >= 0 && entered <= 8 ? qint32(entered) : 2;
}

void CRegPropDlg::updateDecimals()
{
    setEnabled(DecimalPlacesId, current(FormatId) != FormFormat::Hex);
}

void CRegPropDlg::clicked(int id)
{
    // When pointTypeClicked() reports that it handled the id, nothing else runs. Only other ids
    // reach the range and text-style handling.
    if (pointTypeClicked(id, m_item.writeEnabled))
        return;
    switch (id) {
    case RangeId:
        editRange(m_item);
        break;
    default:
        textStyleClicked(id, m_item.textColor, m_item.backColor, m_item.logFont);
        break;
    }
}

void CRegPropDlg::selected(int id)
{
    if (id != FormatId)
        return;
    // A negative index means nothing is selected, so the stored format is kept.
    if (current(FormatId) >= 0)
        m_item.displayFormat = current(FormatId);
    updateRangeButton();
    updateDecimals();
}

bool CRegPropDlg::apply()
{
    CModbusMsg point = m_item.request;
    if (!readPoint(point))
        return false;
    qint32 decimals = m_item.decimalPlaces;
    // A disabled field, as with hexadecimal format, keeps the stored decimal places instead of
    // reading the box.
    if (isEnabled(DecimalPlacesId)) {
        qint64 entered = 0;
        // Any whole number is taken; one outside 0 to 8 stands for the usual 2.
        if (!readWhole(DecimalPlacesId, entered))
            return false;
        decimals = decimalPlacesFrom(entered);
    }
    m_item.request.connectionName = chosenConnection();
    m_item.request.slave = point.slave;
    m_item.request.address = point.address;
    m_item.request.functionCode = quint8(chosenFunction());
    // The register count follows displayFormat, which selected() has already updated, so a changed
    // format reads the right number of words.
    m_item.request.quantity = quint16(FormFormat::registerCount(m_item.displayFormat));
    m_item.writeEnabled = isChecked(WriteEnabledId) ? 1 : 0;
    m_item.decimalPlaces = decimals;
    m_item.transparent = isChecked(TransparentId) ? 1 : 0;
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.needsRedraw = 1;
    ItemDrawing::fitToContent(m_item);
    return true;
}
