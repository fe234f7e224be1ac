// A transport moves bytes to and from one slave link: a serial line, a TCP socket, a Telnet stream, a
// modem line. It knows nothing of Modbus; the framers above it do. Every call and every listener call
// happens on the library's I/O thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

namespace mbmaster {

class TransportListener
{
public:
    /// The link is up (TCP: connected; serial: opened).
    virtual void onOpened() = 0;
    /// Bytes arrived, in whatever chunks the operating system hands out.
    virtual void onData(const uint8_t* data, size_t size) = 0;
    /// The frame given to write() has gone out (or failed to).
    virtual void onWritten(const std::error_code& ec) = 0;
    /// The link is gone: closed by the peer, reset, failed to open.
    virtual void onClosed(const std::error_code& ec) = 0;

protected:
    ~TransportListener() = default;
};

class Transport
{
public:
    enum class Kind { Serial, Tcp, Telnet, Modem };

    virtual ~Transport() = default;

    virtual Kind kind() const = 0;
    /// Starts opening; the listener hears onOpened() or onClosed(). Reading goes on until close().
    virtual void open(TransportListener& listener) = 0;
    /// Sends a whole frame; the bytes must stay valid until onWritten(). One write at a time.
    virtual void write(const uint8_t* data, size_t size) = 0;
    /// Ends the link; the listener hears nothing more.
    virtual void close() = 0;
    /// Forgets whatever is left of a broken exchange (bytes in the input queue, half a Telnet command).
    virtual void resync() {}
    /// The silence that ends an RTU frame on this link: 3.5 characters, in microseconds.
    virtual uint32_t rtuGapUs() const = 0;
    /// A descriptor on which a frame may be written at once, from any thread, while the connection's
    /// lock is held; -1 where writes need the transport (Telnet escaping, RTS toggling).
    virtual int directWriteHandle() const { return -1; }
};

} // namespace mbmaster
