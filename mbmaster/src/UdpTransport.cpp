#include "UdpTransport.h"

#include "Pdu.h"

#include <asio/post.hpp>

#include <charconv>

namespace mbmaster {

UdpTransport::UdpTransport(asio::io_context& io, std::string host, std::string service,
                           uint32_t resolveTimeoutMs)
    : m_socket(io), m_resolver(io), m_resolveTimer(io), m_host(std::move(host)),
      m_service(std::move(service)), m_resolveTimeoutMs(resolveTimeoutMs)
{}

bool UdpTransport::isWholeFrame(const uint8_t* data, size_t size)
{
    /* transaction id, protocol id 0, length of unit id + PDU, unit id, function code */
    if (size < 8 || data[2] != 0 || data[3] != 0)
        return false;
    const size_t length = size_t(data[4]) << 8 | data[5];
    return length >= 2 && length <= 1 + kMaxPdu && size == 6 + length;
}

void UdpTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(m_host, ec);
    if (!ec) {
        unsigned port = 0;
        const auto [end, err] = std::from_chars(m_service.data(), m_service.data() + m_service.size(), port);
        if (err != std::errc() || end != m_service.data() + m_service.size() || port == 0 || port > 65535) {
            asio::post(m_socket.get_executor(),
                       [self = shared_from_this()] { self->fail(asio::error::invalid_argument); });
            return;
        }
        const asio::ip::udp::endpoint server(address, static_cast<unsigned short>(port));
        // Up from the next turn of the I/O thread, as a TCP link is once connected.
        asio::post(m_socket.get_executor(), [self = shared_from_this(), server] {
            if (self->m_listener)
                self->start(server);
        });
        return;
    }
    m_resolveTimer.expires_after(std::chrono::milliseconds(m_resolveTimeoutMs));
    m_resolveTimer.async_wait([self = shared_from_this()](const std::error_code& e) {
        if (!e && self->m_listener && !self->m_socket.is_open()) {
            self->m_resolver.cancel();
            self->fail(asio::error::timed_out);
        }
    });
    m_resolver.async_resolve(
        m_host, m_service, asio::ip::resolver_base::numeric_service,
        [self = shared_from_this()](const std::error_code& e, asio::ip::udp::resolver::results_type results) {
            if (!self->m_listener)
                return;
            self->m_resolveTimer.cancel();
            if (e)
                self->fail(e);
            else if (results.empty())
                self->fail(asio::error::host_not_found);
            else
                self->start(results.begin()->endpoint());
        });
}

void UdpTransport::start(const asio::ip::udp::endpoint& server)
{
    std::error_code ec;
    m_socket.open(server.protocol(), ec);
    // Connected: the system delivers only the server's datagrams and sends to it by default.
    if (!ec)
        m_socket.connect(server, ec);
    if (ec) {
        fail(ec);
        return;
    }
    m_server = server;
    startRead();
    m_listener->onOpened();
}

void UdpTransport::startRead()
{
    m_socket.async_receive_from(
        asio::buffer(m_in), m_sender, [self = shared_from_this()](const std::error_code& ec, size_t n) {
            if (!self->m_listener)
                return;
            if (ec == asio::error::operation_aborted)
                return;
            // An unreachable port reported by ICMP is no answer, and the link goes on; other errors end it.
            if (ec && ec != asio::error::connection_refused) {
                self->fail(ec);
                return;
            }
            // Datagrams of another sender or that hold no whole frame are dropped.
            if (!ec && self->m_sender == self->m_server && isWholeFrame(self->m_in.data(), n))
                self->m_listener->onData(self->m_in.data(), n);
            if (self->m_listener)
                self->startRead();
        });
}

void UdpTransport::write(const uint8_t* data, size_t size)
{
    // The whole MBAP frame in one datagram.
    m_socket.async_send(
        asio::buffer(data, size), [self = shared_from_this()](const std::error_code& ec, size_t) {
            // A refused earlier datagram may be reported on this send: it is no failure of this one.
            const std::error_code result = ec == asio::error::connection_refused ? std::error_code() : ec;
            if (self->m_listener)
                self->m_listener->onWritten(result);
        });
}

void UdpTransport::fail(const std::error_code& ec)
{
    TransportListener* listener = m_listener;
    if (!listener)
        return;
    m_listener = nullptr;
    m_resolveTimer.cancel();
    std::error_code ignored;
    m_socket.close(ignored);
    listener->onClosed(ec);
}

void UdpTransport::close()
{
    m_listener = nullptr;
    m_resolveTimer.cancel();
    m_resolver.cancel();
    std::error_code ignored;
    m_socket.close(ignored);
}

} // namespace mbmaster
