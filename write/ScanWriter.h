#pragma once

#include "link/RequestIssuer.h"
#include "write/WriteRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CModbusMsg;
class CQuorvel64Doc;

// The writes and hand-built commands of one scan document, one of its workers. It owns the document's
// write record (every single, multiple and mask write) and its raw-frame record (the user command);
// each goes through the document's submission with this writer as its issuer, belongs to the
// connection's queue while it is out and comes back here when it completes. One write and one command
// can be out at a time. A write that the caller waits for, and every command, puts the window into its
// waiting state until the record is back.
class CScanWriter : public QObject, public CRequestIssuer
{
    Q_OBJECT

public:
    explicit CScanWriter(CQuorvel64Doc& doc, QObject* parent = nullptr);
    ~CScanWriter() override;
    CScanWriter(const CScanWriter&) = delete;
    CScanWriter& operator=(const CScanWriter&) = delete;

    // Fills the write record (kind scan write, the given connection; the fields of `request`) and submits
    // it through the document. Returns whether it was taken; nothing is sent while the previous write is
    // still out. With `wait` a taken write puts the window into the waiting state.
    bool write(const CWriteRequest& request, const QString& connectionName, bool wait = true);
    // Fills the raw-frame record with the frame (at most 540 bytes) and submits it; the window waits for
    // the answer.
    bool sendCommand(const QByteArray& frame, const QString& connectionName);

    // The write record is in a queue.
    bool isWriteOut() const { return !m_write; }
    bool isCommandOut() const { return !m_command; }
    // A write or a command that the window waits for is out.
    bool isWaiting() const { return m_waitingForWrite || m_waitingForCommand; }

    // Outcome of the last write that came back (or was refused), and of the last command.
    qint32 lastWriteCode() const { return m_lastWriteCode; }
    qint32 lastCommandCode() const { return m_lastCommandCode; }
    // The raw answer to the last command (empty until one arrives, and when none came).
    const QByteArray& lastResponse() const { return m_response; }

    // CRequestIssuer
    void requestReturned(std::unique_ptr<CModbusMsg> record) override;

Q_SIGNALS:
    void waitingChanged(bool waiting);
    // A write record came back from its queue with this completion code.
    void writeDone(qint32 code);
    // The raw-frame record came back; its answer is lastResponse().
    void commandDone(qint32 code);

private:
    void setWaiting(bool& flag, bool on);

    CQuorvel64Doc& m_doc;
    std::unique_ptr<CModbusMsg> m_write;
    std::unique_ptr<CModbusMsg> m_command;
    bool m_waitingForWrite = false;
    bool m_waitingForCommand = false;
    qint32 m_lastWriteCode = 0;
    qint32 m_lastCommandCode = 0;
    QByteArray m_response;
};
