// A pymodbus 3.0.0 slave in a child process (tests/peers/pymodbus_slave.py), stopped when the object
// goes. TCP slaves get a free loopback port; serial slaves open the device they are given (one end of a
// PtyPair). The constructor returns once the slave is ready.
//
//     peers::PymodbusSlave tcp(peers::PymodbusSlave::Tcp);        // tcp.port() on 127.0.0.1
//     peers::PymodbusSlave tcp6(peers::PymodbusSlave::Tcp6);      // tcp6.port() on ::1
//     peers::PtyPair line;
//     peers::PymodbusSlave rtu(peers::PymodbusSlave::Rtu, line.slavePath());
//
// Data: coil n = n % 2, input n = (n % 3 == 0), holding register n = n, input register n = 7n mod 65536,
// where n is the address in the frame (0-based, n = 0 ... 65535, or up to Options::size - 1; beyond:
// exception 02).
#pragma once

#include "peers/FreePort.h"
#include "peers/Subprocess.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace peers {

class PymodbusSlave
{
public:
    enum Mode
    {
        Tcp,
        Tcp6,
        Tls, ///< modbus/TCP security on 127.0.0.1: Options::certFile and keyFile required
        Udp, ///< modbus/UDP on 127.0.0.1
        Rtu,
        Ascii
    };

    struct Options
    {
        /// Only these unit ids answer (others are dropped silently); empty: every unit id answers.
        std::vector<int> units;
        int baud = 115200;
        /// Points per table; a request beyond gets exception 02.
        int size = 65536;
        /// Of `units`, those whose tables start at address 1000: a read of the first points gets
        /// exception 02.
        std::vector<int> refusingUnits;
        /// Device identification objects (function 43/14) by pymodbus's names: "VendorName=Acme;...".
        std::string identity;
        /// Tls: the server's certificate and key (PEM); with clientCa it asks for a client certificate
        /// and verifies it against that CA.
        std::string certFile;
        std::string keyFile;
        std::string clientCa;
    };

    explicit PymodbusSlave(Mode mode, std::string device = {})
        : PymodbusSlave(mode, std::move(device), Options())
    {}
    PymodbusSlave(Mode mode, std::string device, Options options)
        : m_mode(mode), m_device(std::move(device)), m_options(std::move(options))
    {
        start();
    }
    PymodbusSlave(const PymodbusSlave&) = delete;
    PymodbusSlave& operator=(const PymodbusSlave&) = delete;

    /// TCP or UDP port (Tcp, Tcp6, Tls, Udp), 0 for serial slaves.
    int port() const { return m_port; }
    /// "127.0.0.1" or "::1" for TCP slaves.
    std::string host() const { return m_mode == Tcp6 ? "::1" : "127.0.0.1"; }
    pid_t pid() const { return m_proc.pid(); }
    /// The slave's console output (pymodbus logs every client disconnect as an error: not a failure).
    std::string logPath() const { return m_dir.file("slave.log"); }

    void stop() { m_proc.stop(); }
    /// Stops and starts again, on the same port or device (the ASCII slave after a bad LRC, PEERS.md).
    void restart()
    {
        m_proc.stop();
        start();
    }
    /// Makes the slave fall silent (SIGSTOP) or speak again (SIGCONT).
    void pause() { m_proc.signal(SIGSTOP); }
    void resume() { m_proc.signal(SIGCONT); }

private:
    void start()
    {
        std::vector<std::string> argv{python(), peerScript("pymodbus_slave.py")};
        switch (m_mode) {
        case Tcp:
        case Tcp6:
        case Tls:
            for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt)
                m_port = freeTcpPort(host());
            if (m_port == 0)
                throw std::runtime_error("no free port");
            argv.insert(argv.end(),
                        {m_mode == Tls ? "tls" : "tcp", std::to_string(m_port), "--host", host()});
            if (m_mode == Tls) {
                argv.insert(argv.end(), {"--cert", m_options.certFile, "--key", m_options.keyFile});
                if (!m_options.clientCa.empty())
                    argv.insert(argv.end(), {"--client-ca", m_options.clientCa});
            }
            break;
        case Udp:
            for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt)
                m_port = freeUdpPort(host());
            if (m_port == 0)
                throw std::runtime_error("no free port");
            argv.insert(argv.end(), {"udp", std::to_string(m_port), "--host", host()});
            break;
        case Rtu:
        case Ascii:
            std::filesystem::remove(readyFile());
            argv.insert(argv.end(), {m_mode == Rtu ? "rtu" : "ascii", m_device, "--ready-file", readyFile()});
            break;
        }
        argv.insert(argv.end(),
                    {"--baud", std::to_string(m_options.baud), "--size", std::to_string(m_options.size)});
        if (!m_options.units.empty()) {
            std::string units;
            for (int u : m_options.units)
                units += (units.empty() ? "" : ",") + std::to_string(u);
            argv.insert(argv.end(), {"--units", units});
        }
        if (!m_options.refusingUnits.empty()) {
            std::string units;
            for (int u : m_options.refusingUnits)
                units += (units.empty() ? "" : ",") + std::to_string(u);
            argv.insert(argv.end(), {"--refusing-units", units});
        }
        if (!m_options.identity.empty())
            argv.insert(argv.end(), {"--identity", m_options.identity});
        m_proc.start(argv, logPath());
        const bool ready =
            m_mode == Udp ? waitUntil([this] { return udpAnswering(host(), m_port) || !m_proc.running(); },
                                      std::chrono::milliseconds(15000))
            : (m_mode == Tcp || m_mode == Tcp6 || m_mode == Tls)
                ? waitUntil([this] { return tcpListening(host(), m_port) || !m_proc.running(); },
                            std::chrono::milliseconds(15000))
                : waitUntil([this] { return std::filesystem::exists(readyFile()) || !m_proc.running(); },
                            std::chrono::milliseconds(15000));
        if (!ready || !m_proc.running())
            throw std::runtime_error("pymodbus slave did not start; see " + logPath());
    }

    std::string readyFile() const { return m_dir.file("serial-open"); }

    Mode m_mode;
    std::string m_device;
    Options m_options;
    int m_port = 0;
    TempDir m_dir;
    Subprocess m_proc;
};

} // namespace peers
