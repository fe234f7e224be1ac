// A call through a Hayes modem on a serial device: AT commands, the dial, the modem's result codes.
// Once CONNECT comes the line becomes a connection of its own (a serial transport in the modem call role) and
// the call reports event 1 with that connection's handle; BUSY, NO CARRIER, NO DIALTONE, NO ANSWER,
// ERROR or silence report event 2. Everything but markClosed() runs on the I/O thread.
#pragma once

#include "Connection.h"
#include "LineClaim.h"

#include "mbmaster/mbmaster.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace mbmaster {

class Engine;

class ModemCall final : public std::enable_shared_from_this<ModemCall>
{
public:
    /// Line settings of the modem's serial side (the DTE rate; the modem adapts to the line).
    static MbSerialSettings lineSettings();
    /// How long the modem may take to answer an AT command (the dial: Engine::dialTimeout()).
    static constexpr int kCommandTimeoutMs = 3000;

    /// Takes over `fd`, the modem's line, and `claim`, the line's claim (openSerialLine).
    ModemCall(Engine& engine, MbHandle handle, int fd, LineClaim claim, std::string path,
              const MbDialRecord& dial);

    MbHandle handle() const { return m_handle; }
    const std::string& path() const { return m_path; }
    /// True while the call holds its line: dialling, or connected with the link up.
    bool holdsLine() const;

    void start();
    /// Hangs up: stops a dial in progress, or ends the connected link. No event follows.
    void abort();
    /// No event comes after this returns.
    void markClosed();

private:
    enum class Phase
    {
        Init,
        Dialing,
        Connected,
        Ended
    };
    void send(const std::string& command);
    void read();
    void onLine(const std::string& line);
    void arm(int ms);
    void fail(const std::string& state);
    void connect();
    void postEvent(int64_t event, int64_t lparam);

    Engine& m_engine;
    const MbHandle m_handle;
    const std::string m_path;
    const std::string m_number;
    const MbDialRecord m_dial;
    asio::posix::stream_descriptor m_line;
    LineClaim m_claim; // handed on to the link once the call is up
    asio::steady_timer m_timer;
    std::atomic<Phase> m_phase{Phase::Init};
    std::string m_out;
    std::string m_text;
    std::array<uint8_t, 256> m_in{};
    std::weak_ptr<Connection> m_link;
    std::mutex m_eventMutex;
    bool m_closed = false;
};

} // namespace mbmaster
