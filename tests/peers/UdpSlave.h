// A modbus/UDP slave of our own that misbehaves on purpose (tests/peers/udp_slave.py: late, doubled,
// wrong transaction id, silent, cut short), in a child process on a free loopback port; stopped when
// the object goes. requests() lists what it received, so a test can tell that nothing was sent again.
//
//     peers::UdpSlave slave;                       // slave.port() on 127.0.0.1
//     poll(... frame address peers::UdpSlave::kLate ...);
#pragma once

#include "peers/FreePort.h"
#include "peers/Subprocess.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace peers {

class UdpSlave
{
public:
    /// Frame addresses of the reads that misbehave.
    static constexpr int kLate = 9000;
    static constexpr int kTwice = 9001;
    static constexpr int kWrongTransaction = 9002;
    static constexpr int kSilent = 9003;
    static constexpr int kCutShort = 9004;

    explicit UdpSlave(int lateMs = 400)
    {
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt)
            m_port = freeUdpPort();
        if (m_port == 0)
            throw std::runtime_error("no free port");
        m_proc.start({python(), peerScript("udp_slave.py"), std::to_string(m_port), "--late-ms",
                      std::to_string(lateMs), "--log", m_dir.file("requests.log")},
                     m_dir.file("slave.log"));
        const bool ready =
            waitUntil([this] { return udpAnswering("127.0.0.1", m_port) || !m_proc.running(); });
        if (!ready || !m_proc.running())
            throw std::runtime_error("UDP slave did not start; see " + m_dir.file("slave.log"));
    }
    UdpSlave(const UdpSlave&) = delete;
    UdpSlave& operator=(const UdpSlave&) = delete;

    int port() const { return m_port; }

    /// The frame addresses of the requests received so far, in order (the start-up probe included).
    std::vector<int> requests() const
    {
        std::vector<int> out;
        std::ifstream in(m_dir.file("requests.log"));
        int tid = 0;
        int address = 0;
        while (in >> tid >> address)
            out.push_back(address);
        return out;
    }

private:
    int m_port = 0;
    TempDir m_dir;
    Subprocess m_proc;
};

} // namespace peers
