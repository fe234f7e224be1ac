// A serial line (or a modem line once the call is connected) as a transport.
#pragma once

#include "LineClaim.h"
#include "Transport.h"

#include "mbmaster/mbmaster.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>

namespace mbmaster {

class SerialTransport final : public Transport, public std::enable_shared_from_this<SerialTransport>
{
public:
    enum class Role
    {
        Line,     ///< a serial line of its own
        ModemCall ///< a call is up on a modem line
    };

    /// A serial line is open when the connect call returns and reports nothing through the poster;
    /// slaves 1-247 and the broadcast.
    static constexpr LinkTraits kSerialLink{.name = "serial",
                                            .mbapFraming = false,
                                            .maxSlave = 247,
                                            .broadcast = true,
                                            .upAtOnce = true,
                                            .linkLostCode = MB_ERR_NOT_CONNECTED,
                                            .openedEvent = kNoEvent,
                                            .closedEvent = kNoEvent,
                                            .closedOnlyAfterUp = false,
                                            .droppedCallState = nullptr,
                                            .waitsPollDelay = true};
    /// A modem call: the dial record's window hears of the new link, and of the call dropping once it
    /// was up.
    static constexpr LinkTraits kModemLink{.name = "modem",
                                           .mbapFraming = false,
                                           .maxSlave = 247,
                                           .broadcast = true,
                                           .upAtOnce = false,
                                           .linkLostCode = MB_ERR_NOT_CONNECTED,
                                           .openedEvent = MB_EVENT_CALL_CONNECTED,
                                           .closedEvent = MB_EVENT_CALL_FAILED,
                                           .closedOnlyAfterUp = true,
                                           .droppedCallState = "Call dropped",
                                           .waitsPollDelay = true};

    /// Takes over `fd`, an open and configured line, and its claim (openSerialLine); the claim ends
    /// when the line is closed. Role ModemCall: a call is up on the line, and "NO CARRIER" from the
    /// modem or carrier loss ends the link.
    SerialTransport(asio::io_context& io, int fd, const MbSerialSettings& settings, Role role = Role::Line,
                    LineClaim claim = {});
    ~SerialTransport() override;

    const LinkTraits& traits() const override { return m_role == Role::ModemCall ? kModemLink : kSerialLink; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    void resync() override;
    void discardInput() override;
    uint32_t rtuGapUs() const override { return m_gapUs; }
    bool canWriteDirect() const override { return !m_rtsToggle && !m_dsrWait; }
    long writeDirect(const uint8_t* data, size_t size) override;
    /// A line of its own whose frames go out as they are: a modem call is read here, for the modem's
    /// "NO CARRIER" in the stream and its carrier watch.
    bool canReadDirect() const override { return m_role == Role::Line && canWriteDirect(); }
    int watchDescriptor() override;
    void leaveReadingToCaller() override;
    long readDirect(uint8_t* data, size_t size) override;
    void readFailed(const std::error_code& ec) override;
    bool inputPending() override;

private:
    void startRead();
    void waitForDsr();
    void raiseRtsThenWrite();
    void startWrite();
    /// Writes of a line left to the caller's reading: straight to the descriptor, the rest retried.
    void writeReleased();
    void release();
    void afterWrite(const std::error_code& ec);
    void waitForDrain(int attempts);
    void written(const std::error_code& ec);
    void fail(const std::error_code& ec);
    void watchCarrier();
    bool noCarrierIn(const uint8_t* data, size_t size);

    asio::posix::stream_descriptor m_line;
    LineClaim m_claim;
    asio::steady_timer m_writeTimer;
    asio::steady_timer m_carrierTimer;
    MbSerialSettings m_settings;
    Role m_role;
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
    // The caller reads the line: the descriptor is out of the I/O loop (no wake-up for each answer),
    // ours to close. Until then m_line owns it.
    bool m_released = false;
    bool m_releaseWanted = false;
    bool m_writing = false;                 // a frame is going out through the I/O loop
    int m_fd = -1;                          // the line, until it is closed
    std::chrono::milliseconds m_backoff{1}; // between tries of a write the line does not take
    std::array<uint8_t, 4096> m_in{};
};

} // namespace mbmaster
