// Telnet serial servers in front of a serial device (one end of a PtyPair, with a slave on the other):
// ser2net, the real one, and tests/peers/telnet_relay.py, ours, which can misbehave on request.
//
//     peers::PtyPair line;
//     peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
//     peers::Ser2net server(line.masterPath());          // server.port()
//     peers::TelnetRelay relay(line.masterPath());       // relay.port(), relay.log()
#pragma once

#include "peers/FreePort.h"
#include "peers/Subprocess.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace peers {

class Ser2net
{
public:
    /// `telnet` false: a raw TCP serial server. `line`: ser2net's speed/parity/bits/stop text.
    explicit Ser2net(const std::string& device, bool telnet = true, const std::string& line = "115200n81")
    {
        m_port = freeTcpPort();
        const std::string config = m_dir.file("ser2net.yaml");
        std::ofstream(config) << "connection: &con1\n"
                              << "    accepter: " << (telnet ? "telnet(rfc2217=false)," : "")
                              << "tcp,127.0.0.1," << m_port << "\n"
                              << "    enable: on\n"
                              << "    options:\n"
                              << "      kickolduser: true\n"
                              << "    connector: serialdev," << device << "," << line << ",local\n";
        m_proc.start({"/usr/sbin/ser2net", "-n", "-u", "-P", m_dir.file("ser2net.pid"), "-c", config},
                     m_dir.file("ser2net.log"));
        if (!waitUntil([this] { return tcpListening("127.0.0.1", m_port) || !m_proc.running(); }) ||
            !m_proc.running())
            throw std::runtime_error("ser2net did not start; see " + m_dir.file("ser2net.log"));
    }
    int port() const { return m_port; }
    void stop() { m_proc.stop(); }

private:
    int m_port = 0;
    TempDir m_dir;
    Subprocess m_proc;
};

class TelnetRelay
{
public:
    explicit TelnetRelay(const std::string& device, const std::string& host = "127.0.0.1") : m_host(host)
    {
        m_port = freeTcpPort(host);
        m_proc.start(
            {python(), peerScript("telnet_relay.py"), std::to_string(m_port), device, "--host", host},
            m_dir.file("relay.log"));
        if (!waitUntil([this] { return tcpListening(m_host, m_port) || !m_proc.running(); }) ||
            !m_proc.running())
            throw std::runtime_error("telnet relay did not start; see " + m_dir.file("relay.log"));
    }
    int port() const { return m_port; }
    /// What the relay printed: a line "got VERB OPTION" for every Telnet command it received.
    std::string log() const
    {
        std::ifstream in(m_dir.file("relay.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void stop() { m_proc.stop(); }

    /// Frame address of a read whose answer comes with Telnet trouble: kTrick + k (see the script).
    static constexpr int kTrick = 9100;

private:
    std::string m_host;
    int m_port = 0;
    TempDir m_dir;
    Subprocess m_proc;
};

} // namespace peers
