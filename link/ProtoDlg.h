#pragma once

#include <QString>

// The Modbus Protocol Selections dialog without its window.
class CProtoDlg
{
public:
    // The four protocol radios act as one group.
    bool isChecked(int radioProtocol) const { return protocol == radioProtocol; }
    enum class Field
    {
        None,
        Timeout,
        PollDelay
    };
    // Range checks of OK: the time-out is 10 to 300000 ms, the poll delay any number of ms from 0
    // (-1 stands for a text that is no number). False with the message and the field at fault.
    bool validate(QString& message, Field* field = nullptr) const;

    int protocol = 1;
    int timeoutMs = 2000;
    int pollDelayMs = 250;
    int forceMultipleWrites = 0;
};
