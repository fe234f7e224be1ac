/*
 * Builds, stores and dumps the discrete item, and turns its polled point into a state, a shown
 * text and a write. The record is the head fields, then the state texts and bitmap flag from
 * version 5, then the request, which is also what the form polls. CreateWriteRequest asks for the
 * new state through a dialog, and FillWriteRequest turns the answer into a single-coil write to
 * the same point.
 */
#include "items/MMI_DiscreteItem.h"

#include "items/FormValueDlg.h"
#include "items/ItemArchive.h"
#include "link/Prompter.h"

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
    // Records before version 5 carry no state texts or bitmap flag, so loading one keeps the
    // values the item already has.
    if (version >= 5) {
        io(ar, zeroText);
        io(ar, oneText);
        io(ar, useBitmap);
    }
    io(ar, request, version);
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
    // Only the first data word counts: any nonzero word reads as state 1.
    return request.data[0] != 0 ? 1 : 0;
}

QString CMMI_DiscreteItem::shownText() const
{
    // Any completion other than success shows "?" instead of the state text.
    if (request.completionCode != Completion::Success)
        return QStringLiteral("?");
    return CurrentState() ? oneText : zeroText;
}

bool CMMI_DiscreteItem::FillWriteRequest(CModbusMsg& write, int state) const
{
    write.slave = request.slave;
    write.connectionName = request.connectionName;
    write.address = request.address;
    // The write takes the polled point's slave, connection and address, whatever function it is
    // polled with, and sends one data word holding the state.
    write.functionCode = FunctionCode::WriteSingleCoil;
    write.quantity = 1;
    write.data[0] = quint16(state);
    return true;
}

std::unique_ptr<CModbusMsg> CMMI_DiscreteItem::CreateWriteRequest(CPrompter& prompter)
{
    if (!writeEnabled)
        return nullptr;
    // The dialog starts at the current state with bounds 0.0 and 1.0. Its value is truncated by
    // int(), so 0.7 becomes 0.
    CFormValueDlg dlg(CurrentState(), 0.0, 1.0);
    if (!prompter.runDialog(dlg))
        return nullptr;
    auto write = std::make_unique<CModbusMsg>();
    if (!FillWriteRequest(*write, int(dlg.value())))
        return nullptr;
    return write;
}
