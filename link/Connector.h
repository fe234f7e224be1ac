#pragma once

#include "link/ConnectionSettings.h"
#include "link/Reconnector.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class CConnect;
class CConnectionList;
class CConnectionUri;
class CModbusLibrary;
class QTimer;

// The one way to turn connection settings into a library connection, and the receiver of the library's
// connection events for the connections it made. A serial line is usable as soon as it is open; a TCP
// or Telnet link once the library reports it established, a modem call once it connects. A link that
// ends is closed by name, and made again by its reconnector when the connection asks for that.
// Windows, headless commands and automation all connect through one.
class CConnector : public QObject
{
    Q_OBJECT

public:
    // Why a connect call was not started.
    enum class Failure
    {
        None,
        InvalidAddress, // the host name did not resolve
        InvalidName,    // it resolved, but to no IPv4 address
        Refused,        // the library refused the connect call (or the serial port did not open)
        NameInUse,      // a connection of that name is open: requests find their connection by name
    };
    // Text → IPv4 address in network order: a dotted address directly, else getaddrinfo.
    using Resolver = std::function<Failure(const QString& text, quint32& address)>;

    explicit CConnector(CConnectionList& list, QObject* parent = nullptr);
    ~CConnector() override;

    CConnectionList& connections() const { return m_list; }
    // The id under which connection events reach this object (link and dial records carry it).
    quint64 windowId() const { return m_window; }

    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    static Failure resolveHost(const QString& text, quint32& address);
    // "host:port", "[v6 address]:port" of a TCP or Telnet connection.
    static QString addressText(const CConnectionSettings& settings);
    // Why a connection of that name was refused.
    static QString nameInUseText(const QString& name);

    // Starts the connect call the settings describe and appends the connection to the list; refused
    // when the list holds a connection of the same name. The link record is addressed to this connector. A
    // serial connection is usable at once (connectionUsable); a TCP or Telnet one when the library reports it
    // established. An IPv4 host is resolved first; the host is the host address, or the name when there is
    // none.
    CConnect* open(CConnectionSettings settings, Failure* failure = nullptr);
    // Why the last serial line or modem line that open() tried could not be opened, as the library
    // says it ("/dev/ttyUSB0 is in use (by process 1234, minicom)"); empty when it could, or when it
    // does not know.
    const QString& openError() const { return m_openError; }

    // How an open of a URI ended: the usable connection, or nullptr with a one-line reason.
    using Opened = std::function<void(CConnect* connection, const QString& error)>;
    // Opens the connection a URI names; `done` runs once, when it is usable, it failed, or `waitMs`
    // passed without an answer (the connection is closed then), and not after `context` is gone. A
    // serial device is lent a COM number that no other connection uses; serial connections and
    // connects that cannot start settle before this returns. Many opens may wait side by side.
    void openAsync(const CConnectionUri& uri, int waitMs, QObject* context, Opened done);
    // Opens that wait for their link.
    int openingCount() const { return int(m_opening.size()); }
    // For the headless commands: openAsync, waiting for it in an event loop.
    CConnect* openAndWait(const CConnectionUri& uri, QString& error, int waitMs = 10000);

    // The settings a modem call that is being dialled becomes when it connects.
    void setPendingCall(const CConnectionSettings& settings) { m_pendingCall = settings; }

    // Closes the first connection of that name (connectionClosed) and stops making its link again;
    // false when there is none and it was not being made again.
    bool closeByName(const QString& name);

    // Why the link of that name ended, as the library said it, from when it ended until a connection of
    // that name is usable again (empty when it did not say, or the link did not end).
    QString lostReason(const QString& name) const { return m_lostReasons.value(name); }

    // The links that are being made again after they were lost.
    CReconnector& reconnector() { return m_reconnector; }
    const CReconnector& reconnector() const { return m_reconnector; }

    // A connection event (message 0x401) from the library.
    void handleEvent(qint64 event, qint64 handle);

Q_SIGNALS:
    // Any connection event, before it is handled (event number, library handle).
    void connectionEvent(qint64 event, qint64 handle);
    // A connection can take requests now: documents without a connection adopt it.
    void connectionUsable(const QString& name);
    // A connection was closed, by a command or because its link ended: documents that used it lose it.
    void connectionClosed(const QString& name);
    // A network link ended (the name is empty when the link was unknown). The description names the
    // connection, its address and why the link ended where the library knows: "PLC (10.0.0.5:502):
    // Connection refused"; it is empty for an unknown link.
    void linkTerminated(const QString& name, const QString& description);
    // The device of a serial connection went away (unplugged, its driver gone): the connection was
    // closed. Unless the connection asks for it, it is not opened again by itself: a device that comes
    // back may be another one.
    void serialDeviceLost(const QString& name);
    // A link was lost (a network link ended, or the device of a serial line went away) and will be made
    // again by the reconnector: instead of linkTerminated or serialDeviceLost. The description is
    // linkTerminated's. Attempts that fail afterwards are told by the reconnector.
    void linkReconnecting(const QString& name, const QString& description);
    void callConnected(const QString& name);
    void callFailed();

protected:
    bool event(QEvent* e) override;

private:
    // Closes the connection without stopping the reconnector.
    bool closeConnection(const QString& name);
    CReconnector::Attempt reopen(const CConnectionSettings& settings, QString& why);
    MbHandle startConnect(const CConnectionSettings& settings, Failure& failure);
    int freeComPort() const;

    CConnectionList& m_list;
    quint64 m_window;
    Resolver m_resolver;
    CConnectionSettings m_pendingCall;
    QString m_openError;
    struct Opening
    {
        CConnect* connection = nullptr;
        QString where;
        int waitMs = 0;
        QPointer<QObject> context;
        Opened done;
        QTimer* timer = nullptr;
    };
    // Ends an open that waits for its link: `event` is the link event that settled it, 0 for none in time.
    void settle(MbHandle handle, qint64 event);

    std::map<MbHandle, Opening> m_opening;
    CReconnector m_reconnector;
    QHash<QString, QString> m_lostReasons;
};
