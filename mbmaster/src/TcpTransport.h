// modbus/TCP and Telnet links ride on a TCP socket: connected by address or by a host name that the
// resolver turns into IPv4 and IPv6 addresses (tried in order).
#pragma once

#include "Transport.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace mbmaster {

class TcpTransport final : public Transport, public std::enable_shared_from_this<TcpTransport>
{
public:
    /// modbus/TCP: any unit id, no broadcast (every request waits for its answer); the link record's
    /// window hears when the link is up and when it ends or the connect fails.
    static constexpr LinkTraits kLink{.name = "modbus/TCP",
                                      .mbapFraming = true,
                                      .maxSlave = 255,
                                      .broadcast = false,
                                      .upAtOnce = false,
                                      .linkLostCode = MB_ERR_SERVER_NOT_AVAILABLE,
                                      .openedEvent = MB_EVENT_LINK_ESTABLISHED,
                                      .closedEvent = MB_EVENT_LINK_TERMINATED,
                                      .closedOnlyAfterUp = false,
                                      .droppedCallState = nullptr,
                                      .waitsPollDelay = false};

    /// The serial framings over a plain TCP socket (the "raw" mode of serial-to-Ethernet gateways): the
    /// slaves and broadcast of a serial line, the events of a network link.
    static constexpr LinkTraits kRawLink{.name = "TCP serial",
                                         .mbapFraming = false,
                                         .maxSlave = 247,
                                         .broadcast = true,
                                         .upAtOnce = false,
                                         .linkLostCode = MB_ERR_SERVER_NOT_AVAILABLE,
                                         .openedEvent = MB_EVENT_LINK_ESTABLISHED,
                                         .closedEvent = MB_EVENT_LINK_TERMINATED,
                                         .closedOnlyAfterUp = false,
                                         .droppedCallState = nullptr,
                                         .waitsPollDelay = true};

    /// Connects to `host` (address or name) and `service` (decimal port); `link` says what the socket
    /// carries (kLink or kRawLink).
    TcpTransport(asio::io_context& io, std::string host, std::string service, uint32_t connectTimeoutMs,
                 const LinkTraits& link = kLink);

    const LinkTraits& traits() const override { return m_link; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    /// A serial server relays a serial line through the network: gaps of a few milliseconds mean
    /// nothing there. Answers end at the length the framer computes; silence ends only raw frames.
    uint32_t rtuGapUs() const override { return 50'000; }
    bool canWriteDirect() const override { return true; }
    long writeDirect(const uint8_t* data, size_t size) override;
    bool canReadDirect() const override { return m_link.mbapFraming; }
    int watchDescriptor() override;
    void leaveReadingToCaller() override;
    long readDirect(uint8_t* data, size_t size) override;
    void readFailed(const std::error_code& ec) override;

private:
    void connect(const asio::ip::tcp::resolver::results_type& endpoints);
    void startRead();
    void fail(const std::error_code& ec);
    void closeSocket();
    /// Takes the descriptor out of the I/O thread's reactor once no write of it is pending.
    void release();
    /// Sends what is left of the frames given to write() on a released descriptor, in order.
    void flush();

    const LinkTraits& m_link;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::resolver m_resolver;
    asio::steady_timer m_connectTimer;
    std::string m_host;
    std::string m_service;
    uint32_t m_connectTimeoutMs;
    TransportListener* m_listener = nullptr;
    bool m_connected = false;
    std::mutex m_fdMutex;            // the descriptor against writeDirect() from other threads
    std::atomic<int> m_directFd{-1}; // the connected socket, -1 before and after
    std::array<uint8_t, 4096> m_in{};
    // Reading left to the caller: the descriptor is no longer asio's (no wake-up of the I/O thread for
    // every answer), and writes that cannot go out at once are retried by a timer.
    bool m_writing = false;       // an asio write is pending
    bool m_releaseWanted = false; // leaveReadingToCaller() came
    bool m_released = false;      // the descriptor is ours: m_directFd
    asio::steady_timer m_retryTimer;
    std::vector<uint8_t> m_unsent;       // written on a released descriptor, not yet taken by the socket
    std::atomic<bool> m_flushing{false}; // m_unsent is being sent: direct writes wait behind it
    std::chrono::milliseconds m_backoff{1};
};

} // namespace mbmaster
