/*
 * Holds the point-range form for multiple writes and parses its three texts into slave, address
 * and count. The count limit depends on the mode and, for registers, on whether the protocol
 * treats the start as a long-register block. maxCount() is therefore consulted both when opening
 * and when validating.
 */
#include "write/MultiDlg.h"

#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "write/FieldText.h"

#include <algorithm>
#include <limits>

void CMultiDlg::open(const QString& title, const CModbusMsg& definition)
{
    caption = title;
    slaveText = QString::number(definition.slave);
    addressText = QString::number(startAddress(definition.address));
    countText = QString::number(std::min<int>(definition.quantity, MaxPoints));
}

void CMultiDlg::openRegisters(const CModbusMsg& definition, int protocol)
{
    // open() must run first: it sets the caption and texts, and its MaxPoints cap is then
    // replaced, which needs m_registers set before maxCount() is called.
    open(registersTitle(), definition);
    m_registers = true;
    m_protocol = protocol;
    const int most = maxCount(int(startAddress(definition.address)));
    countText = QString::number(std::min<int>(definition.quantity, most));
}

int CMultiDlg::maxCount(int start) const
{
    if (!m_registers)
        return MaxPoints;
    // A start of 65536 is held as 0, as the library takes it.
    const bool longRegisters = start >= 1 && start <= 65536 &&
                               Protocol::isLongRegisterBlock(m_protocol, FunctionCode::WriteMultipleRegisters,
                                                             quint16(start & 0xFFFF));
    return longRegisters ? MaxLongRegisters : MaxRegisters;
}

bool CMultiDlg::validate(QString& message, Field& field)
{
    const auto check = [&](const QString& text, qint64 low, qint64 high, Field which, int& out) {
        const std::optional<qint64> v = FieldText::integer(text);
        // A text outside 32 bits gets the plain integer message, not the range one; slave "300"
        // instead gets "Enter an integer between 0 and 255."
        if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max()) {
            message = FieldText::integerMessage();
            field = which;
            return false;
        }
        if (*v < low || *v > high) {
            message = FieldText::rangeMessage(low, high);
            field = which;
            return false;
        }
        out = static_cast<int>(*v);
        return true;
    };
    int s = 0, a = 0, c = 0;
    // The order matters: the count's upper bound comes from the address just parsed. Slave,
    // address and count are stored only when all three pass.
    if (!check(slaveText, 0, 255, Field::Slave, s) ||
        !check(addressText, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
               Field::Address, a) ||
        !check(countText, 1, maxCount(a), Field::Count, c))
        return false;
    slave = s;
    address = a;
    count = c;
    field = Field::None;
    return true;
}
