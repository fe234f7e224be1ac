#pragma once

#include "display/FontRecord.h"
#include "display/TrafficRing.h"
#include "forms/FormItemList.h"
#include "link/ModbusMsg.h"
#include "link/RequestOwner.h"
#include "scan/WindowPlacement.h"

#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <vector>

class CConnect;
class CDocumentHost;
class CDocumentView;

// A scan document: one poll definition with its last answer, counters, display options, capture state,
// traffic ring and automation requests; for a document made in form mode also the items of a custom
// form. Every request record carries the owner id of one document, and completed records come back to
// it through requestCompleted(). Views (data view, form view, headless poller, tests) are told of
// changes through update hints.
class CQuorvel64Doc : public QObject, public CRequestOwner
{
    Q_OBJECT

public:
    // Update hints sent to the views.
    enum Hint
    {
        HintNewData = 1,      // a poll completed or the connection was closed
        HintDefinition = 100, // the whole definition may have changed
        HintSlave = 101,
        HintAddress = 102,
        HintLength = 103,
        HintPointType = 104,
        HintScanRate = 105, // restart the scan timer with scanRate
        HintColour = 106,
        HintFont = 107,
        HintDisplayOption = 108, // show data/traffic, display format, hex addresses
        HintWriteDone = 109,
        HintUserCommandDone = 110,
        HintScriptCommandDone = 111,
        HintCountersReset = 112,
    };

    // Display format codes.
    enum Format
    {
        Binary = 0,
        Hex = 1,
        UnsignedDecimal = 2,
        FloatLsrf = 3,
        FloatMsrf = 4,
        DoubleLsrf = 5,
        DoubleMsrf = 6,
        Integer = 7,
        LongLsrf = 8,
        LongMsrf = 9,
        UnsignedLongLsrf = 10,
        UnsignedLongMsrf = 11,
    };

    static constexpr int CapturePoints = 2000;

    // Takes the next owner id and the display defaults from the host, and the kind of document from its
    // next document kind; registers as a request owner with the host's connection list.
    explicit CQuorvel64Doc(CDocumentHost& host, QObject* parent = nullptr);
    ~CQuorvel64Doc() override;

    CDocumentHost& host() const { return m_host; }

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
    void setBaseTitle(const QString& base);
    void rebuildTitle();
    void setConnectionName(const QString& name);
    // Takes the name when the document has no connection.
    void adoptConnection(const QString& name);
    // When the document used that connection: code 266, hint 1, no connection.
    void loseConnection(const QString& name);
    // The connection list holds a connection named connectionName with a valid library handle.
    bool isConnectionOpen() const;
    // The connection named connectionName, open or not; none when there is no such connection.
    CConnect* connection() const;
    // Protocol number of the document's connection, -1 when there is none (standard rules apply).
    int connectionProtocol() const;
    // The connection uses one of the 32-bit register variants (protocols 2 and 3).
    bool usesLongRegisterProtocol() const;

    // --- requests
    // The submit operation for form item polls, automation requests, writes and script commands: code
    // 266 and false when the connection is not open; otherwise the owner id is set and the record is
    // handed to the connection list; a taken non-transparent record counts as a poll. Returns whether it
    // was taken (pending or completed at once). A taken queue-kind record belongs to the queue.
    bool submit(CModbusMsg* record);
    // Submits a heap copy of `source` with this document's owner id and the given kind; a copy that is
    // not taken is discarded. Used by the form item and trend ticks.
    bool submitCopy(const CModbusMsg& source, quint16 kind);

    // One tick of a scan window's scan timer. `visible` is whether the window shows; `outstanding` is the
    // caller's flag of a scan poll in flight, updated here. Returns whether a poll was taken.
    bool scanTick(bool visible, bool& outstanding);

    // CRequestOwner
    qint32 ownerId() const override { return m_ownerId; }
    void requestCompleted(CModbusMsg& record) override;
    void trafficReceived(const quint16* entries, int count) override;

    // --- commands
    void setShowTraffic(bool on);
    void setDisplayFormat(int code);
    void toggleHexAddresses();
    void setForegroundColour(quint32 colour);
    void setBackgroundColour(quint32 colour);
    void setStatusColour(quint32 colour);
    void setDisplayFont(const CFontRecord& font);
    // "Reset Ctrs": counters to 0, traffic ring emptied, hint 112.
    void resetCounters();
    // Whether a display format command is enabled and checked: the 32-bit and 64-bit formats and Binary
    // are off on the 32-bit register variants, and every format is off in form mode.
    bool isFormatEnabled(int code) const;
    bool isFormatChecked(int code) const;

    bool isModified() const { return m_modified; }
    void setModified(bool modified = true) { m_modified = modified; }

    // The trend sample period in ms: time span × (1000 or 60000) ÷ points (integer division).
    static qint64 trendSampleInterval(qint64 timeSpan, bool spanInSeconds, qint64 maxPoints);
    // One refresh tick of a trend's sample countdown: reduced by the scan rate; at 0 or below it is
    // reloaded with the sample interval and the trend takes a sample (returns true).
    static bool trendCountdown(qint64& countdown, qint32 scanRate, qint64 timeSpan, bool spanInSeconds,
                               qint64 maxPoints);

    // --- fields
    QObject* scanDataView = nullptr;
    QObject* customFormView = nullptr;
    QString baseTitle;
    QString connectionName;
    QString capturePath;
    qint32 captureOn = 0;
    qint64 captureInterval = 0; // seconds
    qint32 captureMode = 0;     // 0 each scan, 1 selected scans, 2 running average
    qint64 lastCaptureTime = 0; // seconds since 1970
    std::array<float, CapturePoints> captureAverages{};
    qint32 captureSamples = 0;
    CModbusMsg pollDefinition;
    CFormItemList formItems;          // a custom form's items, in drawing order
    CWindowPlacement windowPlacement; // as read from the document file; saved back when there is no frame
    qint32 scanRate = 1000;           // ms
    qint32 pollCount = 0;
    qint32 responseCount = 0;
    qint32 showTraffic = 0;
    qint32 hexAddresses = 0;
    qint32 displayFormat = UnsignedDecimal;
    qint32 isCustomForm = 0;
    qint32 formLocked = 0;
    QString formPassword;
    CFontRecord displayFont;
    quint32 foregroundColour = 0x000000;
    quint32 backgroundColour = 0xC0C0C0;
    quint32 statusColour = 0x0000FF;
    CTrafficRing traffic;
    QString extraText1;
    QString extraText2;
    std::vector<std::unique_ptr<CModbusMsg>> automationPolls;
    std::deque<std::unique_ptr<CModbusMsg>> automationWrites;
    quint16 lastAutomationHandle = 0;
    qint32 automationBusy = 0;

Q_SIGNALS:
    void titleChanged(const QString& title);
    // Traffic of one request was appended; positions held before moved down by `shift`.
    void trafficAppended(int shift);
    // Completed records the document hands on. The record is disposed of when the signal returns:
    // receivers copy what they keep.
    void automationRequestCompleted(CModbusMsg& record);
    void formItemPollCompleted(CModbusMsg& record);
    void trendPollCompleted(CModbusMsg& record);

private:
    CDocumentHost& m_host;
    qint32 m_ownerId;
    QString m_title;
    bool m_modified = false;
    std::vector<CDocumentView*> m_views;
};
