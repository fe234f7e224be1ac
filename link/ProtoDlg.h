#pragma once

#include <QString>

// The Modbus Protocol Selections dialog without its window.
class CProtoDlg
{
public:
    // The four protocol radios act as one group.
    bool isChecked(int radioProtocol) const { return protocol == radioProtocol; }
    // Range check of OK: the time-out is 10 to 300000 ms; the poll delay is taken as it is.
    bool validate(QString& message) const;

    int protocol = 1;
    int timeoutMs = 2000;
    int pollDelayMs = 250;
    int forceMultipleWrites = 0;
};
