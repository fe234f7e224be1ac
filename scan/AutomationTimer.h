#pragma once

#include <QObject>
#include <QTimer>

class CDocumentHost;

// The one timer that paces the automation engines of all documents: at each tick every open document's
// engine runs its start step, in document order. Its period is global; clients set it.
class CAutomationTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultPeriodMs = 1000;
    static constexpr int MinPeriodMs = 50;
    static constexpr int MaxPeriodMs = 10000;

    // Started at once with the default period.
    explicit CAutomationTimer(CDocumentHost& host, QObject* parent = nullptr);
    ~CAutomationTimer() override;

    int period() const { return m_timer.interval(); }
    // A period from 50 to 10000 ms restarts the timer with it and is returned; any other leaves the
    // timer as it is and the current period is returned.
    int setScanRate(int ms);

    // One tick: the start step of every document's engine.
    void tick();

private:
    CDocumentHost& m_host;
    QTimer m_timer;
};
