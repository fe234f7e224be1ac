#pragma once

#include <QObject>
#include <QString>

class CModbusLibrary;

// The Connection Status dialog without its window: the number being dialled and the call's state,
// refreshed once a second from the library while the dialog is open.
class CConnStatus : public QObject
{
    Q_OBJECT

public:
    enum class Result
    {
        Open,
        Hangup,
        ClosedByEvent
    };

    explicit CConnStatus(const QString& phoneNumber, QObject* parent = nullptr);

    const QString& phoneNumber() const { return m_phoneNumber; }
    const QString& statusText() const { return m_status; }
    Result result() const { return m_result; }

    // The timer tick: the library's call state text (100-byte buffer).
    void tick(CModbusLibrary& library);
    // "&Hangup".
    void hangUp();
    // A connection event ends the dialog as cancelled.
    void closeByEvent();

Q_SIGNALS:
    void statusChanged(const QString& text);
    void finished();

private:
    QString m_phoneNumber;
    QString m_status = QStringLiteral("Dialing");
    Result m_result = Result::Open;
};
