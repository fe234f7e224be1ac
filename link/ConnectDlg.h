#pragma once

#include "link/ConnectionSettings.h"

#include <QStringList>

class CModbusLibrary;

// The Connection Details dialog without its window: the connection choices, the fields, pre-filling
// from the last settings, which controls are visible, and the checks of OK.
class CConnectDlg
{
public:
    enum class Choice
    {
        Tcp,
        Telnet,
        Modem,
        Serial
    };

    struct Visibility
    {
        QString addressLabel; // "IP Address:" or "Phone Number:"
        bool address = false;
        bool servicePort = false;
        bool ipVersion = false;
        bool serial = false;
        bool rtsDelays = false;
    };

    static const QStringList& baudRateTexts();
    static const QStringList& rtsControlTexts(); // "Disable", "Enable", "Handshake", "Toggle", "Manual"
    static const QStringList& dtrControlTexts();

    // "Remote modbusTCP Server", "Remote TELNET Server", the line devices, "Direct Connection to COM1..32".
    void buildChoices(CModbusLibrary& library);
    const QStringList& choices() const { return m_choices; }
    int lineDeviceCount() const { return m_lineDevices; }

    void prefill(const CConnectionSettings& last, bool forceMultipleWrites);

    Choice choice() const;
    // COM port (1-32) of a serial choice, line number (from 1) of a modem choice, else 0.
    int comPort() const;
    int lineNumber() const;
    Visibility visibility() const;

    // The fields OK checks.
    enum class Field
    {
        None,
        ServicePort,
        RtsOnDelay,
        RtsOffDelay
    };
    // Range checks of OK; false with the message to show and the field at fault.
    bool validate(QString& message, Field* field = nullptr) const;
    // The dialog's serial fields as a serial settings block.
    MbSerialSettings serialSettings() const;

    int selection = 0;
    QString address;
    int servicePort = 502;
    QString alias;
    int ipv6 = 0;
    int baudIndex = 8; // 19200
    int wordLength = 8;
    int parity = 0;
    int stopBits = 0;
    int waitForCts = 0;
    int waitForDsr = 0;
    int dtrControl = 0;
    int rtsControl = 0; // 0, 1, 2, 3 or 65535
    int rtsOnDelay = 0;
    int rtsOffDelay = 0;
    // Edited only by the protocol dialog.
    int protocol = 1;
    int timeoutMs = 2000;
    int forceMultipleWrites = 0;

private:
    QStringList m_choices;
    int m_lineDevices = 0;
};
