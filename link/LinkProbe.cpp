/*
 * Sends one request at a time to any slave on one named connection through the connection list,
 * and turns each completed record into a Reply. read() builds a scan-poll record, and sendPdu()
 * builds a transparent record holding a frame made by frame(). Both go through submit(), which
 * marks the probe busy and keeps the record's address in m_awaited. requestCompleted() accepts
 * only that record: for a transparent answer it calls unframe() and checks the slave and the
 * exception bit, then emits replied through a queued call. setTimeout() and restoreTimeout() work
 * as a pair, and the destructor calls restoreTimeout().
 */
#include "link/LinkProbe.h"

#include "link/Checksum.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/ModbusLibrary.h"
#include "link/ModbusMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for any other character;
// unframe() treats -1 as a broken ASCII frame.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

CLinkProbe::CLinkProbe(CConnectionList& list, const QString& connection, qint32 ownerId, QObject* parent)
    : QObject(parent), m_list(list), m_connection(connection), m_ownerId(ownerId)
{
    // Registers with the list so that completed records are handed to requestCompleted(); the
    // destructor removes the registration again.
    m_list.addOwner(this);
}

CLinkProbe::~CLinkProbe()
{
    // Gives the connection its own time-out back before the probe leaves the list; this does
    // nothing unless setTimeout() changed the time-out.
    restoreTimeout();
    m_list.removeOwner(this);
}

void CLinkProbe::setTimeout(int ms)
{
    const CConnect* c = m_list.find(m_connection);
    // Nothing changes for zero or a negative value, an unknown connection or one that is not open;
    // m_ownTimeout then keeps its earlier value.
    if (ms <= 0 || !c || !c->isOpen())
        return;
    m_list.library().setConnectionTimeout(c->handle(), ms);
    m_ownTimeout = true;
}

void CLinkProbe::restoreTimeout()
{
    if (!m_ownTimeout)
        return;
    // The flag is cleared even when the connection has closed or gone in the meantime, so a second
    // call does nothing. Passing 0 gives the link the time-out it was connected with.
    m_ownTimeout = false;
    if (const CConnect* c = m_list.find(m_connection); c && c->isOpen())
        m_list.library().setConnectionTimeout(c->handle(), 0);
}

int CLinkProbe::protocol() const
{
    const CConnect* c = m_list.find(m_connection);
    // Returns Protocol::None for a missing connection or a link carrying modbus/TCP frames;
    // otherwise it returns the framing stored in the settings, which frame() and unframe() follow.
    return c && !c->settings().traits().mbap ? c->settings().protocol : int(Protocol::None);
}

bool CLinkProbe::carriesMbap() const
{
    const CConnect* c = m_list.find(m_connection);
    return c && c->settings().traits().mbap;
}

bool CLinkProbe::read(quint8 slave, quint8 pointType, quint16 storedAddress, quint16 quantity)
{
    // The slave is kept so requestCompleted() can check who answered. The point type goes out as
    // the function code, and the quantity limits how many words are copied back.
    m_asked = slave;
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::ScanPoll;
    record->slave = slave;
    record->functionCode = pointType;
    record->address = storedAddress;
    record->quantity = quantity;
    return submit(std::move(record));
}

bool CLinkProbe::sendPdu(quint8 slave, const QByteArray& pdu)
{
    const QByteArray wire = frame(slave, pdu, protocol(), carriesMbap());
    // A frame longer than the record's raw area sends nothing and returns false before the probe
    // becomes busy.
    if (wire.size() > CModbusMsg::RawAreaSize)
        return false;
    m_asked = slave;
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::UserCommand;
    record->createRawBlock();
    std::memcpy(record->rawRequest(), wire.constData(), size_t(wire.size()));
    record->requestLength = qint32(wire.size());
    record->responseCapacity = CModbusMsg::RawAreaSize;
    // Transparent records are the ones requestCompleted() unframes from the raw response area
    // instead of reading data words.
    record->transparent = 1;
    return submit(std::move(record));
}

bool CLinkProbe::submit(std::unique_ptr<CModbusMsg> record)
{
    // A second request while one is out, or a connection that is not open, is refused; the record
    // is then dropped.
    if (m_busy || !m_list.isOpen(m_connection))
        return false;
    record->connectionName = m_connection;
    record->ownerId = m_ownerId;
    record->completionCode = Completion::Uninitialized;
    m_busy = true;
    // The record comes back as itself: what comes back otherwise is one that was forgotten.
    m_awaited = record.get();
    if (m_list.submitRequest(record) == CConnectionList::Outcome::Refused) {
        // A refusal undoes the busy flag and the awaited record, so the probe can send again at
        // once.
        m_awaited = nullptr;
        m_busy = false;
        return false;
    }
    return true;
}

void CLinkProbe::forget()
{
    // After this, the old answer no longer matches m_awaited, so requestCompleted() drops it, and
    // a new request may go out at once.
    m_awaited = nullptr;
    m_busy = false;
}

void CLinkProbe::requestCompleted(std::unique_ptr<CModbusMsg> record)
{
    // A forgotten request's answer, perhaps one sent by an earlier probe under the same owner id.
    if (!record || record.get() != m_awaited)
        return;
    m_awaited = nullptr;
    m_busy = false;
    Reply reply;
    reply.code = record->completionCode;
    if (record->transparent) {
        // The response length is clamped to the range 0..RawAreaSize, so a negative or oversized
        // length never reads outside the raw area.
        const int length = std::clamp(int(record->responseLength), 0, int(CModbusMsg::RawAreaSize));
        const QByteArray answer =
            record->hasRawBlock() ? QByteArray(reinterpret_cast<const char*>(record->rawResponse()), length)
                                  : QByteArray();
        quint8 slave = 0;
        QByteArray pdu;
        // Only a successful exchange is unframed. The checks run in order: a bad frame or checksum
        // gives ChecksumError, another slave gives InvalidResponse, and a function code with bit 7
        // set gives the slave's exception code. For example, PDU 0x83 0x02 gives code 2, and 0x83
        // 0x00 gives 1 so that it is not read as success.
        if (reply.code == Completion::Success) {
            if (!unframe(answer, protocol(), carriesMbap(), slave, pdu))
                reply.code = Completion::ChecksumError;
            else if (slave != m_asked)
                reply.code = Completion::InvalidResponse;
            else if (pdu.size() >= 2 && (static_cast<quint8>(pdu[0]) & 0x80))
                reply.code =
                    std::max(1, int(static_cast<quint8>(pdu[1]))); /* function | 0x80 + exception code */
        }
        // An exception answer's PDU is handed on as well; after a failed unframe the PDU is empty.
        reply.pdu = pdu;
    } else if (reply.code == Completion::Success) {
        // At most ResponseWords words are copied, and never more than were asked for: a read of 10
        // gives 10 words.
        const int n = std::min(int(record->quantity), int(CModbusMsg::ResponseWords));
        reply.words = QVector<quint16>(record->data.begin(), record->data.begin() + n);
    }
    // From the event loop: the caller may well send its next request from its handler.
    QMetaObject::invokeMethod(
        this, [this, reply] { Q_EMIT replied(reply); }, Qt::QueuedConnection);
}

// For ASCII framing, slave 1 with PDU 03 00 00 00 01 becomes ":010300000001", then two LRC digits,
// then CR LF. For every other case, including tcp, the result is the bytes 01 03 00 00 00 01
// followed by the CRC, low byte first.
QByteArray CLinkProbe::frame(quint8 slave, const QByteArray& pdu, int protocol, bool tcp)
{
    QByteArray bytes;
    bytes.append(char(slave)).append(pdu);
    if (!tcp && Protocol::isAsciiFraming(protocol)) {
        /* ':' + slave, PDU and LRC as hex digits + CR LF */
        const quint8 lrc =
            CChecksum::lrc(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
        return ':' + bytes.toHex().toUpper() + QByteArray(1, char(lrc)).toHex().toUpper() + "\r\n";
    }
    /* slave + PDU + CRC low byte first; a modbus/TCP link swaps the CRC for its header */
    const quint16 crc =
        CChecksum::crc16(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    bytes.append(char(crc & 0xFF)).append(char(crc >> 8));
    return bytes;
}

bool CLinkProbe::unframe(const QByteArray& answer, int protocol, bool tcp, quint8& slave, QByteArray& pdu)
{
    QByteArray bytes;
    if (tcp) {
        // A modbus/TCP answer is already unit id + PDU, with no checksum to check.
        bytes = answer; /* unit id + PDU */
    } else if (Protocol::isAsciiFraming(protocol)) {
        qsizetype end = answer.indexOf('\r');
        // The frame must start with ':' and have a CR, with an even number of hex characters
        // between them. For example, ':' plus 8 data digits and 2 LRC digits puts the CR at index
        // 11, and (11 - 1) % 2 is 0.
        if (!answer.startsWith(':') || end < 0 || (end - 1) % 2 != 0)
            return false;
        for (qsizetype i = 1; i + 1 < end; i += 2) {
            const int hi = hexValue(answer[i]);
            const int lo = hexValue(answer[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes.append(char(hi << 4 | lo));
        }
        /* slave + PDU + LRC */
        if (bytes.size() < 3 || CChecksum::lrc(reinterpret_cast<const quint8*>(bytes.constData()),
                                               int(bytes.size() - 1)) != static_cast<quint8>(bytes.back()))
            return false;
        // The LRC byte, checked over all the bytes before it, is removed, leaving slave + PDU.
        bytes.chop(1);
    } else {
        /* slave + PDU + CRC */
        if (answer.size() < 4)
            return false;
        const quint16 crc =
            CChecksum::crc16(reinterpret_cast<const quint8*>(answer.constData()), int(answer.size() - 2));
        if (static_cast<quint8>(answer[answer.size() - 2]) != (crc & 0xFF) ||
            static_cast<quint8>(answer[answer.size() - 1]) != (crc >> 8))
            return false;
        bytes = answer.left(answer.size() - 2);
    }
    // Once the framing is removed, at least a slave and a function code must remain; a one-byte
    // modbus/TCP answer fails here.
    if (bytes.size() < 2)
        return false;
    slave = static_cast<quint8>(bytes[0]);
    pdu = bytes.mid(1);
    return true;
}
