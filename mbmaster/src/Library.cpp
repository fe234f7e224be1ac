// The 23 operations of the public header, on the Engine's one I/O thread.
#include "mbmaster/mbmaster.h"

#include "Connection.h"
#include "Engine.h"
#include "ModemCall.h"
#include "SerialLine.h"
#include "SerialTransport.h"
#include "TcpTransport.h"
#include "TelnetTransport.h"
#include "TlsTransport.h"
#include "UdpTransport.h"

#include <asio/post.hpp>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>

using mbmaster::Connection;
using mbmaster::ConnectionConfig;
using mbmaster::Engine;
using mbmaster::Transport;

namespace {

// A connect that gets no answer ends after this long (a host that is down, a port that drops SYNs).
constexpr uint32_t kConnectTimeoutMs = 10000;

// The connection is registered with the Engine before its start is posted, so the returned handle
// can be looked up at once. The posted lambda holds a shared_ptr, so the connection outlives a
// close made before start runs on the I/O thread.
MbHandle startConnection(std::shared_ptr<Transport> transport, const ConnectionConfig& config)
{
    Engine& engine = Engine::instance();
    auto connection = std::make_shared<Connection>(engine, engine.newHandle(), std::move(transport), config);
    engine.add(connection);
    asio::post(engine.io(), [connection] { connection->start(); });
    return connection->handle();
}

// Why the last serial connect call or dial of this thread failed to open its line.
thread_local std::string t_openError;

// Only ports 1 to 255 with settings given go ahead. Every -1 return records its reason in this
// thread's t_openError, and success clears it. A timeout of zero or below becomes 1000 ms, so 0 or
// -5 both give 1000.
MbHandle connectSerial(int protocol, int comPort, int timeoutMs, const MbSerialSettings* settings)
{
    if (!settings || comPort < 1 || comPort > 255) {
        t_openError = "no such COM port";
        return -1;
    }
    Engine& engine = Engine::instance();
    std::string error;
    // Filled in by openSerialLine and then moved into the SerialTransport along with the
    // descriptor.
    mbmaster::LineClaim claim;
    const int fd = mbmaster::openSerialLine(engine.comPortPath(comPort), *settings, error, claim);
    if (fd < 0) {
        t_openError = error;
        return -1;
    }
    t_openError.clear();
    ConnectionConfig config;
    config.protocol = protocol;
    config.timeoutMs = timeoutMs > 0 ? uint32_t(timeoutMs) : 1000;
    return startConnection(std::make_shared<mbmaster::SerialTransport>(engine.io(), fd, *settings,
                                                                       mbmaster::SerialTransport::Role::Line,
                                                                       std::move(claim)),
                           config);
}

// Picks the transport connectNetwork builds: Telnet wraps a TCP transport, and RawSerial is a TCP
// transport with the kRawLink flag.
enum class NetworkLink
{
    ModbusTcp,
    Telnet,
    RawSerial,
    Tls,
    Udp
};

// Returns -1 without touching t_openError for a null link, an empty host, a host over 200
// characters or an empty service. Brackets are stripped only around something, so "[::1]" becomes
// "::1" while "[]" stays as it is.
MbHandle connectNetwork(NetworkLink kind, std::string host, std::string service, const MbLinkRecord* link,
                        mbmaster::TlsFiles files = {})
{
    if (!link || host.empty() || host.size() > 200 || service.empty())
        return -1;
    // "[::1]" as in URLs: the address inside the brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    Engine& engine = Engine::instance();
    ConnectionConfig config;
    config.protocol = link->protocol;
    // Zero in the record means default: a timeout of 0 becomes 1000 ms, and a message of 0 becomes
    // MB_MSG_CONNECTION_EVENT. The window is taken as given.
    config.timeoutMs = link->timeoutMs ? link->timeoutMs : 1000;
    config.window = link->window;
    config.message = link->message ? link->message : MB_MSG_CONNECTION_EVENT;
    std::shared_ptr<Transport> transport;
    switch (kind) {
    case NetworkLink::ModbusTcp:
    case NetworkLink::Telnet:
        // Telnet reuses the same TCP transport and then wraps it. host and service are moved only
        // once in each case.
        transport = std::make_shared<mbmaster::TcpTransport>(engine.io(), std::move(host), std::move(service),
                                                             kConnectTimeoutMs);
        if (kind == NetworkLink::Telnet)
            transport = std::make_shared<mbmaster::TelnetTransport>(std::move(transport));
        break;
    case NetworkLink::RawSerial:
        transport =
            std::make_shared<mbmaster::TcpTransport>(engine.io(), std::move(host), std::move(service),
                                                     kConnectTimeoutMs, mbmaster::TcpTransport::kRawLink);
        break;
    case NetworkLink::Tls:
        transport = std::make_shared<mbmaster::TlsTransport>(engine.io(), std::move(host), std::move(service),
                                                             std::move(files), kConnectTimeoutMs);
        break;
    case NetworkLink::Udp:
        transport = std::make_shared<mbmaster::UdpTransport>(engine.io(), std::move(host), std::move(service),
                                                             kConnectTimeoutMs);
        break;
    }
    return startConnection(std::move(transport), config);
}

std::string ipv4Text(uint32_t networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = networkOrder;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Reads at most limit + 1 characters, so the input need not be terminated within that span. A
// longer string comes back as limit + 1 characters, which connectNetwork then rejects for a host
// (201 > 200). A null pointer gives an empty string, which is also rejected for a host or service.
std::string boundedText(const char* s, size_t limit)
{
    return s ? std::string(s, strnlen(s, limit + 1)) : std::string();
}

} // namespace

extern "C" {

void MbSetPoster(MbPoster poster)
{
    Engine::instance().setPoster(poster);
}

void MbSetComPortPath(int port, const char* path)
{
    // A null path is stored as an empty string.
    Engine::instance().setComPortPath(port, path ? path : "");
}

void MbSetLineDevice(int index, const char* name, const char* path)
{
    // Null name or path is stored as an empty string.
    Engine::instance().setLineDevice(index, name ? name : "", path ? path : "");
}

void MbSetDialTimeout(int ms)
{
    Engine::instance().setDialTimeout(ms);
}

MbHandle ConnectASCII(int comPort, int timeoutMs, const MbSerialSettings* settings)
{
    // The four serial connects differ only in the protocol constant they pass.
    return connectSerial(MB_PROTOCOL_ASCII, comPort, timeoutMs, settings);
}

MbHandle ConnectRTU(int comPort, int timeoutMs, const MbSerialSettings* settings)
{
    return connectSerial(MB_PROTOCOL_RTU, comPort, timeoutMs, settings);
}

MbHandle ConnectDanielsASCII(int comPort, int timeoutMs, const MbSerialSettings* settings)
{
    return connectSerial(MB_PROTOCOL_DANIELS_ASCII, comPort, timeoutMs, settings);
}

MbHandle ConnectDanielsRTU(int comPort, int timeoutMs, const MbSerialSettings* settings)
{
    return connectSerial(MB_PROTOCOL_DANIELS_RTU, comPort, timeoutMs, settings);
}

MbHandle ConnectTCP2(uint32_t ipv4, uint16_t servicePort, const MbLinkRecord* link)
{
    // The numeric port becomes decimal text, so 502 is passed as "502".
    return connectNetwork(NetworkLink::ModbusTcp, ipv4Text(ipv4), std::to_string(servicePort), link);
}

MbHandle ConnectTelNet(uint32_t ipv4, uint16_t servicePort, const MbLinkRecord* link)
{
    return connectNetwork(NetworkLink::Telnet, ipv4Text(ipv4), std::to_string(servicePort), link);
}

MbHandle ConnectIP6(const char* host, const char* servicePort, const MbLinkRecord* link)
{
    // The host may be a name, or an IPv6 literal with or without brackets.
    return connectNetwork(NetworkLink::ModbusTcp, boundedText(host, 200), boundedText(servicePort, 16), link);
}

MbHandle ConnectTelNetIP6(const char* host, const char* servicePort, const MbLinkRecord* link)
{
    return connectNetwork(NetworkLink::Telnet, boundedText(host, 200), boundedText(servicePort, 16), link);
}

MbHandle ConnectRawTCP(const char* host, const char* servicePort, const MbLinkRecord* link)
{
    return connectNetwork(NetworkLink::RawSerial, boundedText(host, 200), boundedText(servicePort, 16), link);
}

MbHandle ConnectUDP(const char* host, const char* servicePort, const MbLinkRecord* link)
{
    return connectNetwork(NetworkLink::Udp, boundedText(host, 200), boundedText(servicePort, 16), link);
}

// With no files given, all three TLS paths stay empty. Each path is read up to 4097 characters.
MbHandle ConnectTLS(const char* host, const char* servicePort, const MbLinkRecord* link,
                    const MbTlsFiles* files)
{
    // Paths are bounded as the system's own (PATH_MAX).
    constexpr size_t kPathLimit = 4096;
    mbmaster::TlsFiles tls;
    if (files) {
        tls.caFile = boundedText(files->caFile, kPathLimit);
        tls.certFile = boundedText(files->certFile, kPathLimit);
        tls.keyFile = boundedText(files->keyFile, kPathLimit);
    }
    return connectNetwork(NetworkLink::Tls, boundedText(host, 200), boundedText(servicePort, 16), link,
                          std::move(tls));
}

// Returns -1 for an unknown handle. With no buffer, or a size of zero or below, it returns the
// full text length without the terminator. Otherwise the text is cut to fit: 10 characters into
// size 4 copies 3 plus a NUL and returns 3.
int GetLinkError(MbHandle handle, char* buffer, int size)
{
    auto connection = Engine::instance().find(handle);
    if (!connection)
        return -1;
    const std::string text = connection->linkError();
    if (!buffer || size <= 0)
        return int(text.size());
    const int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

// Reads the calling thread's t_openError, so it answers only for a connect or dial made on the
// same thread.
int GetOpenError(char* buffer, int size)
{
    const std::string& text = t_openError;
    if (!buffer || size <= 0)
        return int(text.size());
    const int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

// Opens through a full LineClaim, so a line held by anyone, this process included, gives -1.
// Otherwise it returns 1 or 0 and closes the descriptor before returning.
int MbSerialDriverHasRs485(const char* path)
{
    if (!path)
        return -1;
    // A line that is open here or elsewhere is not disturbed: the answer is "not known".
    mbmaster::LineClaim claim;
    std::string error;
    const int fd = claim.open(path, error);
    if (fd < 0)
        return -1;
    const bool has = mbmaster::driverHasRs485(fd);
    ::close(fd);
    return has ? 1 : 0;
}

int ReadOnCaller(MbHandle handle)
{
    auto connection = Engine::instance().find(handle);
    return connection ? connection->readOnCaller() : -1;
}

// tag and count are optional. Each is written only when non-null and starts at 0 before serve.
int ServeConnection(MbHandle handle, uint32_t* tag, uint32_t* count)
{
    auto connection = Engine::instance().find(handle);
    if (!connection)
        return MB_ERR_NOT_CONNECTED;
    uint32_t t = 0;
    uint32_t n = 0;
    const int result = connection->serve(t, n);
    if (tag)
        *tag = t;
    if (count)
        *count = n;
    return result;
}

int NumberOfLineDevices(void)
{
    return Engine::instance().lineDeviceCount();
}

// Unlike GetLinkError, a missing buffer gives -1 rather than the needed length.
int GetLineDeviceName(int index, char* buffer, int size)
{
    Engine::LineDevice line;
    if (!buffer || size <= 0 || !Engine::instance().lineDevice(index, line))
        return -1;
    const int n = std::min<int>(int(line.name.size()), size - 1);
    std::memcpy(buffer, line.name.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

// The checks run in this order, and each failure writes its text to the Engine's call state, which
// is not per thread. Only a failed open also sets t_openError. The number is measured with strnlen
// bounded by the field size, so an unterminated field still counts as non-empty.
MbHandle DialCall(int lineIndex, const MbDialRecord* dial)
{
    Engine& engine = Engine::instance();
    Engine::LineDevice line;
    if (!dial || !engine.lineDevice(lineIndex, line)) {
        engine.setCallState("No such line device");
        return -1;
    }
    if (strnlen(dial->phoneNumber, sizeof dial->phoneNumber) == 0) {
        engine.setCallState("No number to dial");
        return -1;
    }
    if (engine.lineInUse(line.path)) {
        engine.setCallState("Line in use");
        return -1;
    }
    std::string error;
    mbmaster::LineClaim claim;
    const int fd = mbmaster::openSerialLine(line.path, mbmaster::ModemCall::lineSettings(), error, claim);
    if (fd < 0) {
        t_openError = error;
        engine.setCallState(error);
        return -1;
    }
    t_openError.clear();
    const MbHandle handle = engine.newHandle();
    auto call = std::make_shared<mbmaster::ModemCall>(engine, handle, fd, std::move(claim), line.path, *dial);
    // Registered before start is posted, so AbortTheCall and GetCallState can reach the call at
    // once.
    engine.addCall(handle, call);
    asio::post(engine.io(), [call] { call->start(); });
    return handle;
}

// A missing buffer gives 0, not the needed length.
int GetCallState(char* buffer, int room)
{
    if (!buffer || room <= 0)
        return 0;
    const std::string state = Engine::instance().callState();
    const int n = std::min<int>(int(state.size()), room - 1);
    std::memcpy(buffer, state.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

// markClosed takes effect at once on the caller's thread, while abort runs later on the I/O
// thread. It returns 0 without waiting.
int AbortTheCall(MbHandle call)
{
    Engine& engine = Engine::instance();
    auto c = engine.findCall(call);
    if (!c)
        return -1;
    c->markClosed();
    asio::post(engine.io(), [c] { c->abort(); });
    return 0;
}

int EnableModbusCallback(MbHandle handle, MbCompletionCallback callback)
{
    auto c = Engine::instance().find(handle);
    if (!c)
        return -1;
    c->setCallback(callback);
    return 0;
}

// A null header is rejected before the handle is looked up, so a null header with an unknown
// handle gives MB_ERR_INVALID_LENGTH, not MB_ERR_NOT_CONNECTED.
int PollMODBUS(MbHandle handle, const MbRequestHeader* header)
{
    if (!header)
        return MB_ERR_INVALID_LENGTH;
    auto c = Engine::instance().find(handle);
    return c ? c->submitRead(*header) : MB_ERR_NOT_CONNECTED;
}

int WriteMODBUS(MbHandle handle, const MbRequestHeader* header, const uint16_t* data)
{
    if (!header)
        return MB_ERR_INVALID_LENGTH;
    auto c = Engine::instance().find(handle);
    return c ? c->submitWrite(*header, data) : MB_ERR_NOT_CONNECTED;
}

int WriteTransparentString(MbHandle handle, uint16_t length, const uint8_t* frame)
{
    auto c = Engine::instance().find(handle);
    return c ? c->submitRaw(length, frame) : MB_ERR_NOT_CONNECTED;
}

int MODBUSResponse(MbHandle handle, MbRequestHeader* header, uint16_t* data, int capacity)
{
    auto c = Engine::instance().find(handle);
    return c ? c->response(header, data, capacity) : MB_ERR_NOT_CONNECTED;
}

// On an unknown handle, length is still zeroed when given.
int ReadTransparentResponse(MbHandle handle, int* length, uint8_t* frame, int capacity)
{
    auto c = Engine::instance().find(handle);
    if (!c) {
        if (length)
            *length = 0;
        return MB_ERR_NOT_CONNECTED;
    }
    return c->rawResponse(length, frame, capacity);
}

// An unknown handle reads as 0.
int ReadDebugData(MbHandle handle, uint16_t* buffer, uint32_t tag, uint32_t count)
{
    auto c = Engine::instance().find(handle);
    return c ? c->debugData(buffer, tag, count) : 0;
}

// Sets the Engine-wide delay; SetConnectionPollDelay sets one connection's own.
void SetPollDelay(int ms)
{
    Engine::instance().setPollDelay(ms);
}

int GetPollDelay(void)
{
    return Engine::instance().pollDelay();
}

int SetConnectionPollDelay(MbHandle handle, int ms)
{
    auto c = Engine::instance().find(handle);
    if (!c)
        return -1;
    c->setPollDelay(ms);
    return 0;
}

// The request is capped at 600000 ms, so 900000 goes in as 600000. The value returned is what the
// connection kept, and it may differ from the request.
int SetConnectionTimeout(MbHandle handle, int ms)
{
    auto c = Engine::instance().find(handle);
    if (!c)
        return -1;
    c->setTimeout(std::min(ms, 600000));
    return c->timeout();
}

int GetConnectionPollDelay(MbHandle handle)
{
    auto c = Engine::instance().find(handle);
    return c ? c->pollDelay() : -1;
}

// The handle is removed first, so any later call with it finds nothing.
int CloseConnection(MbHandle handle)
{
    Engine& engine = Engine::instance();
    auto c = engine.remove(handle);
    if (!c)
        return -1;
    c->markClosed();
    // On the I/O thread the teardown must run inline, because a posted task could not run while
    // this thread waits for it.
    if (engine.io().get_executor().running_in_this_thread()) {
        c->teardown();
        return 0;
    }
    // The link ends on the I/O thread; the caller waits for it (bounded), so that a serial line is free
    // for the next open the moment this returns, as after closing a device.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    asio::post(engine.io(), [c = std::move(c), done] {
        c->teardown();
        done->set_value();
    });
    // Returns 0 even after the two seconds run out. The task still holds the connection and tears
    // it down later.
    ended.wait_for(std::chrono::seconds(2));
    return 0;
}

} // extern "C"
