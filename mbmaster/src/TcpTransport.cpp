/*
 * Connects a TCP socket to a host, given as an address or as a name resolved by asio, under a
 * connect timer, then reads through asio and hands each chunk to the listener. Writes go out
 * through asio until the caller takes over reading with leaveReadingToCaller(). After a pending
 * write ends, the socket is then released from asio, and readDirect(), writeDirect() and flush()
 * use the raw descriptor with non-blocking calls under m_fdMutex. A null m_listener is the stop
 * mark every pending handler checks: fail() clears it and reports onClosed once, while close()
 * clears it without any report.
 */
#include "TcpTransport.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <charconv>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mbmaster {

TcpTransport::TcpTransport(asio::io_context& io, std::string host, std::string service,
                           uint32_t connectTimeoutMs, const LinkTraits& link)
    : m_link(link), m_socket(io), m_resolver(io), m_connectTimer(io), m_host(std::move(host)),
      m_service(std::move(service)), m_connectTimeoutMs(connectTimeoutMs), m_retryTimer(io)
{}

void TcpTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    // The timer starts before resolving, so it covers the name lookup as well as the connect; it
    // acts only while m_connected is still false.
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
        // "502" gives port 502; "502x" fails the end check and "70000" fails the range check.
        const auto [end, err] = std::from_chars(m_service.data(), m_service.data() + m_service.size(), port);
        if (err != std::errc() || end != m_service.data() + m_service.size() || port > 65535) {
            // Posted so the listener hears of the failure after open() has returned, not from
            // inside it.
            asio::post(m_socket.get_executor(),
                       [self = shared_from_this()] { self->fail(asio::error::invalid_argument); });
            return;
        }
        // A one-entry result list lets numeric hosts take the same connect path as resolved names.
        connect(asio::ip::tcp::resolver::results_type::create(
            asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)), m_host, m_service));
        return;
    }
    // numeric_service: the service must be a port number, not a service name.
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
    // async_connect tries the endpoints in order, and the first that answers is used.
    asio::async_connect(
        m_socket, endpoints,
        [self = shared_from_this()](const std::error_code& ec, const asio::ip::tcp::endpoint&) {
            if (!self->m_listener)
                return;
            if (ec) {
                self->fail(ec);
                return;
            }
            // Set before the cancel: a timer handler already queued sees the link up and does
            // nothing.
            self->m_connected = true;
            self->m_connectTimer.cancel();
            std::error_code ignored;
            self->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            // The later direct recv and send calls never block on this descriptor.
            self->m_socket.non_blocking(true, ignored);
            self->m_directFd.store(self->m_socket.native_handle());
            self->startRead();
            self->m_listener->onOpened();
        });
}

void TcpTransport::fail(const std::error_code& ec)
{
    // The listener is cleared before onClosed, so a second failure, such as the timer and a
    // connect error together, reports nothing.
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
                                     // Released to the caller: the read was cancelled, the link goes on.
                                     if (!self->m_released)
                                         self->fail(ec);
                                     return;
                                 }
                                 self->m_listener->onData(self->m_in.data(), n);
                                 // onData may close the link or release the socket, so both are
                                 // checked again before the next read.
                                 if (self->m_listener && !self->m_released)
                                     self->startRead();
                             });
}

void TcpTransport::write(const uint8_t* data, size_t size)
{
    if (m_released) {
        // While a flush runs, the new bytes join its queue and go out in order on its next try.
        m_unsent.insert(m_unsent.end(), data, data + size);
        if (!m_flushing.exchange(true)) {
            m_backoff = std::chrono::milliseconds(1);
            flush();
        }
        return;
    }
    // One write per frame: some servers (pymodbus) drop a request split across two segments.
    m_writing = true;
    // asio::buffer refers to the caller's bytes, so they must stay valid until the handler runs.
    asio::async_write(m_socket, asio::buffer(data, size),
                      [self = shared_from_this()](const std::error_code& ec, size_t) {
                          self->m_writing = false;
                          if (!self->m_listener)
                              return;
                          self->m_listener->onWritten(ec);
                          // A release asked for during the write is carried out here, once the
                          // write has finished.
                          if (self->m_releaseWanted && self->m_listener)
                              self->release();
                      });
}

void TcpTransport::flush()
{
    const long n = onDirectDescriptor(m_fdMutex, m_directFd, ENOTCONN, [&](int fd) {
        // MSG_NOSIGNAL: a peer that has closed gives EPIPE instead of a signal.
        return ::send(fd, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    });
    std::error_code ec;
    // EAGAIN keeps the bytes for a retry; any other error drops the queue and is reported through
    // onWritten.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ec = std::error_code(errno, asio::error::get_system_category());
        m_unsent.clear();
    } else if (n > 0) {
        // If 10 bytes are queued and the socket takes 4, the other 6 wait, and the backoff starts
        // again at 1 ms.
        m_unsent.erase(m_unsent.begin(), m_unsent.begin() + n);
        m_backoff = std::chrono::milliseconds(1);
    }
    if (m_unsent.empty()) {
        m_flushing.store(false);
        // The listener hears of it later, as from an asio write: it may hold its own lock now.
        asio::post(m_socket.get_executor(), [self = shared_from_this(), ec] {
            if (self->m_listener)
                self->m_listener->onWritten(ec);
        });
        return;
    }
    // A peer that reads nothing: looked at again, less and less often, until it does or the link ends.
    m_retryTimer.expires_after(m_backoff);
    // The waits run 1, 2, 4, 8, 16, 32 ms, then 50 ms from then on.
    m_backoff = std::min(2 * m_backoff, std::chrono::milliseconds(50));
    m_retryTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (!ec && self->m_listener)
            self->flush();
    });
}

int TcpTransport::watchDescriptor()
{
    std::lock_guard lock(m_fdMutex);
    const int fd = m_directFd.load();
    // The caller gets its own copy to poll and closes that copy itself; it gets -1 before the
    // connect and after close.
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void TcpTransport::leaveReadingToCaller()
{
    // Works only on a connected link, and only once.
    if (!m_listener || !m_connected || m_released)
        return;
    m_releaseWanted = true;
    if (!m_writing)
        release();
}

void TcpTransport::release()
{
    std::lock_guard lock(m_fdMutex);
    if (m_released || m_directFd.load() < 0)
        return;
    // The pending read ends with operation_aborted; the descriptor stays open, now ours.
    std::error_code ec;
    m_socket.release(ec);
    // If the release fails, asio keeps the descriptor and reading stays with the I/O loop.
    if (!ec)
        m_released = true;
}

long TcpTransport::readDirect(uint8_t* data, size_t size)
{
    return onDirectDescriptor(m_fdMutex, m_directFd, ENOTCONN,
                              [&](int fd) { return ::recv(fd, data, size, MSG_DONTWAIT); });
}

void TcpTransport::readFailed(const std::error_code& ec)
{
    fail(ec);
}

void TcpTransport::close()
{
    // With no listener left, no pending handler reports anything, so close() gives no onClosed.
    m_listener = nullptr;
    m_connectTimer.cancel();
    m_resolver.cancel();
    closeSocket();
}

void TcpTransport::closeSocket()
{
    std::lock_guard lock(m_fdMutex);
    m_retryTimer.cancel();
    m_unsent.clear();
    m_flushing.store(false);
    // The exchange, made under the mutex, stops direct readers and writers before the descriptor
    // goes away.
    const int fd = m_directFd.exchange(-1);
    // A released descriptor is no longer asio's, so it is shut down and closed here.
    if (m_released) {
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        return;
    }
    std::error_code ignored;
    if (m_socket.is_open())
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

long TcpTransport::writeDirect(const uint8_t* data, size_t size)
{
    // Behind bytes still waiting to go out on the I/O thread, a frame takes its turn there.
    if (m_flushing.load()) {
        // The caller sees a busy socket and tries again, so a direct frame never overtakes queued
        // bytes.
        errno = EAGAIN;
        return -1;
    }
    return onDirectDescriptor(m_fdMutex, m_directFd, ENOTCONN,
                              [&](int fd) { return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

} // namespace mbmaster
