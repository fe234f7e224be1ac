/*
 * Runs a call through a Hayes modem, driven by asio callbacks. start() sends an initialising
 * command and reads result lines. OK moves the phase from Init to Dialing and sends the dial.
 * CONNECT hands the descriptor and the line claim to a new serial Connection. An error result or
 * silence ends the call through fail(). The atomic phase gates every handler, so one that fires
 * after the call left Init or Dialing does nothing. The event mutex and m_closed let markClosed()
 * stop later events and pass the same flag on to the link.
 */
#include "ModemCall.h"

#include "Engine.h"
#include "SerialLine.h"
#include "SerialTransport.h"

#include <asio/write.hpp>

#include <sys/ioctl.h>
#include <termios.h>

namespace mbmaster {

// 8 data bits, no parity, one stop bit (stopBits 0 leaves CSTOPB clear in openSerialLine), RTS
// raised; the SerialTransport gets the same settings after CONNECT.
MbSerialSettings ModemCall::lineSettings()
{
    MbSerialSettings s{};
    s.baudRate = 19200;
    s.parity = 0;
    s.stopBits = 0;
    s.wordLength = 8;
    s.rtsControl = 1;
    s.dtrControl = 1; // a Hayes modem hangs up when DTR drops
    return s;
}

ModemCall::ModemCall(Engine& engine, MbHandle handle, int fd, LineClaim claim, std::string path,
                     const MbDialRecord& dial)
    : m_engine(engine), m_handle(handle), m_path(std::move(path)),
      m_number(dial.phoneNumber, strnlen(dial.phoneNumber, sizeof dial.phoneNumber)), m_dial(dial),
      m_line(engine.io()), m_claim(std::move(claim)), m_timer(engine.io())
{
    m_line.assign(fd);
}

// Once connected the answer rests on the link: an expired weak pointer or a link that is down
// means the line is free again.
bool ModemCall::holdsLine() const
{
    const Phase p = m_phase.load();
    if (p == Phase::Init || p == Phase::Dialing)
        return true;
    if (p == Phase::Connected) {
        auto link = m_link.lock();
        return link && !link->isDown();
    }
    return false;
}

void ModemCall::markClosed()
{
    std::lock_guard lock(m_eventMutex);
    m_closed = true;
}

// The check and the post happen under one lock, so once markClosed() returns no further event can
// be posted; a dial record message of 0 falls back to MB_MSG_CONNECTION_EVENT.
void ModemCall::postEvent(int64_t event, int64_t lparam)
{
    std::lock_guard lock(m_eventMutex);
    if (!m_closed)
        m_engine.post(m_dial.window, m_dial.message ? m_dial.message : MB_MSG_CONNECTION_EVENT, event,
                      lparam);
}

void ModemCall::start()
{
    m_engine.setCallState("Initializing modem");
    // The read is queued before the first command so the modem's reply is not missed.
    read();
    // Echo off, result codes as words.
    send("ATE0V1\r");
    arm(kCommandTimeoutMs);
}

void ModemCall::send(const std::string& command)
{
    // The write buffer points into m_out, which must stay unchanged until the write completes.
    m_out = command;
    asio::async_write(
        m_line, asio::buffer(m_out), [self = shared_from_this()](const std::error_code& ec, size_t) {
            // After connect or end the line is no longer this call's, so a write error is ignored
            // then.
            if (ec && self->m_phase.load() != Phase::Ended && self->m_phase.load() != Phase::Connected)
                self->fail("Modem not responding");
        });
}

void ModemCall::arm(int ms)
{
    m_timer.expires_after(std::chrono::milliseconds(ms));
    // expires_after cancels any earlier wait, whose handler sees an error and returns; this wait
    // judges by the phase when it fires.
    m_timer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (ec)
            return;
        const Phase p = self->m_phase.load();
        if (p == Phase::Init)
            self->fail("Modem not responding");
        else if (p == Phase::Dialing)
            self->fail("No answer");
    });
}

void ModemCall::read()
{
    m_line.async_read_some(
        asio::buffer(m_in), [self = shared_from_this()](const std::error_code& ec, size_t n) {
            const Phase p = self->m_phase.load();
            if (p != Phase::Init && p != Phase::Dialing)
                return;
            if (ec) {
                self->fail("Modem not responding");
                return;
            }
            // CR and LF both end a line and empty lines are skipped, so "OK\r\n" yields one line;
            // characters past 128 in a line are dropped.
            for (size_t i = 0; i < n; ++i) {
                const char c = static_cast<char>(self->m_in[i]);
                if (c == '\r' || c == '\n') {
                    if (!self->m_text.empty()) {
                        std::string line;
                        line.swap(self->m_text);
                        self->onLine(line);
                        const Phase now = self->m_phase.load();
                        if (now != Phase::Init && now != Phase::Dialing)
                            return; // connected or ended: the line belongs to someone else now
                    }
                } else if (self->m_text.size() < 128) {
                    self->m_text.push_back(c);
                }
            }
            // The read is rearmed only while the call still owns the line.
            self->read();
        });
}

void ModemCall::onLine(const std::string& line)
{
    // A prefix test: "CONNECT 9600" matches "CONNECT".
    const auto starts = [&line](const char* word) { return line.rfind(word, 0) == 0; };
    if (m_phase.load() == Phase::Init) {
        if (starts("OK")) {
            m_phase.store(Phase::Dialing);
            // A number already starting with T or P names tone or pulse itself: "P123" dials as
            // "ATDP123\r", while "123" becomes "ATDT123\r".
            const bool hasMode = !m_number.empty() && (m_number[0] == 'T' || m_number[0] == 'P' ||
                                                       m_number[0] == 't' || m_number[0] == 'p');
            m_engine.setCallState("Dialing " + m_number);
            send("ATD" + std::string(hasMode ? "" : "T") + m_number + "\r");
            arm(m_engine.dialTimeout());
        } else if (starts("ERROR")) {
            fail("Modem error");
        }
        return;
    }
    if (starts("CONNECT"))
        connect();
    else if (starts("BUSY"))
        fail("Busy");
    else if (starts("NO CARRIER"))
        fail("No carrier");
    else if (starts("NO DIALTONE") || starts("NO DIAL TONE"))
        fail("No dial tone");
    else if (starts("NO ANSWER"))
        fail("No answer");
    else if (starts("ERROR"))
        fail("Modem error");
    // anything else (an echo, RING, a speed report) is ignored
}

void ModemCall::fail(const std::string& state)
{
    // The exchange makes fail() and abort() act once between them; a second call sees Ended and
    // returns.
    const Phase p = m_phase.exchange(Phase::Ended);
    if (p == Phase::Ended)
        return;
    m_engine.setCallState(state);
    m_timer.cancel();
    std::error_code ignored;
    if (p == Phase::Dialing)
        asio::write(m_line, asio::buffer("\r", 1), ignored); // any character stops a dial in progress
    // Dropping DTR makes the modem hang up.
    setModemLine(m_line.native_handle(), TIOCM_DTR, false);
    m_line.close(ignored);
    m_claim.release();
    m_engine.removeCall(m_handle);
    postEvent(MB_EVENT_CALL_FAILED, m_handle);
}

void ModemCall::connect()
{
    m_phase.store(Phase::Connected);
    m_timer.cancel();
    m_engine.setCallState("Connected");
    std::error_code ignored;
    // Cancelling the pending read before release() means its handler finds the phase Connected and
    // leaves the descriptor alone; release() hands the descriptor over without closing it.
    m_line.cancel(ignored);
    const int fd = m_line.release();
    // The link answers to the dial record's window: event 1 when it is up, event 2 when it drops.
    ConnectionConfig config;
    config.protocol = m_dial.protocol;
    // A timeout of 0 in the dial record becomes 1000 ms.
    config.timeoutMs = m_dial.timeoutMs ? m_dial.timeoutMs : 1000;
    config.window = m_dial.window;
    config.message = m_dial.message ? m_dial.message : MB_MSG_CONNECTION_EVENT;
    auto transport = std::make_shared<SerialTransport>(m_engine.io(), fd, lineSettings(),
                                                       SerialTransport::Role::ModemCall, std::move(m_claim));
    auto link = std::make_shared<Connection>(m_engine, m_engine.newHandle(), transport, config);
    {
        // Checked under the lock so a markClosed() racing this connect still reaches the link.
        std::lock_guard lock(m_eventMutex);
        if (m_closed)
            link->markClosed();
    }
    m_link = link;
    m_engine.add(link);
    link->start();
}

void ModemCall::abort()
{
    const Phase p = m_phase.exchange(Phase::Ended);
    if (p == Phase::Ended)
        return;
    m_timer.cancel();
    m_engine.setCallState("Call aborted");
    // Once connected the line and claim belong to the link, so the link is torn down instead;
    // unlike fail(), abort() posts no event.
    if (p == Phase::Connected) {
        if (auto link = m_link.lock()) {
            link->markClosed();
            m_engine.remove(link->handle());
            link->teardown();
        }
    } else {
        std::error_code ignored;
        if (p == Phase::Dialing)
            asio::write(m_line, asio::buffer("\r", 1), ignored);
        setModemLine(m_line.native_handle(), TIOCM_DTR, false);
        m_line.close(ignored);
        m_claim.release();
    }
    m_engine.removeCall(m_handle);
}

} // namespace mbmaster
