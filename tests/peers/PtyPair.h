// A serial line for tests: a socat pty pair. One end for the master under test, the other for a slave.
// Ptys ignore the baud rate.
#pragma once

#include "peers/Subprocess.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace peers {

class PtyPair
{
public:
    PtyPair() { start(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    /// The end for the master (the library under test).
    std::string masterPath() const { return m_dir.file("ttyA"); }
    /// The end for the slave.
    std::string slavePath() const { return m_dir.file("ttyB"); }
    /// Ends the pair: both devices go away, as an unplugged adapter does.
    void stop() { m_proc.stop(); }
    /// Brings the pair up (again, after stop(): the same paths, new devices).
    void start()
    {
        m_proc.start({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + masterPath(),
                      "pty,raw,echo=0,link=" + slavePath()},
                     m_dir.file("socat.log"));
        if (!waitUntil([this] {
                return std::filesystem::exists(masterPath()) && std::filesystem::exists(slavePath());
            }))
            throw std::runtime_error("socat pty pair did not come up");
    }

    /// A scratch directory that lives as long as the pair.
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir; // declared first: removed after socat has stopped
    Subprocess m_proc;
};

} // namespace peers
