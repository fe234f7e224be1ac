#pragma once

#include "scan/DocumentView.h"
#include "scan/ScanRateMeter.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class CQuorvel64Doc;
class CTextCapture;

// The heartbeat of a scan document: the scan timer with the document's scan rate, the rule that keeps
// at most one scan poll in flight, and the text capture written at every completed scan. Every front
// end that polls a document (a scan window, a terminal, a test) drives one and watches it.
//
// A scan rate of 0 polls again as soon as the previous poll is over, always through the event loop, so
// that signals, connection events and the window keep their turn.
class CScanCycle : public QObject, public CDocumentView
{
    Q_OBJECT

public:
    explicit CScanCycle(CQuorvel64Doc& doc, QObject* parent = nullptr);
    ~CScanCycle() override;

    CQuorvel64Doc& document() const { return m_doc; }

    // Whether the window that shows the document is visible: a hidden window polls nothing. Without a
    // probe the document counts as visible.
    void setVisibilityProbe(std::function<bool()> probe) { m_visible = std::move(probe); }

    // Starts the scan timer; the first tick comes after one period (-1), at once (0) or after
    // `firstDelayMs`.
    void start(int firstDelayMs = -1);
    // Stops the timer (a poll in flight still completes).
    void stop();
    bool isRunning() const { return m_running; }

    // One tick of the scan timer: a scan poll of the definition, unless one is in flight or the window
    // is hidden. Returns whether a poll went out.
    bool tick();
    bool isOutstanding() const { return m_outstanding; }

    // Text capture of the document's scans; it writes while the document's capture is on.
    CTextCapture& capture() const { return *m_capture; }
    // Starts capture with the document's capture settings, replacing the file; false when the file
    // cannot be created (capture stays off).
    bool startCapture();
    // Opens the capture file again without clearing it (a document read with capture on).
    bool reopenCapture();
    void stopCapture();

    void onUpdate(int hint) override;

    // Whether the scan rate is met, measured over the last seconds (see CScanRateMeter).
    CScanRateMeter::Verdict rateVerdict() const;
    // The status line's text when the scan rate is not met: the rate achieved and why; else empty.
    QString rateShortfallText() const { return CScanRateMeter::text(rateVerdict()); }
    CScanRateMeter& rateMeter() { return m_meter; }

Q_SIGNALS:
    // A scan poll's outcome reached the document's definition (or its connection was lost); capture has
    // had it.
    void scanCompleted();
    // A capture line could not be written (a full disk): capture is off. `message` names the file and
    // the reason.
    void captureFailed(const QString& message);

private:
    // Rate 0 without an open connection: how long the cycle waits before it looks again.
    static constexpr int kUnconnectedPauseMs = 250;
    void restartTimer();
    void scheduleImmediate();

    CQuorvel64Doc& m_doc;
    QTimer m_timer;     // the scan period
    QTimer m_immediate; // rate 0: the next poll, one event loop turn later
    std::function<bool()> m_visible;
    std::unique_ptr<CTextCapture> m_capture;
    CScanRateMeter m_meter;
    bool m_running = false;
    bool m_outstanding = false;
    bool m_inTick = false;
};
