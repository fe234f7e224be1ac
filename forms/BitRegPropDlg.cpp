#include "forms/BitRegPropDlg.h"

#include "items/MMI_RegisterBitItem.h"
#include "link/ModbusTypes.h"

CBitRegPropDlg::CBitRegPropDlg(const CPropertyContext& context, CMMI_RegisterBitItem& item)
    : CCoilPropDlg(context, item,
                   {HoldingId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister, InputId,
                    QStringLiteral("INPUT REGISTER"), true}),
      m_bitItem(item)
{
    addEdit(BitIndexId, QStringLiteral("Bit Index (0 = LSB):"), QString::number(item.bitIndex));
}

bool CBitRegPropDlg::applyMore()
{
    qint64 index = 0;
    if (!readWhole(BitIndexId, index))
        return false;
    // Any 16-bit index is kept; one of 16 or more never shows a set bit.
    m_bitItem.bitIndex = quint16(index & 0xFFFF);
    return true;
}
