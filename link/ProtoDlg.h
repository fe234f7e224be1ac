#pragma once

#include "link/DialogModel.h"

#include <QString>

// The Modbus Protocol Selections dialog without its window.
class CProtoDlg : public CDialogModel
{
public:
    // The four protocol radios act as one group.
    bool isChecked(int radioProtocol) const { return protocol == radioProtocol; }
    enum class Field
    {
        None,
        Timeout,
        PollDelay,
        Rs485Before,
        Rs485After
    };
    // Range checks of OK: the time-out is 10 to 300000 ms, the poll delay any number of ms from 0
    // (-1 stands for a text that is no number). False with the message and the field at fault.
    bool validate(QString& message, Field* field = nullptr) const;

    int protocol = 1;
    int timeoutMs = 2000;
    int pollDelayMs = 250;
    int forceMultipleWrites = 0;

    // RS-485 line settings of a serial link: the driver raises RTS while it sends, with the two delays.
    // Editable only where the driver has an RS-485 mode; otherwise `rs485Note` says why not.
    enum class Rs485
    {
        NotSerial,   // a network link or a modem
        Supported,   // the driver takes TIOCSRS485
        Unsupported, // it does not
        Unknown      // the device could not be asked (absent, in use, no permission)
    };
    Rs485 rs485 = Rs485::NotSerial;
    QString rs485Device;
    int rs485Enabled = 0;
    int rs485BeforeMs = 0; // after raising RTS, before the first character (0-255)
    int rs485AfterMs = 0;  // after the last character, before releasing RTS (0-255)
    bool rs485Editable() const { return rs485 == Rs485::Supported; }
    QString rs485Note() const;
};
