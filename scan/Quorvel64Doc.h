#pragma once

#include "items/FormItemList.h"
#include "link/ModbusMsg.h"
#include "link/RequestIssuer.h"
#include "link/RequestOwner.h"
#include "scan/CaptureSettings.h"
#include "scan/DisplayOptions.h"
#include "scan/DocumentWorkers.h"
#include "scan/PointMap.h"
#include "scan/TrafficRing.h"
#include "scan/WindowPlacement.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CConnect;
class CDocumentHost;
class CDocumentView;

// A scan document: one poll definition with its last answer, counters, display options, capture
// settings and traffic ring; for a document made in form mode also the items of a custom form. Every
// request record carries the owner id of one document, and completed records come back to it through
// requestCompleted(), which hands each to the issuer the record carries. Its state changes only through
// its own operations, which tell the views (data view, form view, scan cycle, tests) with update hints.
// Its workers (scan cycle, writer, poller, automation engine) live in workers().
class CQuorvel64Doc : public QObject, public CRequestOwner, public CRequestIssuer
{
    Q_OBJECT

public:
    enum class Kind
    {
        ScanWindow,
        CustomForm,
    };

    // How a scan poll went.
    enum class PollOutcome
    {
        Pending,   // handed to the connection; its completion follows
        Completed, // completed within the call (the library refused it at once)
        NotTaken,  // no open connection, or refused as a duplicate
    };

    // Takes the next owner id and the display defaults from the host; registers as a request owner
    // with the host's connection list.
    explicit CQuorvel64Doc(CDocumentHost& host, Kind kind = Kind::ScanWindow, QObject* parent = nullptr);
    ~CQuorvel64Doc() override;

    CDocumentHost& host() const { return m_host; }
    bool isCustomForm() const { return m_kind == Kind::CustomForm; }

    // --- views
    void addView(CDocumentView* view);
    void removeView(CDocumentView* view);
    const std::vector<CDocumentView*>& views() const { return m_views; }
    void notifyViews(int hint);

    // --- title and connection
    // After the framework's own initialisation of a new document: takes the title as base title and the
    // connection opened last, then rebuilds the title.
    void onNewDocument(const QString& title);
    // The title shown in the frame: base title plus " (name)" or " (Not Connected)". A custom form's
    // title is not rebuilt by connection changes.
    QString title() const { return m_title; }
    const QString& baseTitle() const { return m_baseTitle; }
    void setBaseTitle(const QString& base);
    const QString& connectionName() const { return m_connectionName; }
    // The connection the document belongs to: its connection, or the one it lost. Kept in its file.
    const QString& boundConnectionName() const { return m_boundName; }
    void setConnectionName(const QString& name);
    // A stored connection name (file): the title is rebuilt by whoever names the document.
    void restoreConnectionName(const QString& name)
    {
        m_connectionName = name;
        m_boundName = name;
    }
    // A connection of that name has become usable: the document takes it when it has no connection and
    // either never had one or lost one of that name. A document never moves to another device by itself.
    void adoptConnection(const QString& name);
    // When the document used that connection: not connected, no connection until one of that name is
    // usable again.
    void loseConnection(const QString& name);
    // The definition's code becomes "not connected" and the views hear of it as of new data.
    void markNotConnected();
    // While the document has lost its connection and the link is being made again: what its status
    // line says instead of "not connected" ("link lost at 10:15:02 — reconnecting in 4 s").
    QString linkNote() const;
    // The lost link changed state (UpdateHint::LinkState or LinkCountdown): the views hear of it.
    void linkStateChanged(int hint) { notifyViews(hint); }
    // The connection list holds a connection named connectionName with a valid library handle.
    bool isConnectionOpen() const;
    // The connection named connectionName, open or not; none when there is no such connection.
    CConnect* connection() const;
    // Protocol number of the document's connection, Protocol::None when there is none.
    int connectionProtocol() const;
    // The connection uses one of the 32-bit register variants.
    bool usesLongRegisterProtocol() const;

    // --- the poll definition and its last answer
    const CModbusMsg& definition() const { return m_definition; }
    // The definition bar's edits: each returns false when the value is already the current one;
    // otherwise it is taken, the old answer is dropped (no data, "Data Uninitialized"), the document
    // is marked modified and the views are told.
    bool setSlave(quint8 slave);
    bool setStartAddress(quint16 storedAddress); // 65536 is held as 0
    bool setLength(quint16 quantity);
    bool setPointType(quint8 pointType);
    // The Display Definition dialog's OK: connection, slave, point type, address, length and scan rate
    // at once; the old answer is dropped.
    void setDefinition(const QString& connection, quint8 slave, quint8 pointType, quint16 storedAddress,
                       quint16 quantity, qint32 scanRateMs);
    // A stored definition (file, restore): request, data words and connection name; no hints.
    void restoreDefinition(const CModbusMsg& stored);

    qint32 scanRate() const { return m_scanRate; }
    // Restarts the scan timers with the new period.
    void setScanRate(qint32 ms);
    // A stored scan rate (file, restore): no hint; whoever restores tells the views.
    void restoreScanRate(qint32 ms) { m_scanRate = ms; }

    // --- requests
    // The submit operation for form item polls, automation requests, writes and script commands. When
    // the connection is not open, the record gets the not-connected code and stays with the caller.
    // Otherwise the owner id and the issuer are set and the record is handed to the connection list; a
    // pending non-transparent record counts as a poll. The completed record goes back to `issuer` (none:
    // nobody waits for it, it is let go). Returns whether it was taken (pending or completed at once); a
    // record that was not taken is left in `record`.
    bool submit(std::unique_ptr<CModbusMsg>& record, CRequestIssuer* issuer);
    // Submits a copy of `source` with this document's owner id, the given kind and issuer; a copy that
    // is not taken is discarded. Used by the form item and trend ticks.
    bool submitCopy(const CModbusMsg& source, RequestKind kind, CRequestIssuer* issuer);
    // A scan poll of the definition as it stands, issued by the document itself. Without an open
    // connection the definition's code becomes "not connected" and nothing is sent.
    PollOutcome issueScanPoll();

    // --- the document's workers, whichever front end drives them
    CDocumentWorkers& workers() { return m_workers; }

    // CRequestOwner: every completed record of the document. The views hear of it by the hint of its
    // kind once its issuer has had it.
    qint32 ownerId() const override { return m_ownerId; }
    void requestCompleted(std::unique_ptr<CModbusMsg> record) override;
    void trafficReceived(const quint16* entries, int count) override;

    qint32 pollCount() const { return m_pollCount; }
    qint32 responseCount() const { return m_responseCount; }
    const CTrafficRing& traffic() const { return m_traffic; }
    // "Reset Ctrs": counters to 0, traffic ring emptied.
    void resetCounters();

    // --- display options
    const CDisplayOptions& display() const { return m_display; }
    // Every command also makes its choice the default of the next new document.
    void setShowTraffic(bool on);
    void setDisplayFormat(int code);
    void toggleHexAddresses();
    // Address labels and the start address as the protocol counts them, from 0.
    void toggleProtocolAddresses();
    void setForegroundColour(quint32 colour);
    void setBackgroundColour(quint32 colour);
    void setStatusColour(quint32 colour);
    void setDisplayFont(const CFontRecord& font);
    // Options read from a file or given on a command line: the defaults stay as they are.
    void restoreDisplay(const CDisplayOptions& options);
    // Whether a display format command is enabled and checked: the 32-bit and 64-bit formats and Binary
    // are off on the 32-bit register variants, and every format is off in form mode.
    bool isFormatEnabled(int code) const;
    bool isFormatChecked(int code) const;

    // --- names, scales and units of the points
    const CPointMap& pointMap() const { return m_pointMap; }
    // A new map (Import Register Map): the document is modified and the views relayout.
    void setPointMap(const CPointMap& map);
    // A stored map (file): no hint; whoever restores tells the views.
    void restorePointMap(const CPointMap& map) { m_pointMap = map; }
    // Points with a scale show the register value as read instead of the scaled one, until switched
    // back. Not kept in the file.
    bool showsRawValues() const { return m_rawValues; }
    void setShowRawValues(bool raw);

    // --- text capture
    const CCaptureSettings& capture() const { return m_capture; }
    // Path, mode and interval (the Data Capture Frequency dialog, a file, a command line).
    void setCaptureSettings(const CCaptureSettings& settings);
    void setCaptureOn(bool on);

    // --- custom form
    CFormItemList& formItems() { return m_formItems; }
    const CFormItemList& formItems() const { return m_formItems; }
    void replaceFormItems(CFormItemList items);
    bool formLocked() const { return m_formLocked != 0; }
    const QString& formPassword() const { return m_formPassword; }
    void setFormLock(bool locked, const QString& password);

    // --- kept in the file only
    // Placement as read from the document file; saved back when there is no frame.
    const CWindowPlacement& storedPlacement() const { return m_storedPlacement; }
    void setStoredPlacement(const CWindowPlacement& placement) { m_storedPlacement = placement; }
    const QString& extraText1() const { return m_extraText1; }
    const QString& extraText2() const { return m_extraText2; }
    void setExtraTexts(const QString& first, const QString& second);

    bool isModified() const { return m_modified; }
    void setModified(bool modified = true) { m_modified = modified; }

Q_SIGNALS:
    void titleChanged(const QString& title);
    // Traffic of one request was appended; positions held before moved down by `shift`.
    void trafficAppended(int shift);

private:
    // CRequestIssuer: the document's own scan polls. An answer to the definition as it stands becomes
    // its answer; an answer to an older definition makes it "invalid response".
    void requestReturned(std::unique_ptr<CModbusMsg> record) override;

    void rebuildTitle();
    void dropAnswer();
    void definitionEdited(int hint);

    CDocumentHost& m_host;
    const Kind m_kind;
    const qint32 m_ownerId;
    QString m_title;
    QString m_baseTitle;
    QString m_connectionName;
    QString m_boundName;
    bool m_modified = false;
    std::vector<CDocumentView*> m_views;

    CModbusMsg m_definition;
    qint32 m_scanRate = 1000; // ms
    qint32 m_pollCount = 0;
    qint32 m_responseCount = 0;
    CTrafficRing m_traffic;
    CDisplayOptions m_display;
    CCaptureSettings m_capture;
    CPointMap m_pointMap;
    bool m_rawValues = false;

    CFormItemList m_formItems; // a custom form's items, in drawing order
    qint32 m_formLocked = 0;
    QString m_formPassword;

    CWindowPlacement m_storedPlacement;
    QString m_extraText1;
    QString m_extraText2;

    // Emptied first thing when the document goes, while the rest is whole.
    CDocumentWorkers m_workers{*this};
};
