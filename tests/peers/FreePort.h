// Loopback ports for peers: a port that nobody listens on right now, and a check that a server listens.
#pragma once

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

namespace detail {
inline bool fillAddress(const std::string& host, int port, sockaddr_storage& ss, socklen_t& len)
{
    std::memset(&ss, 0, sizeof ss);
    if (host.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof *a6;
        return inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1;
    }
    auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a4;
    return inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1;
}
} // namespace detail

/// A TCP port on `host` ("127.0.0.1" or "::1") that was free a moment ago; 0 on failure.
inline int freeTcpPort(const std::string& host = "127.0.0.1")
{
    sockaddr_storage ss;
    socklen_t len = 0;
    if (!detail::fillAddress(host, 0, ss, len))
        return 0;
    const int fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    ::close(fd);
    return port;
}

/// True when a TCP connect to host:port succeeds (the connection is closed again at once).
inline bool tcpListening(const std::string& host, int port)
{
    sockaddr_storage ss;
    socklen_t len = 0;
    if (!detail::fillAddress(host, port, ss, len))
        return false;
    const int fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
    ::close(fd);
    return ok;
}

/// A UDP port on `host` that was free a moment ago; 0 on failure.
inline int freeUdpPort(const std::string& host = "127.0.0.1")
{
    sockaddr_storage ss;
    socklen_t len = 0;
    if (!detail::fillAddress(host, 0, ss, len))
        return 0;
    const int fd = ::socket(ss.ss_family, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    ::close(fd);
    return port;
}

/// True when a modbus/UDP server on host:port answers a read of holding register 1 within 200 ms.
inline bool udpAnswering(const std::string& host, int port)
{
    sockaddr_storage ss;
    socklen_t len = 0;
    if (!detail::fillAddress(host, port, ss, len))
        return false;
    const int fd = ::socket(ss.ss_family, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    timeval tv{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    /* transaction id, protocol 0, length 6, unit 1, read holding registers from 0, one */
    const unsigned char request[] = {0x7F, 0x01, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    unsigned char answer[64];
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 &&
        ::send(fd, request, sizeof request, 0) > 0)
        ok = ::recv(fd, answer, sizeof answer, 0) >= 9 && answer[0] == 0x7F && answer[1] == 0x01;
    ::close(fd);
    return ok;
}

/// True when this machine has a usable IPv6 loopback.
inline bool hasIpv6Loopback()
{
    return freeTcpPort("::1") != 0;
}

} // namespace peers
