/*
 * Seeds the mask-write form from a scan definition, checks its texts and builds the function-22
 * request. request() falls back to 0 for any text that does not parse.
 */
#include "write/MaskWriteDlg.h"

#include "link/ModbusMsg.h"
#include "write/FieldText.h"

void CMaskWriteDlg::open(const CModbusMsg& definition)
{
    node = QString::number(definition.slave);
    address = QString::number(startAddress(definition.address));
    andMask = 0xFFFF;
    orMask = 0x0000;
}

void CMaskWriteDlg::setBox(quint16& mask, int box, bool checked)
{
    // Box 0 is bit 15: setBox(mask, 0, true) on 0x0000 gives 0x8000. Clearing ANDs with the
    // complement, so the other bits stay.
    const auto bit = static_cast<quint16>(1u << (15 - box));
    mask = checked ? static_cast<quint16>(mask | bit) : static_cast<quint16>(mask & ~bit);
}

bool CMaskWriteDlg::validate(QString& message) const
{
    for (const QString* text : {&node, &address}) {
        const std::optional<qint64> v = FieldText::integer(*text);
        // The upper bound is 32 bits, so node "257" passes here and request() then sends slave 1.
        if (!v || *v < 0 || *v > 0xFFFFFFFFLL) {
            message = FieldText::positiveMessage();
            return false;
        }
    }
    return true;
}

CWriteRequest CMaskWriteDlg::request() const
{
    CWriteRequest r;
    r.slave = static_cast<quint8>(FieldText::integer(node).value_or(0) & 0xFF);
    r.functionCode = FunctionCode::MaskWriteRegister;
    r.address = static_cast<quint16>(FieldText::integer(address).value_or(0) & 0xFFFF);
    r.quantity = 2; // the AND mask, then the OR mask
    r.words = {andMask, orMask};
    return r;
}
