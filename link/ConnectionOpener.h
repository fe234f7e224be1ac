#pragma once

#include <QObject>
#include <QString>

#include "mbmaster/mbmaster.h"

class CConnect;
class CConnectionList;
class CConnectionSettings;
class CConnectionUri;
class CModbusLibrary;

// Opens connections for the headless commands through the library and the connection list, and
// receives the library's connection events for them: a TCP or Telnet link counts as open once the
// library reports it established; a link that ends later is closed by name and reported.
class CConnectionOpener : public QObject
{
    Q_OBJECT

public:
    explicit CConnectionOpener(CConnectionList& list, QObject* parent = nullptr);
    ~CConnectionOpener() override;

    // Opens the connection and waits (running the event loop) until it is usable, it fails, or
    // `waitMs` pass. Returns the connection, or nullptr with a one-line reason in `error`.
    CConnect* open(const CConnectionUri& uri, QString& error, int waitMs = 10000);

    // Starts the library's connect call that matches the settings; -1 when the library refuses.
    static MbHandle startConnect(CModbusLibrary& library, const CConnectionSettings& settings);

    quint64 windowId() const { return m_window; }

Q_SIGNALS:
    void connectionLost(const QString& name);

protected:
    bool event(QEvent* e) override;

private:
    int freeComPort() const;

    CConnectionList& m_list;
    quint64 m_window;
    MbHandle m_pending = -1;
    int m_pendingResult = 0; // 0 waiting, 3 established, 4 ended
};
