#pragma once

#include "link/ConnectionSettings.h"
#include "link/DialogModel.h"
#include "link/LinkKinds.h"
#include "link/PortMap.h"
#include "link/SerialPorts.h"

#include <QStringList>

#include <functional>

class CModbusLibrary;

// The Connection Details dialog without its window: the connection choices, the fields, pre-filling
// from the last settings, which controls are visible, and the checks of OK.
class CConnectDlg : public CDialogModel
{
public:
    // The choices as a library without line devices offers them, until buildChoices().
    CConnectDlg();

    struct Visibility
    {
        QString addressLabel; // "IP Address:" or "Phone Number:"
        bool address = false;
        bool servicePort = false;
        bool ipVersion = false;
        bool serial = false;
        bool rtsDelays = false;
        bool tlsFiles = false;
        bool devices = false;   // the serial devices present, and the selected COM number's device
        bool reconnect = false; // "Reconnect automatically": every kind but a modem
    };

    static const QStringList& baudRateTexts();
    static const QStringList& rtsControlTexts(); // "Disable", "Enable", "Handshake", "Toggle", "Manual"
    static const QStringList& dtrControlTexts();

    // The entries of every link kind, in the order of the link kinds' table: "Remote modbusTCP Server",
    // "Remote TELNET Server", the line devices, "Direct Connection to COM1..32", then the later network
    // links (raw TCP serial server, modbus/TCP security server, modbus/UDP server), which come last so
    // that every older choice keeps its index.
    void buildChoices(CModbusLibrary& library);
    // The index of the entry of that kind with that COM or line number (any: 0); -1 when none.
    int indexOf(LinkKind kind, int number = 0) const;
    // Changes the selection; a service port at the default of the kind chosen before follows to the
    // default of the kind chosen now (502 to 802 for TLS, and back).
    void select(int index);
    const QStringList& choices() const { return m_choices; }
    int lineDeviceCount() const;

    void prefill(const CConnectionSettings& last, bool forceMultipleWrites);

    // The link kind of the choice.
    LinkKind linkKind() const;
    // "Reconnect automatically" as shown: the connection's own choice, else the default of its kind.
    bool reconnects() const;
    // The box is ticked or cleared: the default of the kind stays a default, so that it follows the kind
    // chosen afterwards.
    void setReconnects(bool on);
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
        RtsOffDelay,
        Address,
        TlsCaFile,
        TlsCertFile,
        TlsKeyFile,
        Alias
    };
    // Range checks of OK; false with the message to show and the field at fault.
    bool validate(QString& message, Field* field = nullptr) const;
    // The dialog's serial fields as a serial settings block.
    MbSerialSettings serialSettings() const;
    // The name the connection gets: the alias, else the address of a network link, else "COMMn" of a
    // serial port. Empty for a modem call, which is named when it connects.
    QString connectionName() const;

    // The serial devices present, read again (when the dialog opens, and by Refresh).
    void refreshDevices() { devices = serialPorts.list(); }
    // Picks a device (a listed one by any of its names, or a typed path) for the serial link: it gets
    // its COM number in the port map (the one it has, else the lowest free) and that COM entry is
    // selected. False with the message when it cannot be.
    bool chooseDevice(const QString& path, QString& message);
    // "COM3 = /dev/serial/by-id/usb-FTDI…" of the selected COM entry; empty for other choices.
    QString comPortText() const;
    // The device the selected COM entry opens, and its index in `devices` (-1 when not listed).
    QString comPortDevice() const;
    int deviceIndex() const;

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
    // The connection's own poll delay in ms; -1: the default of the link's kind.
    int pollDelayMs = -1;
    // Reconnect after a lost link, as CConnectionSettings::reconnectMs: -1 the default of the kind.
    int reconnectMs = -1;
    // TLS only: PEM files (empty: the system's CA store; no client certificate; the key in the
    // certificate file).
    QString tlsCaFile;
    QString tlsCertFile;
    QString tlsKeyFile;
    // Names of the open connections: OK refuses a connection of the same name, since every request
    // finds its connection by name.
    QStringList namesInUse;
    // Serial devices: where they are read from, what was read, and the port map as this dialog
    // changes it (the caller keeps it when OK connects).
    CSerialPorts serialPorts;
    QList<CSerialDevice> devices;
    CPortMap portMap;
    // What "Protocol Selections" does with the fields (the connection commands build the protocol
    // dialog's model, show it through the prompter and take what it confirmed); none disables it.
    std::function<void(CConnectDlg&)> protocolSelections;

private:
    void buildChoices(const QStringList& lineDevices);
    struct Entry
    {
        LinkKind kind;
        int number; // the COM number of a serial line, the line number (from 1) of a modem, else 0
    };
    Entry entry() const;

    QStringList m_choices;
    QList<Entry> m_entries; // beside m_choices
};
