// A serial line (or a modem line once the call is connected) as a transport.
#pragma once

#include "Transport.h"

#include "mbmaster/mbmaster.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>

namespace mbmaster {

class SerialTransport final : public Transport, public std::enable_shared_from_this<SerialTransport>
{
public:
    /// Takes over `fd`, an open and configured line (openSerialLine). `kind` Modem: a call is up on
    /// the line, and "NO CARRIER" from the modem or carrier loss ends the link.
    SerialTransport(asio::io_context& io, int fd, const MbSerialSettings& settings, Kind kind = Kind::Serial);
    ~SerialTransport() override;

    Kind kind() const override { return m_kind; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    void resync() override;
    uint32_t rtuGapUs() const override { return m_gapUs; }
    bool canWriteDirect() const override { return !m_rtsToggle && !m_dsrWait; }
    long writeDirect(const uint8_t* data, size_t size) override;

private:
    void startRead();
    void waitForDsr();
    void raiseRtsThenWrite();
    void startWrite();
    void afterWrite(const std::error_code& ec);
    void waitForDrain(int attempts);
    void written(const std::error_code& ec);
    void fail(const std::error_code& ec);
    void watchCarrier();
    bool noCarrierIn(const uint8_t* data, size_t size);

    asio::posix::stream_descriptor m_line;
    asio::steady_timer m_writeTimer;
    asio::steady_timer m_carrierTimer;
    MbSerialSettings m_settings;
    Kind m_kind;
    uint32_t m_gapUs;
    bool m_rtsToggle = false;
    bool m_dsrWait = false;
    TransportListener* m_listener = nullptr;
    const uint8_t* m_out = nullptr;
    size_t m_outSize = 0;
    unsigned m_writeGeneration = 0;
    size_t m_carrierMatch = 0;
    std::mutex m_fdMutex;            // the descriptor against writeDirect() from other threads
    std::atomic<int> m_directFd{-1}; // the open line while reading goes on, else -1
    std::array<uint8_t, 4096> m_in{};
};

} // namespace mbmaster
