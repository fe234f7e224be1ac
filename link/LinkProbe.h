#pragma once

#include "link/ModbusTypes.h"
#include "link/RequestOwner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class CConnectionList;

// One request at a time to any slave on one connection, for the tools that look at a bus rather than
// at one block: reads, and PDUs of functions the library has no operation for, sent through the
// connection's transparent mode in the link's own framing. The answers come back through the connection
// list like every other request, and are handed on from the event loop (never from inside the call
// that submitted them), so that a caller may send the next request from its handler.
class CLinkProbe : public QObject, public CRequestOwner
{
    Q_OBJECT

public:
    struct Reply
    {
        qint32 code = 0;        // the completion code: 0, the slave's exception code, or a condition
        QVector<quint16> words; // a read's data words
        QByteArray pdu;         // a raw request's answer: function code and data
    };

    // `ownerId` must be an owner id that no document uses (CDocumentHost::takeOwnerId()).
    CLinkProbe(CConnectionList& list, const QString& connection, qint32 ownerId, QObject* parent = nullptr);
    ~CLinkProbe() override;

    const QString& connectionName() const { return m_connection; }
    // The connection's framing: its protocol number (Protocol::None on modbus/TCP) and whether it carries
    // modbus/TCP frames.
    int protocol() const;
    bool carriesMbap() const;
    // Slave 0 on this connection is the broadcast of serial framing, not an ordinary unit.
    bool hasBroadcast() const { return Broadcast::isBroadcast(0, carriesMbap()); }

    // Sends a read of the point type's function. False when nothing went out (no such connection, or
    // a request still out); `replied` follows otherwise.
    bool read(quint8 slave, quint8 pointType, quint16 storedAddress, quint16 quantity);
    // Sends slave + PDU in the connection's framing, checksum added.
    bool sendPdu(quint8 slave, const QByteArray& pdu);
    bool isBusy() const { return m_busy; }
    // The connection's response time-out while the probe needs it shorter or longer (0 or below: leave
    // it); restoreTimeout(), and the probe going, give the connection its own back.
    void setTimeout(int ms);
    void restoreTimeout();
    // Forgets the request that is out: its answer, when it comes, is let go.
    void forget();

    // The frame for slave + PDU in a link's framing (`protocol` and `tcp` as above), and the slave and
    // PDU of an answer in that framing; false for an answer without a valid checksum or too short to
    // hold a function code.
    static QByteArray frame(quint8 slave, const QByteArray& pdu, int protocol, bool tcp);
    static bool unframe(const QByteArray& answer, int protocol, bool tcp, quint8& slave, QByteArray& pdu);

    // CRequestOwner
    qint32 ownerId() const override { return m_ownerId; }
    void requestCompleted(std::unique_ptr<CModbusMsg> record) override;
    void trafficReceived(const quint16*, int) override {}

Q_SIGNALS:
    void replied(const CLinkProbe::Reply& reply);

private:
    bool submit(std::unique_ptr<CModbusMsg> record);

    CConnectionList& m_list;
    QString m_connection;
    qint32 m_ownerId;
    bool m_busy = false;
    bool m_ownTimeout = false;
    quint8 m_asked = 0;                    // the slave of the request out
    const CModbusMsg* m_awaited = nullptr; // the request out; compared, never followed
};
