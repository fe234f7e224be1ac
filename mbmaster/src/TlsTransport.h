// Modbus/TCP Security: the MBAP frames of modbus/TCP inside TLS 1.2 or later. The server's certificate
// is checked against a CA file (or the system's store) and the host it was reached by; a client
// certificate and key are offered when given. Why a handshake failed is kept as text.
#pragma once

#include "Transport.h"

#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace mbmaster {

struct TlsFiles
{
    std::string caFile;   ///< empty: the system's store
    std::string certFile; ///< empty: no client certificate
    std::string keyFile;  ///< empty: the key is in certFile
};

class TlsTransport final : public Transport, public std::enable_shared_from_this<TlsTransport>
{
public:
    /// Reports as modbus/TCP does.
    static constexpr LinkTraits kLink{.name = "modbus/TCP security",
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

    TlsTransport(asio::io_context& io, std::string host, std::string service, TlsFiles files,
                 uint32_t connectTimeoutMs);
    ~TlsTransport() override;

    const LinkTraits& traits() const override { return kLink; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    uint32_t rtuGapUs() const override { return 50'000; }
    std::string failureText(const std::error_code& ec) const override;

private:
    void connect(const asio::ip::tcp::resolver::results_type& endpoints);
    void handshake();
    void opened();
    void startRead();
    void fail(const std::error_code& ec);
    void closeSocket();
    bool prepareContext(std::string& why);
    static int onNewSession(struct ssl_st* ssl, struct ssl_session_st* session);
    static int onCertificateRequest(struct ssl_st* ssl, void* arg);

    asio::io_context& m_io;
    asio::ssl::context m_context;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket>> m_stream;
    asio::ip::tcp::resolver m_resolver;
    asio::steady_timer m_connectTimer;
    asio::steady_timer m_acceptTimer;
    std::string m_host;
    std::string m_service;
    TlsFiles m_files;
    uint32_t m_connectTimeoutMs;
    TransportListener* m_listener = nullptr;
    bool m_connected = false;
    bool m_handshaken = false;
    bool m_opened = false;
    bool m_certificateRequested = false; // the server asked for a client certificate
    long m_verifyResult = 0;             // X509_V_OK, or why the server's certificate was refused
    std::string m_why;                   // a reason found before any error code (a file that does not load)
    std::array<uint8_t, 4096> m_in{};
};

} // namespace mbmaster
