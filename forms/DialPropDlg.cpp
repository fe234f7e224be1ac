/*
 * Edits a dial item's register and display format, face bitmap, needle, pivot, sweep and size. The
 * constructor fills the controls from the item and gives an unsized needle a length. clicked and
 * selected write some fields at once (needle colour, clockwise, format, range). apply reads and
 * checks every edit, writes them to the item, clamps both angles to 0 to 360 degrees, and reloads
 * resources only when the face path changed. The count of registers requested follows the display
 * format.
 */
#include "forms/DialPropDlg.h"

#include "items/ItemDraw.h"
#include "items/ItemPaint.h"
#include "items/MMI_DialItem.h"
#include "link/ModbusTypes.h"

#include <algorithm>

namespace {
// Needle width may be 0 to 1000; needle length runs 0 to 32767 and each pivot coordinate -32767 to
// 32767.
constexpr qint64 kWidestLine = 1000;
constexpr qint64 kLongest = 32767;
} // namespace

CDialPropDlg::CDialPropDlg(const CPropertyContext& context, CMMI_DialItem& item)
    : CPropertyDlg(context), m_item(item), m_openedPath(item.facePath)
{
    addConnection(item.request.connectionName);
    addPointType(HoldingRegisterId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister,
                 InputRegisterId, QStringLiteral("INPUT REGISTER"), item.request.functionCode);
    addWriteEnabled(item.writeEnabled != 0);
    addPoint(item.request);
    addFormat(formatTexts(), item.displayFormat);
    const QString face = QStringLiteral("Dial Face");
    addEdit(SourceId, QStringLiteral("Source File:"), item.facePath, face, 199);
    addButton(BrowseId, QStringLiteral("Browse"), face);
    const ItemPaint::Box b = ItemPaint::box(item.bounds);
    // A needle not yet sized reaches half way across the smaller side.
    if (item.needleLength == 0)
        item.needleLength = std::min(b.right - b.left, b.bottom - b.top) / 2;
    const QString needle = QStringLiteral("Needle");
    addEdit(NeedleWidthId, QStringLiteral("Width:"), QString::number(item.needleWidth), needle);
    addEdit(NeedleLengthId, QStringLiteral("Length:"), QString::number(item.needleLength), needle);
    addButton(NeedleColourId, QStringLiteral("Color"), needle);
    const QString pivot = QStringLiteral("Pivot");
    // A pivot of (0, 0) is shown as Center, and a checked Center disables the X and Y edits.
    const bool centred = item.pivotX == 0 && item.pivotY == 0;
    addCheck(CenterId, QStringLiteral("Center"), centred, pivot);
    addEdit(PivotXId, QStringLiteral("X:"), QString::number(item.pivotX), pivot).enabled = !centred;
    addEdit(PivotYId, QStringLiteral("Y:"), QString::number(item.pivotY), pivot).enabled = !centred;
    const QString sweep = QStringLiteral("Sweep");
    addEdit(ZeroAngleId, QStringLiteral("Zero: degrees"), decimalText(item.zeroAngle), sweep);
    addEdit(ZeroValueId, QStringLiteral("Zero: value"), decimalText(item.zeroValue), sweep);
    addEdit(FullScaleAngleId, QStringLiteral("Full Scale: degrees"), decimalText(item.fullScaleAngle), sweep);
    addEdit(FullScaleValueId, QStringLiteral("Full Scale: value"), decimalText(item.fullScaleValue), sweep);
    addCheck(ClockwiseId, QStringLiteral("ClockWise"), item.clockwise != 0, sweep);
    addSize(b.bottom - b.top, b.right - b.left);
}

float CDialPropDlg::angleFrom(float entered)
{
    // Clamps without wrapping: -30 becomes 0 and 400 becomes 360.
    return std::clamp(entered, 0.0f, 360.0f);
}

void CDialPropDlg::clicked(int id)
{
    if (pointTypeClicked(id, m_item.writeEnabled))
        return;
    switch (id) {
    case BrowseId:
        browseBitmap(SourceId);
        break;
    case NeedleColourId:
        chooseColour(m_item.needleColor);
        break;
    case CenterId:
        setEnabled(PivotXId, !isChecked(CenterId));
        setEnabled(PivotYId, !isChecked(CenterId));
        break;
    case ClockwiseId:
        // Stored at once; apply does not read the check again.
        m_item.clockwise = isChecked(ClockwiseId) ? 1 : 0;
        break;
    case RangeId:
        editRange(m_item);
        break;
    default:
        break;
    }
}

void CDialPropDlg::selected(int id)
{
    // A format is stored only when one is selected (current not negative); the range button is
    // updated after any selection.
    if (id == FormatId && current(FormatId) >= 0)
        m_item.displayFormat = current(FormatId);
    updateRangeButton();
}

bool CDialPropDlg::apply()
{
    CModbusMsg point = m_item.request;
    qint64 needleWidth = 0;
    qint64 needleLength = 0;
    qint64 x = 0;
    qint64 y = 0;
    float zeroAngle = 0.0f;
    float zeroValue = 0.0f;
    float fullAngle = 0.0f;
    float fullValue = 0.0f;
    int height = 0;
    int width = 0;
    const bool centred = isChecked(CenterId);
    if (!readPoint(point) || !readInteger(NeedleWidthId, 0, kWidestLine, needleWidth) ||
        !readInteger(NeedleLengthId, 0, kLongest, needleLength))
        return false;
    // The pivot edits are read only when Center is off; a centred pivot is stored as (0, 0).
    if (!centred &&
        (!readInteger(PivotXId, -kLongest, kLongest, x) || !readInteger(PivotYId, -kLongest, kLongest, y)))
        return false;
    if (!readDecimal(ZeroAngleId, zeroAngle) || !readDecimal(ZeroValueId, zeroValue) ||
        !readDecimal(FullScaleAngleId, fullAngle) || !readDecimal(FullScaleValueId, fullValue) ||
        !readSize(height, width))
        return false;
    m_item.request.connectionName = chosenConnection();
    m_item.request.slave = point.slave;
    m_item.request.address = point.address;
    m_item.request.functionCode = quint8(chosenFunction());
    // Follows the format chosen in selected: a format of two registers requests two.
    m_item.request.quantity = quint16(FormFormat::registerCount(m_item.displayFormat));
    m_item.writeEnabled = isChecked(WriteEnabledId) ? 1 : 0;
    m_item.needleWidth = qint32(needleWidth);
    m_item.needleLength = qint32(needleLength);
    m_item.pivotX = centred ? 0 : qint32(x);
    m_item.pivotY = centred ? 0 : qint32(y);
    m_item.zeroAngle = angleFrom(zeroAngle);
    m_item.zeroValue = zeroValue;
    m_item.fullScaleAngle = angleFrom(fullAngle);
    m_item.fullScaleValue = fullValue;
    const ItemPaint::Box b = ItemPaint::box(m_item.bounds);
    // Keeps the top-left corner and sets the entered width and height.
    m_item.bounds.setCoords(b.left, b.top, b.left + width, b.top + height);
    const QString path = text(SourceId);
    m_item.facePath = path;
    if (path != m_openedPath)
        ItemDrawing::reloadResources(m_item);
    m_item.needsRedraw = 1;
    return true;
}
