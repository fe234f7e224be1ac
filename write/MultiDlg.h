#pragma once

#include "link/DialogModel.h"
#include "link/ModbusTypes.h"

#include <QString>

class CModbusMsg;

// The point-range dialog of the multiple writes without its window: slave, start address and number of
// points, its caption the calling command's title.
class CMultiDlg : public CDialogModel
{
public:
    enum class Field
    {
        None,
        Slave,
        Address,
        Count,
    };
    static constexpr int MaxPoints = 128;
    // What one preset request can carry (byte count 246): 123 registers, 61 of the 32-bit registers
    // of a Daniel/Enron/Omni block.
    static constexpr int MaxRegisters = 123;
    static constexpr int MaxLongRegisters = 61;

    static QString coilsTitle() { return QStringLiteral("15: FORCE MULTIPLE COILS"); }
    static QString registersTitle() { return QStringLiteral("16: PRESET MULTIPLE REGISTERS"); }

    // Defaults: the definition's slave and address, its quantity limited to 128.
    void open(const QString& title, const CModbusMsg& definition);
    // "Preset Regs" on a link of `protocol` (Protocol::None without one): the count is held to what
    // one request to the typed address can carry.
    void openRegisters(const CModbusMsg& definition, int protocol);
    // The largest count taken for a start address.
    int maxCount(int startAddress) const;
    // "OK": false with the message and the field to focus; afterwards the numbers hold the values.
    bool validate(QString& message, Field& field);

    QString caption;
    QString slaveText;
    QString addressText;
    QString countText;

    int slave = 1;
    int address = 1;
    int count = 1;

private:
    bool m_registers = false;
    int m_protocol = Protocol::None;
};
