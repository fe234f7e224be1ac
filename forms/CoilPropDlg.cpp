/*
 * Builds and applies the property dialog of a discrete item: the connection, a writable or an
 * input point type, the point, two state texts or bitmaps, the size, colours and font. The public
 * constructor passes coil status and input status; the protected one takes other point types, so a
 * derived dialog reuses build, clicked and apply and adds its own fields through applyMore.
 * updateBitmapMode enables the controls to match Use Bitmap, Transparent and Use Default Font,
 * once after build and again on each of those clicks. apply reads every edit before it writes any
 * field of the item.
 */
#include "forms/CoilPropDlg.h"

#include "items/ItemDraw.h"
#include "items/ItemPaint.h"
#include "items/MMI_DiscreteItem.h"
#include "link/ModbusTypes.h"

CCoilPropDlg::CCoilPropDlg(const CPropertyContext& context, CMMI_DiscreteItem& item)
    : CCoilPropDlg(context, item,
                   {CoilStatusId, QStringLiteral("COIL STATUS"), PointType::CoilStatus, InputStatusId,
                    QStringLiteral("INPUT STATUS"), false})
{}

CCoilPropDlg::CCoilPropDlg(const CPropertyContext& context, CMMI_DiscreteItem& item, const PointTypes& types)
    : CPropertyDlg(context), m_item(item), m_clearOnWritable(types.clearOnWritable)
{
    build(types);
}

void CCoilPropDlg::build(const PointTypes& types)
{
    const CMMI_DiscreteItem& item = m_item;
    addConnection(item.request.connectionName);
    addPointType(types.writableId, types.writable, types.writableFunction, types.inputId, types.input,
                 item.request.functionCode);
    addWriteEnabled(item.writeEnabled != 0);
    addPoint(item.request);
    const QString states = QStringLiteral("State Display");
    addEdit(ZeroStateId, QStringLiteral("Zero State:"), item.zeroText, states, 99);
    addButton(BrowseZeroId, QStringLiteral("Browse"), states);
    addEdit(OneStateId, QStringLiteral("One State:"), item.oneText, states, 99);
    addButton(BrowseOneId, QStringLiteral("Browse"), states);
    addCheck(UseBitmapId, QStringLiteral("Use Bitmap"), item.useBitmap != 0, states);
    // The size edits show the box's height and width; apply uses them only in bitmap mode.
    const ItemPaint::Box b = ItemPaint::box(item.bounds);
    addSize(b.bottom - b.top, b.right - b.left);
    addButton(ColourSelectId, QStringLiteral("Select"), QStringLiteral("Color"));
    const QString background = QStringLiteral("Background Style");
    addButton(BackSelectId, QStringLiteral("Select"), background);
    addCheck(TransparentId, QStringLiteral("Transparent"), item.transparent != 0, background);
    addFontGroup(item.useDefaultFont != 0);
    // Runs last because it enables and disables controls added above, from the check values just
    // set.
    updateBitmapMode();
}

void CCoilPropDlg::updateBitmapMode()
{
    const bool bitmaps = isChecked(UseBitmapId);
    for (int id : {int(BrowseZeroId), int(BrowseOneId), int(HeightId), int(WidthId)})
        setEnabled(id, bitmaps);
    for (int id : {ColourSelectId, TransparentId, UseDefaultFontId})
        setEnabled(id, !bitmaps);
    // Background Select needs both bitmaps and Transparent off; for example Use Bitmap off and
    // Transparent on disables it.
    setEnabled(BackSelectId, !bitmaps && !isChecked(TransparentId));
    setEnabled(FontSelectId, !bitmaps && !isChecked(UseDefaultFontId));
}

void CCoilPropDlg::clicked(int id)
{
    // A click taken by the point-type controls ends here; m_clearOnWritable is false for these
    // types and true for the register bit dialog's.
    if (pointTypeClicked(id, m_item.writeEnabled, m_clearOnWritable))
        return;
    switch (id) {
    case UseBitmapId:
        // Stored at once as well as in apply, so the item follows the check while the dialog is
        // open.
        m_item.useBitmap = isChecked(UseBitmapId) ? 1 : 0;
        updateBitmapMode();
        break;
    case BrowseZeroId:
        browseBitmap(ZeroStateId);
        break;
    case BrowseOneId:
        browseBitmap(OneStateId);
        break;
    case ColourSelectId:
        chooseColour(m_item.textColor);
        break;
    case BackSelectId:
        chooseColour(m_item.backColor);
        break;
    case FontSelectId:
        chooseFont(m_item.logFont);
        break;
    case TransparentId:
    case UseDefaultFontId:
        updateBitmapMode();
        break;
    default:
        break;
    }
}

bool CCoilPropDlg::apply()
{
    // Edits are read into a copy, so a failed read leaves the item's request as it was.
    CModbusMsg point = m_item.request;
    int height = 0;
    int width = 0;
    // Short-circuits in order: point, size, then the derived dialog's applyMore; any failure
    // returns before this item's fields are written.
    if (!readPoint(point) || !readSize(height, width) || !applyMore())
        return false;
    m_item.request.connectionName = chosenConnection();
    m_item.request.slave = point.slave;
    m_item.request.address = point.address;
    m_item.request.functionCode = quint8(chosenFunction());
    // A discrete item always reads a single point.
    m_item.request.quantity = 1;
    m_item.writeEnabled = isChecked(WriteEnabledId) ? 1 : 0;
    m_item.zeroText = text(ZeroStateId);
    m_item.oneText = text(OneStateId);
    m_item.useBitmap = isChecked(UseBitmapId) ? 1 : 0;
    m_item.transparent = isChecked(TransparentId) ? 1 : 0;
    m_item.useDefaultFont = isChecked(UseDefaultFontId) ? 1 : 0;
    m_item.needsRedraw = 1;
    // Bitmap mode keeps the top-left corner and takes the entered size: left 10, top 20, width 40,
    // height 16 give corners (10,20) and (50,36). Text mode drops both bitmaps and fits the box to
    // its content, so the size edits are ignored.
    if (m_item.useBitmap) {
        ItemDrawing::reloadResources(m_item);
        const ItemPaint::Box b = ItemPaint::box(m_item.bounds);
        m_item.bounds.setCoords(b.left, b.top, b.left + width, b.top + height);
    } else {
        m_item.zeroBitmap.reset();
        m_item.oneBitmap.reset();
        ItemDrawing::fitToContent(m_item);
    }
    return true;
}
