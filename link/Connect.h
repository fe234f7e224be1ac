#pragma once

#include "link/ConnectionSettings.h"

#include <QObject>

#include <deque>
#include <memory>

class CConnectionList;
class CModbusLibrary;
class CModbusMsg;
class QSocketNotifier;

// One open link through the Modbus master library, with its request queue. It hands one record at a
// time to the library, checks each answer against its request and gives every completed record back
// to its owner through the connection list. Completions arrive on the GUI thread, as posted events or,
// where the library lets this thread read a link's answers itself, from a socket notifier: the queue
// needs no lock.
class CConnect : public QObject
{
    Q_OBJECT

public:
    CConnect(CConnectionList& list, CModbusLibrary& library, const CConnectionSettings& settings,
             MbHandle handle);
    ~CConnect() override;

    const QString& name() const { return m_settings.name; }
    const CConnectionSettings& settings() const { return m_settings; }
    CConnectionSettings& settings() { return m_settings; }
    MbHandle handle() const { return m_handle; }
    // A terminated link: the handle becomes -1 so that closing does not call the library again.
    void invalidateHandle();
    bool isOpen() const { return m_handle != -1; }
    // The link's own poll delay, kept in its settings (below 0: the default of its kind again), and the
    // delay the link waits now.
    void setPollDelay(int ms);
    int pollDelay() const;
    bool isBusy() const { return m_busy; }
    int queueSize() const { return static_cast<int>(m_queue.size()); }
    bool contains(quint64 serial) const;

    // Registers the connection for completions (serial links at once, TCP/Telnet when established).
    void enableCompletions();
    // A network link that is still being made: requests wait in the queue until enableCompletions(),
    // since the library would complete them before anyone listens for their completions.
    void holdUntilUsable() { m_holding = true; }

    // Takes a record into the queue and returns its serial.
    quint64 append(std::unique_ptr<CModbusMsg> record);
    // Compares with every queued record, the outstanding head included.
    bool hasDuplicateOf(const CModbusMsg& record) const;
    // Lets the queued records of an owner that goes away go without sending them. The head stays while
    // the library works on it; its completion then finds no owner.
    void dropRecordsOf(qint32 ownerId);

    // Hands the head to the library; records the library refuses at once complete in the same call.
    void submitHead();
    // The 0x402 notification with its two values.
    void requestDone(quint32 tag, quint32 count);

    // Ends the link: closes the library handle, stops completions and lets the queued records go
    // without completing them.
    void shutdown();
    bool isDispatching() const { return m_dispatchDepth > 0; }

Q_SIGNALS:
    // The library takes no more requests on this serial line: its device is gone. Emitted once, from
    // the event loop (never from inside the queue's own calls).
    void deviceLost();

protected:
    bool event(QEvent* e) override;

private:
    // A request came back "not connected" from the library.
    void noteNotConnected(int result);
    // The link's descriptor is readable: what arrived may complete the head.
    void readAnswers();
    void stopReading();
    struct Entry
    {
        std::unique_ptr<CModbusMsg> record;
        quint64 serial;
    };

    // Takes the head out of the queue.
    std::unique_ptr<CModbusMsg> takeHead();
    void dispatch(std::unique_ptr<CModbusMsg> record);

    CConnectionList& m_list;
    CModbusLibrary& m_library;
    CConnectionSettings m_settings;
    MbHandle m_handle;
    std::deque<Entry> m_queue;
    quint64 m_nextSerial = 1;
    bool m_busy = false;
    bool m_submitting = false;
    bool m_shutdown = false;
    bool m_deviceLost = false;
    bool m_completionsEnabled = false;
    bool m_holding = false;
    int m_dispatchDepth = 0;
    std::unique_ptr<QSocketNotifier> m_reader; // answers read on this thread
};
