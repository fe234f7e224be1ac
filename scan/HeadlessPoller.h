#pragma once

#include "scan/DocumentView.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class CQuorvel64Doc;
class CTextCapture;
class QIODevice;

// A view of a scan document for a terminal: its timer is the scan tick, and at every completed scan
// poll it writes what the data view would show: the status text when the code is not 0, then one
// line per point, address label followed by value text.
class CHeadlessPoller : public QObject, public CDocumentView
{
    Q_OBJECT

public:
    // `count` 0 polls until stopped. With `rateMs` 0 the next poll starts as soon as the previous one
    // completes.
    CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, int rateMs, qint64 count, QObject* parent = nullptr);
    ~CHeadlessPoller() override;

    // Capture lines are written through this while the document's capture is on; not owned.
    void setCapture(CTextCapture* capture) { m_capture = capture; }

    // Polls after `firstDelayMs` (at once for 0), then at every tick.
    void start(int firstDelayMs = 0);
    void stop();

    void onUpdate(int hint) override;

    qint64 completedPolls() const { return m_completed; }
    qint32 lastCode() const { return m_lastCode; }
    bool isOutstanding() const { return m_outstanding; }

    // What the data view shows for the document's definition, as lines ending in "\n".
    static QByteArray screenText(const CQuorvel64Doc& doc);

Q_SIGNALS:
    // After the last of `count` polls: 0 when it succeeded, 1 when it failed.
    void finished(int exitCode);

private:
    void tick();

    CQuorvel64Doc& m_doc;
    QIODevice& m_out;
    QTimer m_timer;
    int m_rateMs;
    qint64 m_count;
    qint64 m_completed = 0;
    qint32 m_lastCode = 270;
    bool m_outstanding = false;
    bool m_running = false;
    bool m_inTick = false;
    bool m_retickPending = false;
    CTextCapture* m_capture = nullptr;
};
