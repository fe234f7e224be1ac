// Modbus/UDP: the MBAP frame of modbus/TCP, one frame per datagram. There is no connection to make:
// the link is up once the server's address is known, and a datagram that is lost stays lost (the
// connection's time-out ends the request, and nothing is sent again). Only whole frames are handed on:
// a datagram whose MBAP length does not match its size, or that comes from another address, is dropped
// here, so the framer above sees every frame whole and matches answers by their transaction ids.
#pragma once

#include "Transport.h"

#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <memory>
#include <string>

namespace mbmaster {

class UdpTransport final : public Transport, public std::enable_shared_from_this<UdpTransport>
{
public:
    /// Reports as modbus/TCP does: any unit id, every request waits for its answer, the link record's
    /// window hears when the server's address is known and when the link ends.
    static constexpr LinkTraits kLink{.name = "modbus/UDP",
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

    /// Sends to `host` (address or name) and `service` (decimal port).
    UdpTransport(asio::io_context& io, std::string host, std::string service, uint32_t resolveTimeoutMs);

    const LinkTraits& traits() const override { return kLink; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    uint32_t rtuGapUs() const override { return 50'000; }

    /// Whether a datagram holds exactly one MBAP frame: protocol id 0 and a length (unit id and PDU)
    /// that Modbus allows and that ends where the datagram ends.
    static bool isWholeFrame(const uint8_t* data, size_t size);

private:
    void start(const asio::ip::udp::endpoint& server);
    void startRead();
    void fail(const std::error_code& ec);

    asio::ip::udp::socket m_socket;
    asio::ip::udp::resolver m_resolver;
    asio::steady_timer m_resolveTimer;
    std::string m_host;
    std::string m_service;
    uint32_t m_resolveTimeoutMs;
    TransportListener* m_listener = nullptr;
    asio::ip::udp::endpoint m_server;
    asio::ip::udp::endpoint m_sender;
    std::array<uint8_t, 2048> m_in{};
};

} // namespace mbmaster
