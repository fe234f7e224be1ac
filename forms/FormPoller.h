#pragma once

#include "link/RequestIssuer.h"
#include "scan/DocumentView.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class CModbusMsg;
class CQuorvel64Doc;

// The heartbeat of a custom form: the refresh timer with the document's scan rate, the polls of the
// form's value items at every tick and of the trend charts' pens on their own schedule, and the answers
// that come back to the items. One of the document's workers, the issuer of its form item polls and
// trend polls; every front end that runs a form (the form window, a test) drives the document's one.
//
// Form polls have no outstanding mark: every value item is polled at every tick, and a copy identical
// to one still queued is refused by its connection and dropped.
class CFormPoller : public QObject, public CDocumentView, public CRequestIssuer
{
    Q_OBJECT

public:
    // The shortest refresh period: a stored scan rate below it (a file may hold anything) counts as it,
    // so that the timer never spins.
    static constexpr int ShortestPeriodMs = 5;

    explicit CFormPoller(CQuorvel64Doc& doc, QObject* parent = nullptr);
    ~CFormPoller() override;
    CFormPoller(const CFormPoller&) = delete;
    CFormPoller& operator=(const CFormPoller&) = delete;

    CQuorvel64Doc& document() const { return m_doc; }

    // Whether the window that shows the form is visible: a hidden form polls nothing. Without a probe
    // the form counts as visible.
    void setVisibilityProbe(std::function<bool()> probe) { m_visible = std::move(probe); }

    // Starts the refresh timer with the document's scan rate; the first tick comes after one period.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // The document's scan rate as the refresh period.
    int period() const;

    // One refresh tick: the items in list order, each value item's request and each due trend's
    // enabled pens submitted for the document. Returns how many copies were taken.
    int tick();

    // The document hands back this poller's completed form item polls and trend polls. A form item poll
    // goes to every value item whose request is the same request on the same connection; a trend poll to
    // every trend chart, whose pens take it by their own rule. Both mark the items for redrawing.
    void requestReturned(std::unique_ptr<CModbusMsg> record) override;

    void onUpdate(int hint) override;

private:
    void takeItemAnswer(const CModbusMsg& answer);

    CQuorvel64Doc& m_doc;
    QTimer m_timer;
    std::function<bool()> m_visible;
};
