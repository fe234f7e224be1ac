#pragma once

#include "link/ModbusTypes.h"
#include "scan/ScanCycle.h"

#include <QByteArray>
#include <QObject>

#include <vector>

class CQuorvel64Doc;
class QIODevice;

// A scan document polled for a terminal: it drives the document's scan cycle and, at every completed
// scan poll, writes what the data view would show: the status text when the poll failed, then one
// line per point, address label followed by value text.
class CHeadlessPoller : public QObject
{
    Q_OBJECT

public:
    // `count` 0 polls until stopped. The document's scan rate is the period; 0 polls again as soon as
    // the previous poll completes.
    CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, qint64 count, QObject* parent = nullptr);
    ~CHeadlessPoller() override;

    CScanCycle& cycle() { return m_cycle; }

    // Polls after `firstDelayMs` (at once for 0), then at every tick.
    void start(int firstDelayMs = 0);
    void stop();

    qint64 completedPolls() const { return m_completed; }
    qint32 lastCode() const { return m_lastCode; }
    bool isOutstanding() const { return m_cycle.isOutstanding(); }

    // What the data view shows for the document's definition, as lines ending in "\n".
    static QByteArray screenText(const CQuorvel64Doc& doc);

Q_SIGNALS:
    // After the last of `count` polls: 0 when it succeeded, 1 when it failed.
    void finished(int exitCode);

private:
    void scanCompleted();
    // The screen text, formatted again only when what it shows changed since the last poll.
    const QByteArray& currentScreen();

    CQuorvel64Doc& m_doc;
    CScanCycle m_cycle;
    QIODevice& m_out;
    qint64 m_count;
    qint64 m_completed = 0;
    qint32 m_lastCode = Completion::Uninitialized;

    // What the last screen was made of: the request, the display, the code and the data words.
    struct Shown
    {
        quint8 functionCode = 0;
        quint16 address = 0;
        quint16 quantity = 0;
        qint32 code = 0;
        int displayFormat = -1;
        int protocol = -1;
        bool hexAddresses = false;
        bool operator==(const Shown&) const = default;
    };
    Shown m_shown;
    std::vector<quint16> m_shownWords;
    QByteArray m_screen;
};
