#pragma once

#include <QObject>

#include <memory>

class QModbusTcpServer;

// A Modbus/TCP slave inside the application for a first look without hardware: coils and registers
// on 127.0.0.1 that change every second.
class CDemoSlave : public QObject
{
    Q_OBJECT

public:
    explicit CDemoSlave(QObject* parent = nullptr);
    ~CDemoSlave() override;

    // Listens on the first free port from `firstPort` on; false when none of a few ports was free.
    bool start(int firstPort = 15020);
    int port() const { return m_port; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<QModbusTcpServer> m_server;
    int m_port = 0;
    int m_tick = 0;
    int m_timer = 0;
    int m_clients = 0; // connected now
};
