// A transport moves bytes to and from one slave link: a serial line, a TCP socket, a Telnet stream, a
// modem line. It knows nothing of frames; the framers above it do. What the connection must know of
// the link beyond its bytes (slaves, events, completion codes) the transport tells in one table, its
// LinkTraits. Every call and every listener call happens on the library's I/O thread.
#pragma once

#include "mbmaster/mbmaster.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace mbmaster {

/// No event for the poster hook.
constexpr int kNoEvent = 0;

/// The facts about a kind of link that the connection acts on: one constant table per kind of link,
/// returned by its transport, so that the connection never asks which transport it has.
struct LinkTraits
{
    const char* name;       ///< for diagnostics
    bool mbapFraming;       ///< the link carries modbus/TCP frames; the record's protocol number is not used
    uint8_t maxSlave;       ///< the highest slave address a request may name
    bool broadcast;         ///< slave 0 is the broadcast: writes only, and no slave answers
    bool upAtOnce;          ///< open when the connect call returns: requests are taken from then on
    int linkLostCode;       ///< completion code of a request whose link is gone (or not up yet)
    int openedEvent;        ///< MbEvent posted when the link is up, or kNoEvent
    int closedEvent;        ///< MbEvent posted when the link goes or fails to open, or kNoEvent
    bool closedOnlyAfterUp; ///< the end of the link is reported only where the link was up
    const char* droppedCallState; ///< GetCallState text once the link is reported gone, or nullptr
    /// Without a delay of its own the link waits the library's poll delay (SetPollDelay) before each
    /// request: the lines to slow serial devices. The others send at once.
    bool waitsPollDelay;
};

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
    virtual ~Transport() = default;

    /// The table of the link; the same for the transport's whole life.
    virtual const LinkTraits& traits() const = 0;
    /// Starts opening; the listener hears onOpened() or onClosed(). Reading goes on until close().
    virtual void open(TransportListener& listener) = 0;
    /// Sends a whole frame; the bytes must stay valid until onWritten(). One write at a time.
    virtual void write(const uint8_t* data, size_t size) = 0;
    /// Ends the link; the listener hears nothing more.
    virtual void close() = 0;
    /// Forgets whatever is left of a broken exchange (bytes in the input queue, half a Telnet command).
    virtual void resync() {}
    /// Drops the bytes waiting in the input queue, unread (from any thread). Links with transaction ids
    /// need not.
    virtual void discardInput() {}
    /// The silence that ends an RTU frame on this link: 3.5 characters, in microseconds.
    virtual uint32_t rtuGapUs() const = 0;
    /// True where a frame may go out through writeDirect(): a plain descriptor with nothing to do around
    /// the bytes (no Telnet escaping, no RTS toggling, no DSR wait). Fixed for the transport's life.
    virtual bool canWriteDirect() const { return false; }
    /// Writes what the descriptor takes at once, from any thread, without blocking: the submitting
    /// thread sends a request itself instead of waking the I/O thread. Returns the number of bytes
    /// written (possibly fewer than `size`), or -1 (errno set; EAGAIN: nothing could be written now).
    virtual long writeDirect(const uint8_t* data, size_t size);
    /// True where the caller's thread may read the answers itself (readDirect()): a plain descriptor
    /// with nothing to undo in the bytes (no Telnet commands, no modem messages). Silences between
    /// bytes are still timed on the I/O thread. Fixed for the transport's life.
    virtual bool canReadDirect() const { return false; }
    /// A descriptor of the caller's own (closed by it) that becomes readable when bytes arrive or the
    /// link ends, from any thread; -1 where there is none.
    virtual int watchDescriptor() { return -1; }
    /// From now on the I/O thread does not read (or wait for) this link: the caller does, with
    /// readDirect(). Called on the I/O thread.
    virtual void leaveReadingToCaller() {}
    /// Reads what has arrived, from any thread, without blocking: the number of bytes read, 0 at the end
    /// of the link, or -1 (errno set; EAGAIN: nothing yet).
    virtual long readDirect(uint8_t* data, size_t size);
    /// True where bytes wait unread in the input queue of a link left to the caller's reading: the
    /// line is not silent yet. Called on the I/O thread.
    virtual bool inputPending() { return false; }
    /// The caller found the link ended or broken: it is closed and the listener hears onClosed(), as if
    /// the I/O thread had read it. Called on the I/O thread.
    virtual void readFailed(const std::error_code&) {}
    /// Why the link ended or did not open, in words, for the error given to onClosed().
    virtual std::string failureText(const std::error_code& ec) const { return ec.message(); }
};

/// A non-blocking call on a transport's descriptor from any thread (writeDirect, readDirect), retried when
/// a signal interrupts it. It runs under the lock that closing takes, so the descriptor cannot be closed
/// (and its number reused) meanwhile; -1 with `none` in errno while there is no descriptor (`fd` < 0).
template <typename Call>
long onDirectDescriptor(std::mutex& mutex, const std::atomic<int>& fd, int none, Call call)
{
    std::lock_guard lock(mutex);
    const int d = fd.load();
    if (d < 0) {
        errno = none;
        return -1;
    }
    long n;
    do
        n = call(d);
    while (n < 0 && errno == EINTR);
    return n;
}

inline long Transport::writeDirect(const uint8_t*, size_t)
{
    errno = ENOTSUP;
    return -1;
}

inline long Transport::readDirect(uint8_t*, size_t)
{
    errno = ENOTSUP;
    return -1;
}

} // namespace mbmaster
