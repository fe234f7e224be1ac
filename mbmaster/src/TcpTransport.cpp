#include "TcpTransport.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <charconv>

#include <sys/socket.h>

namespace mbmaster {

TcpTransport::TcpTransport(asio::io_context& io, std::string host, std::string service,
                           uint32_t connectTimeoutMs, const LinkTraits& link)
    : m_link(link), m_socket(io), m_resolver(io), m_connectTimer(io), m_host(std::move(host)),
      m_service(std::move(service)), m_connectTimeoutMs(connectTimeoutMs)
{}

void TcpTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    m_connectTimer.expires_after(std::chrono::milliseconds(m_connectTimeoutMs));
    m_connectTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (!ec && self->m_listener && !self->m_connected) {
            // No answer to the connect in time: a host that is down, a port that drops SYNs.
            self->m_resolver.cancel();
            self->closeSocket();
            self->fail(asio::error::timed_out);
        }
    });
    // Numeric hosts need no name lookup; names go through getaddrinfo (IPv4 and IPv6).
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(m_host, ec);
    if (!ec) {
        unsigned port = 0;
        const auto [end, err] = std::from_chars(m_service.data(), m_service.data() + m_service.size(), port);
        if (err != std::errc() || end != m_service.data() + m_service.size() || port > 65535) {
            asio::post(m_socket.get_executor(),
                       [self = shared_from_this()] { self->fail(asio::error::invalid_argument); });
            return;
        }
        connect(asio::ip::tcp::resolver::results_type::create(
            asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)), m_host, m_service));
        return;
    }
    m_resolver.async_resolve(m_host, m_service, asio::ip::resolver_base::numeric_service,
                             [self = shared_from_this()](const std::error_code& ec,
                                                         asio::ip::tcp::resolver::results_type results) {
                                 if (!self->m_listener)
                                     return;
                                 if (ec)
                                     self->fail(ec);
                                 else
                                     self->connect(results);
                             });
}

void TcpTransport::connect(const asio::ip::tcp::resolver::results_type& endpoints)
{
    asio::async_connect(
        m_socket, endpoints,
        [self = shared_from_this()](const std::error_code& ec, const asio::ip::tcp::endpoint&) {
            if (!self->m_listener)
                return;
            if (ec) {
                self->fail(ec);
                return;
            }
            self->m_connected = true;
            self->m_connectTimer.cancel();
            std::error_code ignored;
            self->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            self->m_socket.non_blocking(true, ignored);
            self->m_directFd.store(self->m_socket.native_handle());
            self->startRead();
            self->m_listener->onOpened();
        });
}

void TcpTransport::fail(const std::error_code& ec)
{
    TransportListener* listener = m_listener;
    if (!listener)
        return;
    m_listener = nullptr;
    m_connectTimer.cancel();
    closeSocket();
    listener->onClosed(ec);
}

void TcpTransport::startRead()
{
    m_socket.async_read_some(asio::buffer(m_in),
                             [self = shared_from_this()](const std::error_code& ec, size_t n) {
                                 if (!self->m_listener)
                                     return;
                                 if (ec) {
                                     self->fail(ec);
                                     return;
                                 }
                                 self->m_listener->onData(self->m_in.data(), n);
                                 if (self->m_listener)
                                     self->startRead();
                             });
}

void TcpTransport::write(const uint8_t* data, size_t size)
{
    // One write per frame: some servers (pymodbus) drop a request split across two segments.
    asio::async_write(m_socket, asio::buffer(data, size),
                      [self = shared_from_this()](const std::error_code& ec, size_t) {
                          if (self->m_listener)
                              self->m_listener->onWritten(ec);
                      });
}

void TcpTransport::close()
{
    m_listener = nullptr;
    m_connectTimer.cancel();
    m_resolver.cancel();
    closeSocket();
}

void TcpTransport::closeSocket()
{
    std::lock_guard lock(m_fdMutex);
    m_directFd.store(-1);
    std::error_code ignored;
    if (m_socket.is_open())
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

long TcpTransport::writeDirect(const uint8_t* data, size_t size)
{
    std::lock_guard lock(m_fdMutex);
    const int fd = m_directFd.load();
    if (fd < 0) {
        errno = ENOTCONN;
        return -1;
    }
    long n;
    do
        n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace mbmaster
