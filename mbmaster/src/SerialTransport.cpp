#include "SerialTransport.h"

#include "SerialLine.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mbmaster {

namespace {
constexpr std::string_view kNoCarrier = "NO CARRIER";
}

SerialTransport::SerialTransport(asio::io_context& io, int fd, const MbSerialSettings& settings, Role role,
                                 LineClaim claim)
    : m_line(io), m_claim(std::move(claim)), m_writeTimer(io), m_carrierTimer(io), m_settings(settings),
      m_role(role), m_gapUs(role == Role::ModemCall ? 50'000 : mbmaster::rtuGapUs(settings))
{
    m_line.assign(fd);
    m_fd = fd;
    int lines = 0;
    const bool hasLines = readModemLines(fd, lines);
    // RTS toggle: by the driver where it has an RS-485 mode, else here around every frame.
    m_rtsToggle = settings.rtsControl == 3 && hasLines && !enableDriverRs485(fd, settings);
    m_dsrWait = settings.waitForDsr && hasLines;
}

SerialTransport::~SerialTransport()
{
    std::lock_guard lock(m_fdMutex);
    std::error_code ignored;
    m_line.close(ignored);
    if (m_released && m_fd >= 0)
        ::close(m_fd);
}

void SerialTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    m_directFd.store(m_fd);
    startRead();
    if (m_role == Role::ModemCall)
        watchCarrier();
    asio::post(m_line.get_executor(), [self = shared_from_this()] {
        if (self->m_listener)
            self->m_listener->onOpened();
    });
}

void SerialTransport::startRead()
{
    m_line.async_read_some(
        asio::buffer(m_in), [self = shared_from_this()](const std::error_code& ec, size_t n) {
            if (!self->m_listener)
                return;
            if (ec) {
                // EIO: the device is gone (a USB adapter pulled, the other end of a pty
                // closed). Left to the caller's reading: the read was cancelled, the line goes on.
                if (!self->m_released)
                    self->fail(ec);
                return;
            }
            if (self->m_role == Role::ModemCall && self->noCarrierIn(self->m_in.data(), n)) {
                self->fail(asio::error::connection_reset);
                return;
            }
            self->m_listener->onData(self->m_in.data(), n);
            if (self->m_listener && !self->m_released)
                self->startRead();
        });
}

bool SerialTransport::noCarrierIn(const uint8_t* data, size_t size)
{
    // The modem reports a lost call in its own words; the matcher survives chunk borders.
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kNoCarrier[m_carrierMatch]) {
            if (++m_carrierMatch == kNoCarrier.size())
                return true;
        } else {
            m_carrierMatch = data[i] == kNoCarrier[0] ? 1 : 0;
        }
    }
    return false;
}

void SerialTransport::watchCarrier()
{
    // Where the line has a carrier-detect signal, its loss ends the call (checked once a second).
    int lines = 0;
    if (!readModemLines(m_fd, lines) || !(lines & TIOCM_CD))
        return;
    m_carrierTimer.expires_after(std::chrono::seconds(1));
    m_carrierTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (ec || !self->m_listener)
            return;
        int now = 0;
        if (readModemLines(self->m_fd, now) && !(now & TIOCM_CD)) {
            self->fail(asio::error::connection_reset);
            return;
        }
        self->watchCarrier();
    });
}

void SerialTransport::write(const uint8_t* data, size_t size)
{
    m_out = data;
    m_outSize = size;
    ++m_writeGeneration;
    if (m_released) {
        m_backoff = std::chrono::milliseconds(1);
        writeReleased();
        return;
    }
    if (m_dsrWait)
        waitForDsr();
    else
        raiseRtsThenWrite();
}

void SerialTransport::waitForDsr()
{
    int lines = 0;
    if (!readModemLines(m_fd, lines) || (lines & TIOCM_DSR)) {
        raiseRtsThenWrite();
        return;
    }
    // The slave is not ready: look again in 10 ms (the request's time-out ends the wait).
    m_writeTimer.expires_after(std::chrono::milliseconds(10));
    m_writeTimer.async_wait([self = shared_from_this(), gen = m_writeGeneration](const std::error_code& ec) {
        if (!ec && self->m_listener && gen == self->m_writeGeneration)
            self->waitForDsr();
    });
}

void SerialTransport::raiseRtsThenWrite()
{
    if (!m_rtsToggle) {
        startWrite();
        return;
    }
    // RS-485 adapters: RTS enables the driver for the frame, with the delays the settings give.
    setModemLine(m_fd, TIOCM_RTS, true);
    if (m_settings.rtsOnDelayMs == 0) {
        startWrite();
        return;
    }
    m_writeTimer.expires_after(std::chrono::milliseconds(m_settings.rtsOnDelayMs));
    m_writeTimer.async_wait([self = shared_from_this(), gen = m_writeGeneration](const std::error_code& ec) {
        if (!ec && self->m_listener && gen == self->m_writeGeneration)
            self->startWrite();
    });
}

void SerialTransport::startWrite()
{
    m_writing = true;
    asio::async_write(
        m_line, asio::buffer(m_out, m_outSize),
        [self = shared_from_this(), gen = m_writeGeneration](const std::error_code& ec, size_t) {
            self->m_writing = false;
            if (self->m_listener && gen == self->m_writeGeneration)
                self->afterWrite(ec);
            if (self->m_releaseWanted && self->m_listener)
                self->release();
        });
}

void SerialTransport::writeReleased()
{
    const long n = writeDirect(m_out, m_outSize);
    std::error_code ec;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ec = std::error_code(errno, asio::error::get_system_category());
        m_outSize = 0;
    } else if (n > 0) {
        m_out += n;
        m_outSize -= size_t(n);
        m_backoff = std::chrono::milliseconds(1);
    }
    if (m_outSize == 0) {
        // The listener hears of it later, as from an asio write: it may hold its own lock now.
        asio::post(m_line.get_executor(), [self = shared_from_this(), gen = m_writeGeneration, ec] {
            if (self->m_listener && gen == self->m_writeGeneration)
                self->written(ec);
        });
        return;
    }
    // A line that takes nothing now (flow control holds it): tried again, less and less often, until
    // it does or the request's time-out ends the exchange.
    m_writeTimer.expires_after(m_backoff);
    m_backoff = std::min(2 * m_backoff, std::chrono::milliseconds(50));
    m_writeTimer.async_wait([self = shared_from_this(), gen = m_writeGeneration](const std::error_code& e) {
        if (!e && self->m_listener && gen == self->m_writeGeneration)
            self->writeReleased();
    });
}

void SerialTransport::afterWrite(const std::error_code& ec)
{
    if (ec || !m_rtsToggle) {
        written(ec);
        return;
    }
    // The bytes are in the driver's queue; RTS drops once they have left the line. Blocking in
    // tcdrain() would stall every other connection: wait for about the time they take, then ask.
    const auto estimate = std::chrono::microseconds(uint64_t(m_outSize) * characterTimeUs(m_settings));
    m_writeTimer.expires_after(estimate);
    m_writeTimer.async_wait([self = shared_from_this(), gen = m_writeGeneration](const std::error_code& e) {
        if (!e && self->m_listener && gen == self->m_writeGeneration)
            self->waitForDrain(0);
    });
}

void SerialTransport::waitForDrain(int attempts)
{
    int queued = 0;
    if (attempts < 200 && ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        m_writeTimer.expires_after(std::chrono::milliseconds(1));
        m_writeTimer.async_wait(
            [self = shared_from_this(), gen = m_writeGeneration, attempts](const std::error_code& e) {
                if (!e && self->m_listener && gen == self->m_writeGeneration)
                    self->waitForDrain(attempts + 1);
            });
        return;
    }
    // The last character still sits in the shift register: one more character time, plus the delay.
    const auto hold = std::chrono::microseconds(characterTimeUs(m_settings)) +
                      std::chrono::milliseconds(m_settings.rtsOffDelayMs);
    m_writeTimer.expires_after(hold);
    m_writeTimer.async_wait([self = shared_from_this(), gen = m_writeGeneration](const std::error_code& e) {
        if (e || !self->m_listener || gen != self->m_writeGeneration)
            return;
        setModemLine(self->m_fd, TIOCM_RTS, false);
        self->written({});
    });
}

void SerialTransport::written(const std::error_code& ec)
{
    if (m_listener)
        m_listener->onWritten(ec);
}

void SerialTransport::fail(const std::error_code& ec)
{
    TransportListener* listener = m_listener;
    if (!listener)
        return;
    m_listener = nullptr;
    m_directFd.store(-1);
    m_writeTimer.cancel();
    m_carrierTimer.cancel();
    std::error_code ignored;
    m_line.cancel(ignored);
    listener->onClosed(ec);
}

void SerialTransport::resync()
{
    // A broken exchange: forget a pending DSR wait or RTS hold and whatever sits in the input queue.
    ++m_writeGeneration;
    m_writeTimer.cancel();
    if (m_rtsToggle)
        setModemLine(m_fd, TIOCM_RTS, false);
    tcflush(m_fd, TCIFLUSH);
}

void SerialTransport::discardInput()
{
    std::lock_guard lock(m_fdMutex);
    const int fd = m_directFd.load();
    if (fd >= 0)
        tcflush(fd, TCIFLUSH);
}

void SerialTransport::close()
{
    m_listener = nullptr;
    m_writeTimer.cancel();
    m_carrierTimer.cancel();
    std::error_code ignored;
    if (m_role == Role::ModemCall)
        setModemLine(m_fd, TIOCM_DTR, false); // a Hayes modem hangs up on DTR loss
    std::lock_guard lock(m_fdMutex);
    m_directFd.store(-1);
    m_line.close(ignored);
    if (m_released && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_claim.release();
}

long SerialTransport::writeDirect(const uint8_t* data, size_t size)
{
    return onDirectDescriptor(m_fdMutex, m_directFd, EBADF, [&](int fd) { return ::write(fd, data, size); });
}

int SerialTransport::watchDescriptor()
{
    // The line is open from construction on, before the I/O thread has started reading it.
    std::lock_guard lock(m_fdMutex);
    return m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

void SerialTransport::leaveReadingToCaller()
{
    if (!m_listener || m_released || !canReadDirect())
        return;
    // A frame still going out through the I/O loop finishes there first.
    m_releaseWanted = true;
    if (!m_writing)
        release();
}

void SerialTransport::release()
{
    std::lock_guard lock(m_fdMutex);
    if (m_released || m_directFd.load() < 0)
        return;
    // Out of the I/O loop: the pending read ends with operation_aborted, and bytes arriving wake only
    // the caller. The descriptor stays open, now ours.
    m_line.release();
    m_released = true;
}

long SerialTransport::readDirect(uint8_t* data, size_t size)
{
    return onDirectDescriptor(m_fdMutex, m_directFd, EBADF, [&](int fd) { return ::read(fd, data, size); });
}

void SerialTransport::readFailed(const std::error_code& ec)
{
    fail(ec);
}

bool SerialTransport::inputPending()
{
    int queued = 0;
    return onDirectDescriptor(m_fdMutex, m_directFd, EBADF,
                              [&](int fd) { return long(ioctl(fd, FIONREAD, &queued)); }) == 0 &&
           queued > 0;
}

} // namespace mbmaster
