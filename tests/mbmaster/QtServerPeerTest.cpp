// The library against Qt's own modbus/TCP server (QModbusTcpServer), running in a thread of its own
// with its own event loop.
#include "LibraryHarness.h"

#include "peers/FreePort.h"

#include <gtest/gtest.h>

#include <QModbusDataUnitMap>
#include <QModbusTcpServer>
#include <QThread>

#include <memory>

using namespace harness;

namespace {

// Runs a QModbusTcpServer on its own QThread. The server is created, used and destroyed only
// inside lambdas invoked on m_anchor, which lives in that thread. BlockingQueuedConnection makes
// the constructor and destructor wait for that work, so m_connected is set before the constructor
// returns.
class QtSlave
{
public:
    QtSlave()
    {
        // The port is picked before the thread starts because the lambda reads m_port.
        m_port = peers::freeTcpPort();
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                m_server = std::make_unique<QModbusTcpServer>();
                QModbusDataUnitMap map;
                // Every table holds indices 0 to 999; any request reaching past 999 gets exception
                // 2 (illegal data address).
                map.insert(QModbusDataUnit::Coils, {QModbusDataUnit::Coils, 0, 1000});
                map.insert(QModbusDataUnit::DiscreteInputs, {QModbusDataUnit::DiscreteInputs, 0, 1000});
                map.insert(QModbusDataUnit::HoldingRegisters, {QModbusDataUnit::HoldingRegisters, 0, 1000});
                map.insert(QModbusDataUnit::InputRegisters, {QModbusDataUnit::InputRegisters, 0, 1000});
                m_server->setMap(map);
                // Holding register i holds 3*i and input register i holds i+5. Coil i is set when
                // i%3 == 1, and discrete input i equals i%2.
                for (int i = 0; i < 1000; ++i) {
                    m_server->setData(QModbusDataUnit::HoldingRegisters, quint16(i), quint16(3 * i));
                    m_server->setData(QModbusDataUnit::InputRegisters, quint16(i), quint16(i + 5));
                    m_server->setData(QModbusDataUnit::Coils, quint16(i), quint16(i % 3 == 1));
                    m_server->setData(QModbusDataUnit::DiscreteInputs, quint16(i), quint16(i % 2));
                }
                m_server->setServerAddress(1);
                m_server->setConnectionParameter(QModbusDevice::NetworkAddressParameter,
                                                 QStringLiteral("127.0.0.1"));
                m_server->setConnectionParameter(QModbusDevice::NetworkPortParameter, m_port);
                m_connected = m_server->connectDevice();
            },
            Qt::BlockingQueuedConnection);
    }
    // Disconnecting and destroying the server run on the worker thread while its loop still runs.
    // Only after that is the loop stopped and the thread joined.
    ~QtSlave()
    {
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                m_server->disconnectDevice();
                m_server.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    int port() const { return m_port; }
    bool connected() const { return m_connected; }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<QModbusTcpServer> m_server;
    int m_port = 0;
    bool m_connected = false;
};

} // namespace

TEST(QtServerPeer, ReadsWritesAndExceptions)
{
    SetPollDelay(0);
    QtSlave slave;
    ASSERT_TRUE(slave.connected());
    installPoster();
    const uint64_t window = Recorder::instance().newWindow();
    const MbLinkRecord link = linkRecord(window, 3000);
    // The connect call is given an IPv4 literal; the test waits for MB_EVENT_LINK_ESTABLISHED
    // before polling.
    const MbHandle h = ConnectIP6("127.0.0.1", std::to_string(slave.port()).c_str(), &link);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_LINK_ESTABLISHED);
    EnableModbusCallback(h, &Recorder::callback);

    // Address 11 reads 30 = 3×10, so a header address is one above the server's index. 125
    // registers from index 10 end at index 134, which holds 3×134.
    Result holding = poll(h, {1, 3, 11, 125});
    EXPECT_EQ(holding.code, 0);
    EXPECT_EQ(holding.words[0], 30);
    EXPECT_EQ(holding.words[124], 3 * 134);
    // Addresses 1 and 2 are indices 0 and 1, so words[1] is 1+5 = 6.
    EXPECT_EQ(poll(h, {1, 4, 1, 2}).words[1], 6);
    // Addresses 1 to 6 are indices 0 to 5, and i%3 == 1 holds for 1 and 4, giving 0,1,0,0,1,0.
    Result coils = poll(h, {1, 1, 1, 6});
    EXPECT_EQ(std::vector<uint16_t>(coils.words.begin(), coils.words.begin() + 6),
              (std::vector<uint16_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(poll(h, {1, 2, 2, 1}).words[0], 1);
    EXPECT_EQ(write(h, {1, 5, 1, 1}, {1}).code, 0);
    EXPECT_EQ(poll(h, {1, 1, 1, 1}).words[0], 1);
    EXPECT_EQ(write(h, {1, 6, 2, 1}, {0xBEEF}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 2, 1}).words[0], 0xBEEF);
    EXPECT_EQ(write(h, {1, 15, 101, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}).code, 0);
    EXPECT_EQ(poll(h, {1, 1, 109, 1}).words[0], 1);
    EXPECT_EQ(write(h, {1, 16, 201, 3}, {1, 2, 3}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 203, 1}).words[0], 3);
    EXPECT_EQ(write(h, {1, 6, 301, 1}, {0x12}).code, 0);
    // Mask write: (0x12 AND 0xF2) OR (0x25 AND NOT 0xF2) = 0x12 OR 0x05 = 0x17.
    EXPECT_EQ(write(h, {1, 22, 301, 2}, {0x00F2, 0x0025}).code, 0);
    EXPECT_EQ(poll(h, {1, 3, 301, 1}).words[0], 0x17);
    // Beyond the map: illegal data address.
    Result beyond = poll(h, {1, 3, 1000, 2});
    EXPECT_EQ(beyond.code, 2);
    EXPECT_EQ(beyond.header.address, 1000);
    // A function Qt does not serve: Qt answers illegal function with function code 0x80 instead of 0xC1,
    // so the answer names another function: returned as it arrived, for the caller's 267.
    Result unknown = poll(h, {1, 65, 1, 1});
    EXPECT_EQ(unknown.code, MB_ERR_INVALID_RESPONSE);
    EXPECT_EQ(unknown.header.function, 0);
    // Traffic entry 1 is the answer. Its 9 bytes are the 7-byte header, the function and the
    // exception code.
    const std::vector<uint8_t> answer = trafficBytes(unknown.traffic, 1);
    ASSERT_EQ(answer.size(), 9u);
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 2, answer.end()),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x03, 0x01, 0x80, 0x01})); // after the transaction id
    // The link goes on.
    EXPECT_EQ(poll(h, {1, 3, 1, 1}).code, 0);
    CloseConnection(h);
    // Qt keeps the data of a client whose disconnect it has not yet seen when the server goes.
    QThread::msleep(200);
}
