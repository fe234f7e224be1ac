#include "app/DemoSlave.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QModbusTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace {
constexpr int kPoints = 100;
// Holding registers 51-60 (addresses 50-59 on the wire) are setpoints that the slave leaves alone.
constexpr int kFirstSetpoint = 50;
constexpr int kSetpoints = 10;

// Counts the clients that connect; the server owns it.
class ClientCounter : public QModbusTcpConnectionObserver
{
public:
    explicit ClientCounter(int& clients) : m_clients(clients) {}
    bool acceptNewConnection(QTcpSocket*) override
    {
        ++m_clients;
        return true;
    }

private:
    int& m_clients;
};
} // namespace

CDemoSlave::CDemoSlave(QObject* parent) : QObject(parent) {}

CDemoSlave::~CDemoSlave()
{
    if (!m_server)
        return;
    // The server lets go of what it holds for a client only when that client has gone. The
    // application's own connections were closed just before: give them a moment to be seen going.
    if (m_clients > 0) {
        QEventLoop loop;
        connect(m_server.get(), &QModbusTcpServer::modbusClientDisconnected, &loop, [this, &loop] {
            if (m_clients == 0)
                loop.quit();
        });
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_server->disconnectDevice();
    // A client that went is deleted later, and with it what the server held for it: now, since the
    // event loop has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool CDemoSlave::start(int firstPort)
{
    for (int port = firstPort; port < firstPort + 20; ++port) {
        auto server = std::make_unique<QModbusTcpServer>();
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, {QModbusDataUnit::Coils, 0, kPoints});
        map.insert(QModbusDataUnit::DiscreteInputs, {QModbusDataUnit::DiscreteInputs, 0, kPoints});
        map.insert(QModbusDataUnit::HoldingRegisters, {QModbusDataUnit::HoldingRegisters, 0, kPoints});
        map.insert(QModbusDataUnit::InputRegisters, {QModbusDataUnit::InputRegisters, 0, kPoints});
        server->setMap(map);
        server->setServerAddress(1);
        server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        server->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        if (server->connectDevice()) {
            m_server = std::move(server);
            m_server->installConnectionObserver(new ClientCounter(m_clients));
            connect(m_server.get(), &QModbusTcpServer::modbusClientDisconnected, this,
                    [this] { --m_clients; });
            m_port = port;
            for (int i = 0; i < kPoints; ++i)
                m_server->setData(QModbusDataUnit::InputRegisters, quint16(i), quint16(i * 100));
            m_timer = startTimer(1000);
            timerEvent(nullptr);
            return true;
        }
    }
    return false;
}

void CDemoSlave::timerEvent(QTimerEvent* event)
{
    if (event && event->timerId() != m_timer)
        return;
    ++m_tick;
    // Register 1 counts seconds, 2 swings like a sine, 3-4 hold a float that rises, the rest drift but
    // for the setpoints.
    m_server->setData(QModbusDataUnit::HoldingRegisters, 0, quint16(m_tick));
    m_server->setData(QModbusDataUnit::HoldingRegisters, 1,
                      quint16(qint16(std::lround(1000.0 * std::sin(m_tick / 5.0)))));
    const float level = 20.0f + 0.25f * float(m_tick % 400);
    quint32 bits = 0;
    std::memcpy(&bits, &level, sizeof bits);
    m_server->setData(QModbusDataUnit::HoldingRegisters, 2, quint16(bits >> 16));
    m_server->setData(QModbusDataUnit::HoldingRegisters, 3, quint16(bits & 0xFFFF));
    for (int i = 4; i < kPoints; ++i) {
        if (i >= kFirstSetpoint && i < kFirstSetpoint + kSetpoints)
            continue; // setpoints keep what was written
        m_server->setData(QModbusDataUnit::HoldingRegisters, quint16(i),
                          quint16((i * 37 + m_tick * (i % 7)) % 1000));
    }
    for (int i = 0; i < kPoints; ++i) {
        m_server->setData(QModbusDataUnit::Coils, quint16(i), quint16(((m_tick + i) / 2) % 2));
        m_server->setData(QModbusDataUnit::DiscreteInputs, quint16(i), quint16((m_tick + i) % 3 == 0));
    }
}
