// A Hayes modem on a pty (tests/peers/hayes_modem.py) for dial-up tests. After CONNECT it relays the
// call to `relayDevice` (one end of a PtyPair with a slave on the other end).
//
//     peers::PtyPair line;
//     peers::PymodbusSlave slave(peers::PymodbusSlave::Rtu, line.slavePath());
//     peers::HayesModem modem(line.masterPath(), {.busy = {"5551"}});
//     MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
#pragma once

#include "peers/Subprocess.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace peers {

class HayesModem
{
public:
    struct Numbers
    {
        std::vector<std::string> busy;
        std::vector<std::string> noCarrier;
        std::vector<std::string> noDialtone;
        std::vector<std::string> noAnswer;
    };

    explicit HayesModem(const std::string& relayDevice) : HayesModem(relayDevice, Numbers()) {}
    HayesModem(const std::string& relayDevice, const Numbers& numbers)
    {
        std::vector<std::string> argv{python(), peerScript("hayes_modem.py"), devicePath(), relayDevice};
        const auto add = [&argv](const char* option, const std::vector<std::string>& list) {
            for (const std::string& n : list)
                argv.insert(argv.end(), {option, n});
        };
        add("--busy", numbers.busy);
        add("--no-carrier", numbers.noCarrier);
        add("--no-dialtone", numbers.noDialtone);
        add("--no-answer", numbers.noAnswer);
        m_proc.start(argv, m_dir.file("modem.log"));
        if (!waitUntil([this] { return std::filesystem::exists(devicePath()) || !m_proc.running(); }) ||
            !m_proc.running())
            throw std::runtime_error("modem did not start; see " + m_dir.file("modem.log"));
    }

    /// The modem's serial device: what the line device table points at.
    std::string devicePath() const { return m_dir.file("modem"); }
    /// What the modem did: lines "dial N", "busy", "connect", "hangup", "drop", "abort".
    std::string log() const
    {
        std::ifstream in(m_dir.file("modem.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// How often the log holds `text`.
    int count(const std::string& text) const
    {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    /// Waits until the log holds `text` (`times` times).
    bool waitFor(const std::string& text, int times = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const
    {
        return waitUntil([&] { return count(text) >= times; }, timeout);
    }
    /// The carrier of a connected call drops.
    void dropCarrier() { m_proc.signal(SIGUSR1); }

private:
    TempDir m_dir;
    Subprocess m_proc;
};

} // namespace peers
