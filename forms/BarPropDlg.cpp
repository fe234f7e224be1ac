/*
 * Builds and runs the bar graph property dialog over one bar item. The constructor fills the
 * controls from the item. Clicks on radios, check boxes and colour buttons, and format selection,
 * write straight into the item as they happen. apply validates the point, limits, line width and
 * size, and copies them in only after all have been read. The border controls are enabled only
 * while Show Border is checked, and that state also decides whether apply reads the line width.
 */
#include "forms/BarPropDlg.h"

#include "items/ItemPaint.h"
#include "items/MMI_BarItem.h"
#include "link/ModbusTypes.h"

namespace {
// Upper bound accepted for the border's line width; the lower bound is 0.
constexpr qint64 kWidestLine = 1000;
} // namespace

CBarPropDlg::CBarPropDlg(const CPropertyContext& context, CMMI_BarItem& item)
    : CPropertyDlg(context), m_item(item)
{
    addConnection(item.request.connectionName);
    addPointType(HoldingId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister, InputId,
                 QStringLiteral("INPUT REGISTER"), item.request.functionCode);
    addWriteEnabled(item.writeEnabled != 0);
    addPoint(item.request);
    addFormat(formatTexts(), item.displayFormat);
    const QString direction = QStringLiteral("Direction");
    addRadio(HorizontalId, QStringLiteral("Horizontal"), 2, item.vertical == 0, direction);
    addRadio(VerticalId, QStringLiteral("Vertical"), 2, item.vertical != 0, direction);
    const QString limits = QStringLiteral("Limits");
    addEdit(HighLimitId, QStringLiteral("High Limit:"), decimalText(item.highLimit), limits);
    addEdit(LowLimitId, QStringLiteral("Low Limit:"), decimalText(item.lowLimit), limits);
    const QString border = QStringLiteral("Border");
    addCheck(ShowScalingId, QStringLiteral("Show Scaling"), item.showScaling != 0);
    addCheck(ShowBorderId, QStringLiteral("Show Border"), item.showBorder != 0, border);
    addEdit(LineWidthId, QStringLiteral("Line Width:"), QString::number(item.lineWidth), border);
    const QString colours = QStringLiteral("Colors");
    addButton(FillId, QStringLiteral("Fill"), colours);
    addButton(BackgroundId, QStringLiteral("Background"), colours);
    addButton(BorderId, QStringLiteral("Border"), colours);
    const ItemPaint::Box b = ItemPaint::box(item.bounds);
    addSize(b.bottom - b.top, b.right - b.left);
    // Sets the border controls' enabled state to match the initial Show Border check.
    updateBorder();
}

void CBarPropDlg::updateBorder()
{
    setEnabled(LineWidthId, isChecked(ShowBorderId));
    setEnabled(BorderId, isChecked(ShowBorderId));
}

void CBarPropDlg::clicked(int id)
{
    // Point-type clicks go to the shared handling first, which is also given writeEnabled; when it
    // reports the click handled, nothing else runs.
    if (pointTypeClicked(id, m_item.writeEnabled))
        return;
    switch (id) {
    case HorizontalId:
    case VerticalId:
        // Both direction radios land here; the clicked id decides the value, 1 for vertical.
        m_item.vertical = id == VerticalId ? 1 : 0;
        break;
    case ShowScalingId:
        m_item.showScaling = isChecked(ShowScalingId) ? 1 : 0;
        break;
    case ShowBorderId:
        m_item.showBorder = isChecked(ShowBorderId) ? 1 : 0;
        // The border controls follow the check box at once, and their enabled state decides
        // whether apply reads the line width.
        updateBorder();
        break;
    case FillId:
        chooseColour(m_item.textColor);
        break;
    case BackgroundId:
        chooseColour(m_item.backColor);
        break;
    case BorderId:
        chooseColour(m_item.borderColor);
        break;
    case RangeId:
        editRange(m_item);
        break;
    default:
        break;
    }
}

void CBarPropDlg::selected(int id)
{
    // A negative selection is ignored and the item keeps its format; the range button is updated
    // either way. The format is stored now, so apply derives the register count from it.
    if (id == FormatId && current(FormatId) >= 0)
        m_item.displayFormat = current(FormatId);
    updateRangeButton();
}

bool CBarPropDlg::apply()
{
    CModbusMsg point = m_item.request;
    float high = 0.0f;
    float low = 0.0f;
    qint64 lineWidth = m_item.lineWidth;
    int height = 0;
    int width = 0;
    // Every field is read into locals first; any failure returns before the item is touched, so a
    // rejected entry leaves these values as they were.
    if (!readPoint(point) || !readDecimal(HighLimitId, high) || !readDecimal(LowLimitId, low))
        return false;
    // With the border off, the width field is not read and the current width is kept.
    if (isEnabled(LineWidthId) && !readInteger(LineWidthId, 0, kWidestLine, lineWidth))
        return false;
    if (!readSize(height, width))
        return false;
    m_item.request.connectionName = chosenConnection();
    m_item.request.slave = point.slave;
    m_item.request.address = point.address;
    m_item.request.functionCode = quint8(chosenFunction());
    // The quantity follows the chosen format's register count, so a wider format requests more
    // registers.
    m_item.request.quantity = quint16(FormFormat::registerCount(m_item.displayFormat));
    m_item.writeEnabled = isChecked(WriteEnabledId) ? 1 : 0;
    m_item.highLimit = high;
    m_item.lowLimit = low;
    m_item.lineWidth = qint32(lineWidth);
    const ItemPaint::Box b = ItemPaint::box(m_item.bounds);
    // The new size is applied from the box's current left and top: left 10, top 20, width 50 and
    // height 200 give corners (10,20) and (60,220).
    m_item.bounds.setCoords(b.left, b.top, b.left + width, b.top + height);
    m_item.needsRedraw = 1;
    return true;
}
