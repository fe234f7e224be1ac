#pragma once

#include "link/DeviceIdent.h"
#include "link/LinkProbe.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CConnectionList;

// Which slave ids answer on a connection: one short read to each id in turn (a serial line keeps its
// silence rules between them; a modbus/TCP gateway gets one id at a time too), every id that answers
// reported as it is found, with data or with an exception, and on request what each found slave tells of
// itself (device identification, Report Slave ID). An id that does not answer in the connection's
// time-out is taken to be absent, and so is one for which a gateway answers that it has no path or no
// answer from the device. Cancel ends it at once with what was found.
class CBusScan : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString connection;
        int first = 1;
        int last = 247;
        quint8 pointType = 3;
        int address = 1; // 1 … 65536
        bool identify = false;
        int timeoutMs = 0; // each id's time to answer; 0: the connection's own
        // Only what each slave tells of itself, without the read first.
        bool identOnly = false;
    };

    struct Found
    {
        int slave = 0;
        // The read's completion code: 0 data, 1-255 the exception the slave answered with, above that a
        // garbled answer (a checksum error, an answer that did not fit).
        qint32 code = 0;
        bool identAsked = false;
        CDeviceIdent ident;

        bool answeredData() const { return code == 0; }
        // "data", "exception" or "error".
        QString answerName() const;
        // "data", "exception 02 (illegal data address)", "checksum error"...
        QString answerText() const;
    };

    // `ownerId` as for CLinkProbe.
    CBusScan(CConnectionList& list, qint32 ownerId, QObject* parent = nullptr);
    ~CBusScan() override;

    // Checks the settings (ids 0 to 255 where the link has no broadcast, else 1 to 255; first not after
    // last; a point type 1-4; the connection open) and starts. False with a reason.
    bool start(const Settings& settings, QString& error);
    void cancel();
    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }

    const Settings& settings() const { return m_settings; }
    const QList<Found>& found() const { return m_found; }
    // Ids tried so far, of total().
    int done() const { return m_done; }
    int total() const { return m_settings.last - m_settings.first + 1; }

    // Whether an exception answer means that no device is there: a gateway's "path unavailable" (10)
    // and "target device failed to respond" (11).
    static bool meansAbsent(qint32 code);

Q_SIGNALS:
    void progress(int done, int total);
    void slaveFound(const CBusScan::Found& found);
    // Every id was tried, the scan was cancelled, or it could not go on (the connection went): `error`
    // says why in the last case.
    void finished(const QString& error);

private:
    enum class Step
    {
        Probe,
        Ident,
        SlaveId,
    };
    void probeNext();
    void onReply(const CLinkProbe::Reply& reply);
    void startIdent();
    void sendIdent();
    void identReplied(const CLinkProbe::Reply& reply);
    void finishSlave();
    void end(const QString& error);

    CConnectionList& m_list;
    qint32 m_ownerId;
    std::unique_ptr<CLinkProbe> m_probe;
    Settings m_settings;
    QList<Found> m_found;
    Found m_current;
    Step m_step = Step::Probe;
    int m_next = 0;
    int m_done = 0;
    quint8 m_readCode = CDeviceIdent::Extended;
    quint8 m_object = 0;
    int m_pages = 0;
    bool m_running = false;
    bool m_cancelled = false;
};
