#pragma once

#include "link/ConnectionLog.h"
#include "link/ConnectionSettings.h"
#include "link/Connector.h"
#include "link/PortMap.h"
#include "link/SerialPorts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CConnStatus;
class CConnect;
class CConnectDlg;
class CConnectionList;
class CDisconnectDlg;
class CDocumentHost;
class CPrompter;
class CProtoDlg;
class QSettings;

// The main frame's connection commands without their windows: Connect and QuickConnect, modem dialling
// with its status dialog, the reports of connection events, closing by name and Disconnect. Connections
// are made through the connector; failures go to the prompter; documents adopt and lose connections
// through the document host, which watches the connector.
class CConnectionCommands : public QObject
{
    Q_OBJECT

public:
    using Failure = CConnector::Failure;
    using Resolver = CConnector::Resolver;
    // Shows the Connection Status dialog modally while a call is set up; returns when it closes.
    using StatusDialog = std::function<void(CConnStatus& status)>;

    CConnectionCommands(CConnectionList& list, CDocumentHost& host, CPrompter& prompter,
                        QObject* parent = nullptr);
    ~CConnectionCommands() override;

    CConnector& connector() { return m_connector; }
    // The id under which connection events reach the connector (the link and dial records carry it).
    quint64 windowId() const { return m_connector.windowId(); }

    CConnectionSettings& lastSettings() { return m_last; }
    const QString& connectionCaption() const { return m_caption; }
    void setConnectionCaption(const QString& caption);

    // The serial devices of the profile store (port map and modem list), as the library has them.
    const CPortMap& ports() const { return m_ports; }
    void loadPorts(QSettings& profile);
    // A changed map goes into the profile store and to the library.
    void commitPorts(const CPortMap& ports);
    // Where the present serial devices are read from (tests: folders of the same shape).
    void setSerialPorts(const CSerialPorts& lister) { m_serialPorts = lister; }
    const CSerialPorts& serialPorts() const { return m_serialPorts; }

    void setResolver(Resolver resolver) { m_connector.setResolver(std::move(resolver)); }
    void setStatusDialog(StatusDialog dialog) { m_statusDialog = std::move(dialog); }

    // Connect: fill the dialog, let the user edit it, then connect with it. After a Connect that failed,
    // the dialog is filled as the user typed it then.
    void prepareConnectDialog(CConnectDlg& dlg);
    // The protocol dialog shows the poll delay the connection being made will wait.
    CProtoDlg protocolDialogFor(const CConnectDlg& dlg) const;
    // OK of the protocol dialog: the values go back into Connection Details, the poll delay as the
    // connection's own.
    void applyProtocolDialog(const CProtoDlg& proto, CConnectDlg& dlg);
    // The poll delay a connection of the dialog's kind waits without one of its own.
    int defaultPollDelay(const CConnectDlg& dlg) const;
    // OK of Connection Details. True when a connection was made or a call was started.
    bool connectWith(const CConnectDlg& dlg);

    bool canQuickConnect() const;
    bool quickConnect();
    // A connection of a configuration file: its settings become the last-settings record (keeping that
    // record's port number, which the file does not hold) and QuickConnect runs on them, whether or
    // not connections are open.
    bool restoreConnection(const CConnectionSettings& stored);

    // Dials line `lineNumber` (from 1); -1 when the library refuses (the failure has been shown).
    qint64 dial(int lineNumber, int timeoutMs, int protocol);
    // The Connection Status dialog while one is open.
    CConnStatus* callStatus() const { return m_status.get(); }
    // "&Hangup" of the status dialog.
    void hangUp();

    // A connection event (message 0x401).
    void handleEvent(qint64 event, qint64 handle) { m_connector.handleEvent(event, handle); }

    // Closes the first connection of that name and detaches its documents; false when there is none.
    bool closeByName(const QString& name);

    // What happened to the connections, for the user to open (lost links go here, not to message boxes
    // when they are made again).
    CConnectionLog& log() { return m_log; }
    // The status bar's word on lost links that are being made again: "PLC: link lost at 10:15:02 —
    // reconnecting in 4 s"; empty when none is.
    QString reconnectNote() const;

    // The open connections and the lost links being made again.
    void prepareDisconnect(CDisconnectDlg& dlg) const;
    // After the Select Connection dialog: `selected` is the chosen name, or null on "Cancel".
    void finishDisconnect(const QString* selected);

Q_SIGNALS:
    void captionChanged(const QString& caption);

private:
    // Opens through the connector and shows why it failed; `failedText` names the kind of link.
    CConnect* open(const CConnectionSettings& settings, const QString& failedText);
    // Every kind reached by host name and port.
    bool connectNetwork(const CConnectDlg& dlg);
    bool connectSerial(const CConnectDlg& dlg);
    bool openSerial(CConnectionSettings settings);
    // QuickConnect's connection with the last-settings record.
    bool connectLast();
    QString callStateText();
    // After a connection closed: the caption of the newest connection still open, else none.
    void captionAfterClose();
    // The log hears of every connection event.
    void logEvents();
    void endStatusDialog();

    CConnectionList& m_list;
    CDocumentHost& m_host;
    CPrompter& m_prompter;
    CConnector m_connector;
    CConnectionLog m_log;
    CConnectionSettings m_last = CConnectionSettings::lastSettingsDefaults();
    CPortMap m_ports;
    CSerialPorts m_serialPorts;
    QString m_caption;
    StatusDialog m_statusDialog;
    std::unique_ptr<CConnStatus> m_status;
    qint64 m_call = -1;
    QString m_dialledNumber;              // the number of the last call, for a repeated modem QuickConnect
    std::unique_ptr<CConnectDlg> m_typed; // the dialog of a Connect that failed, as it was typed
};
