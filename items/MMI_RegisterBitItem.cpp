/*
 * Shows and writes one bit of a polled register. The state is read from the request's first data
 * word. A write sends that whole word back with only the chosen bit changed.
 */
#include "items/MMI_RegisterBitItem.h"

#include "items/ItemArchive.h"

using ItemArchive::io;

CMMI_RegisterBitItem::CMMI_RegisterBitItem(const CFontRecord& defaultFont) : CMMI_DiscreteItem(defaultFont)
{
    itemType = RegisterBitKind;
}

void CMMI_RegisterBitItem::Archive(CArchive& ar, int version)
{
    ArchiveHead(ar);
    io(ar, zeroText);
    io(ar, oneText);
    io(ar, useBitmap);
    io(ar, bitIndex);
    io(ar, request, version);
}

QJsonObject CMMI_RegisterBitItem::toJson(int version) const
{
    QJsonObject o = CMMI_DiscreteItem::toJson(version);
    o.insert(QStringLiteral("bitIndex"), bitIndex);
    return o;
}

int CMMI_RegisterBitItem::CurrentState() const
{
    // `&` binds tighter than `&&`, so the bit is tested only for an index below 16. Example:
    // bitIndex 3 and word 0x000A give (0x000A >> 3) & 1 = 1, so the state is 1.
    return bitIndex < 16 && (request.data[0] >> bitIndex) & 1 ? 1 : 0;
}

bool CMMI_RegisterBitItem::FillWriteRequest(CModbusMsg& write, int state) const
{
    CMMI_DiscreteItem::FillWriteRequest(write, state);
    // Set after the base fill, so the single-register write replaces whatever function the
    // discrete item put there.
    write.functionCode = FunctionCode::WriteSingleRegister;
    const quint16 mask = bitIndex < 16 ? quint16(1u << bitIndex) : quint16(0);
    // Example: word 0x000A with bitIndex 0 and state 1 gives 0x000B; bitIndex 1 with state 0 gives
    // 0x0008. An index of 16 or more has mask 0, so the word goes back unchanged.
    write.data[0] = state ? quint16(request.data[0] | mask) : quint16(request.data[0] & ~mask);
    return true;
}
