// Our own slave (tests/peers/fixture_slave.py) in a child process: the Daniel/Enron/Omni 32-bit
// registers, and reads of holding registers 9001 and up that answer wrongly on purpose (the script's
// doc string lists them). Stopped when the object goes.
//
//     peers::PtyPair line;
//     peers::FixtureSlave daniel(peers::FixtureSlave::Rtu, line.slavePath(), {.daniel = true});
//     peers::FixtureSlave bad(peers::FixtureSlave::Tcp);   // bad.port() on 127.0.0.1
#pragma once

#include "peers/FreePort.h"
#include "peers/Subprocess.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace peers {

class FixtureSlave
{
public:
    enum Mode
    {
        Rtu,
        Ascii,
        Tcp,
        RtuOverTcp,  ///< RTU frames on a plain TCP socket
        AsciiOverTcp ///< ASCII frames on a plain TCP socket
    };

    struct Options
    {
        bool daniel = false;
        int slave = 1;
        int lateMs = 400; ///< how late the answer to the misbehaving read 9016 comes
    };

    /// The frame address of a misbehaving read: register number kTrick + 1 + k on the wire is 9000 + k.
    static constexpr int kTrick = 9000;

    explicit FixtureSlave(Mode mode, std::string device = {})
        : FixtureSlave(mode, std::move(device), Options())
    {}
    FixtureSlave(Mode mode, std::string device, Options options)
        : m_mode(mode), m_device(std::move(device)), m_options(options)
    {
        std::vector<std::string> argv{python(), peerScript("fixture_slave.py")};
        if (overTcp()) {
            m_port = freeTcpPort();
            argv.insert(argv.end(), {mode == Tcp          ? "tcp"
                                     : mode == RtuOverTcp ? "rtu+tcp"
                                                          : "ascii+tcp",
                                     std::to_string(m_port)});
        } else {
            argv.insert(argv.end(), {mode == Rtu ? "rtu" : "ascii", m_device, "--ready-file", readyFile()});
        }
        argv.insert(argv.end(), {"--slave", std::to_string(options.slave)});
        argv.insert(argv.end(), {"--late-ms", std::to_string(options.lateMs)});
        if (options.daniel)
            argv.push_back("--daniel");
        m_proc.start(argv, m_dir.file("slave.log"));
        const bool ready = waitUntil([this] {
            if (!m_proc.running())
                return true;
            return overTcp() ? tcpListening("127.0.0.1", m_port) : std::filesystem::exists(readyFile());
        });
        if (!ready || !m_proc.running())
            throw std::runtime_error("fixture slave did not start; see " + m_dir.file("slave.log"));
    }

    bool overTcp() const { return m_mode == Tcp || m_mode == RtuOverTcp || m_mode == AsciiOverTcp; }
    int port() const { return m_port; }
    pid_t pid() const { return m_proc.pid(); }
    void stop() { m_proc.stop(); }

private:
    std::string readyFile() const { return m_dir.file("serial-open"); }

    Mode m_mode;
    std::string m_device;
    Options m_options;
    int m_port = 0;
    TempDir m_dir;
    Subprocess m_proc;
};

} // namespace peers
