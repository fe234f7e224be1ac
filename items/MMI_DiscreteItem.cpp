#include "items/MMI_DiscreteItem.h"

#include "items/FormValueDlg.h"
#include "items/ItemArchive.h"
#include "items/ItemPaint.h"
#include "link/Prompter.h"

#include <QPainter>

using ItemArchive::io;

namespace {
// The request record of a value item before its point is chosen.
CModbusMsg unsetRequest()
{
    CModbusMsg m;
    m.slave = 0;
    m.functionCode = 0;
    m.address = 0;
    m.quantity = 0;
    return m;
}
} // namespace

CMMI_DiscreteItem::CMMI_DiscreteItem(const CFontRecord& defaultFont)
    : request(unsetRequest()), logFont(defaultFont)
{
    itemType = DiscreteKind;
}

void CMMI_DiscreteItem::ArchiveHead(CArchive& ar)
{
    ArchiveCommon(ar);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
    io(ar, writeEnabled);
}

void CMMI_DiscreteItem::Archive(CArchive& ar, int version)
{
    ArchiveHead(ar);
    if (version >= 5) {
        io(ar, zeroText);
        io(ar, oneText);
        io(ar, useBitmap);
    }
    io(ar, request, version);
}

void CMMI_DiscreteItem::reloadResources()
{
    zeroBitmap = QImage();
    oneBitmap = QImage();
    if (useBitmap) {
        zeroBitmap = ItemPaint::loadBitmap(zeroText);
        oneBitmap = ItemPaint::loadBitmap(oneText);
    }
}

void CMMI_DiscreteItem::insertJson(QJsonObject& o, int version) const
{
    o.insert(QStringLiteral("useDefaultFont"), useDefaultFont);
    o.insert(QStringLiteral("transparent"), transparent);
    o.insert(QStringLiteral("textColor"), qint64(textColor));
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("logFont"), ItemArchive::json(logFont));
    o.insert(QStringLiteral("writeEnabled"), writeEnabled);
    o.insert(QStringLiteral("zeroText"), zeroText);
    o.insert(QStringLiteral("oneText"), oneText);
    o.insert(QStringLiteral("useBitmap"), useBitmap);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
}

QJsonObject CMMI_DiscreteItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertJson(o, version);
    return o;
}

int CMMI_DiscreteItem::CurrentState() const
{
    return request.data[0] != 0 ? 1 : 0;
}

QString CMMI_DiscreteItem::shownText() const
{
    if (request.completionCode != Completion::Success)
        return QStringLiteral("?");
    return CurrentState() ? oneText : zeroText;
}

void CMMI_DiscreteItem::Draw(QPainter& painter, quint32 background)
{
    needsRedraw = selected;
    const ItemPaint::Box b = ItemPaint::box(bounds);
    if (!useBitmap) {
        ItemPaint::textItem(painter, b, selected != 0, transparent != 0, background, backColor,
                            ItemPaint::itemFont(useDefaultFont != 0, logFont), textColor, shownText());
        return;
    }
    // The "?" of a failed poll, the hatch of a missing bitmap and a bitmap with transparent parts
    // leave pixels untouched: the box starts from the form background.
    ItemPaint::clear(painter, b, background);
    if (selected) {
        ItemPaint::outline(painter, b);
    } else if (request.completionCode != Completion::Success) {
        ItemPaint::plainText(painter, b.left, b.top, QStringLiteral("?"));
    } else {
        ItemPaint::bitmap(painter, b, CurrentState() ? oneBitmap : zeroBitmap);
    }
}

void CMMI_DiscreteItem::Print(QPainter& painter, int scale)
{
    if (!useBitmap)
        ItemPaint::printText(painter, ItemPaint::box(bounds), scale, shownText(), useDefaultFont != 0,
                             logFont);
}

void CMMI_DiscreteItem::FitToContent(const QPaintDevice* device)
{
    if (useBitmap)
        return;
    const QFont font = ItemPaint::itemFont(useDefaultFont != 0, logFont);
    ItemPaint::fit(
        bounds,
        ItemPaint::textSize(zeroText, font, device).expandedTo(ItemPaint::textSize(oneText, font, device)));
}

bool CMMI_DiscreteItem::FillWriteRequest(CModbusMsg& write, int state) const
{
    write.slave = request.slave;
    write.connectionName = request.connectionName;
    write.address = request.address;
    write.functionCode = FunctionCode::WriteSingleCoil;
    write.quantity = 1;
    write.data[0] = quint16(state);
    return true;
}

std::unique_ptr<CModbusMsg> CMMI_DiscreteItem::CreateWriteRequest(CPrompter& prompter)
{
    if (!writeEnabled)
        return nullptr;
    CFormValueDlg dlg(CurrentState(), 0.0, 1.0);
    if (!prompter.runDialog(dlg))
        return nullptr;
    auto write = std::make_unique<CModbusMsg>();
    if (!FillWriteRequest(*write, int(dlg.value())))
        return nullptr;
    return write;
}
