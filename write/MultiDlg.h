#pragma once

#include <QString>

class CModbusMsg;

// The point-range dialog of the multiple writes without its window: slave, start address and number of
// points, its caption the calling command's title.
class CMultiDlg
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

    static QString coilsTitle() { return QStringLiteral("15: FORCE MULTIPLE COILS"); }
    static QString registersTitle() { return QStringLiteral("16: PRESET MULTIPLE REGISTERS"); }

    // Defaults: the definition's slave and address, its quantity limited to 128.
    void open(const QString& title, const CModbusMsg& definition);
    // "OK": false with the message and the field to focus; afterwards the numbers hold the values.
    bool validate(QString& message, Field& field);

    QString caption;
    QString slaveText;
    QString addressText;
    QString countText;

    int slave = 1;
    int address = 1;
    int count = 1;
};
