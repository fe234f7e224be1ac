#include "Connection.h"

#include "Engine.h"
#include "FrameLog.h"

#include <asio/error.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cstring>

namespace mbmaster {

Connection::Connection(Engine& engine, MbHandle handle, std::shared_ptr<Transport> transport,
                       const ConnectionConfig& config)
    : m_engine(engine), m_handle(handle), m_transport(std::move(transport)), m_link(m_transport->traits()),
      m_config(config), m_timeoutMs(config.timeoutMs),
      m_registerProtocol(m_link.mbapFraming ? kMbapProtocol : config.protocol),
      m_badProtocol(!m_link.mbapFraming &&
                    (config.protocol < MB_PROTOCOL_ASCII || config.protocol > MB_PROTOCOL_DANIELS_RTU)),
      m_framer(makeFramer(m_link.mbapFraming, config.protocol, m_transport->rtuGapUs())),
      m_lastEnd(Clock::now() - std::chrono::hours(1)), m_deadlineTimer(engine.io()),
      m_silenceTimer(engine.io()), m_delayTimer(engine.io())
{
    // A link that is open when the connect call returns (a serial line) takes requests at once: they
    // queue behind the opening on the I/O thread.
    if (m_link.upAtOnce)
        m_state.store(Up);
    m_wire.reserve(2 * MB_MAX_RAW_FRAME);
    m_owed.reserve(kMaxOwed);
    m_misfitPdu.reserve(kMaxPdu);
    m_traffic.reserve(MB_MAX_TRAFFIC_ENTRIES);
    m_result.traffic.reserve(MB_MAX_TRAFFIC_ENTRIES);
    m_result.raw.reserve(MB_MAX_RAW_FRAME);
}

Connection::~Connection() = default;

// --- any thread ---

void Connection::setCallback(MbCompletionCallback callback)
{
    if (m_engine.onIoThread()) {
        m_callback = callback; // from inside a callback: the lock is ours already
        return;
    }
    std::lock_guard lock(m_callbackMutex);
    m_callback = callback;
}

void Connection::markClosed()
{
    if (m_engine.onIoThread()) {
        m_closed.store(true);
        return;
    }
    std::lock_guard lock(m_callbackMutex);
    m_closed.store(true);
}

int Connection::admit(uint8_t slave, bool write) const
{
    if (m_closed.load() || m_state.load() != Up)
        return MB_ERR_NOT_CONNECTED;
    if (m_badProtocol)
        return MB_ERR_INVALID_PROTOCOL;
    // Where slave 0 is the broadcast, only writes go to it.
    if (slave > m_link.maxSlave || (slave == 0 && m_link.broadcast && !write))
        return MB_ERR_INVALID_SLAVE;
    return MB_OK;
}

bool Connection::claim()
{
    // One request per connection: a second one while the first is out is an overrun.
    return !m_busy.exchange(true);
}

int Connection::submitRead(const MbRequestHeader& header)
{
    if (const int code = admit(header.slave, false))
        return code;
    if (!claim())
        return MB_ERR_OVERRUN;
    if (const int code = buildRead(header, m_registerProtocol, m_request)) {
        m_busy.store(false);
        return code;
    }
    m_isRaw = false;
    launch();
    return MB_OK;
}

int Connection::submitWrite(const MbRequestHeader& header, const uint16_t* data)
{
    if (!data)
        return MB_ERR_INVALID_LENGTH;
    if (const int code = admit(header.slave, true))
        return code;
    if (!claim())
        return MB_ERR_OVERRUN;
    if (const int code = buildWrite(header, data, m_registerProtocol, m_request)) {
        m_busy.store(false);
        return code;
    }
    if (header.slave == 0 && m_link.broadcast)
        m_request.expect.noAnswer = true;
    m_isRaw = false;
    launch();
    return MB_OK;
}

int Connection::submitRaw(uint16_t length, const uint8_t* frame)
{
    if (m_closed.load() || m_state.load() != Up)
        return MB_ERR_NOT_CONNECTED;
    if (m_badProtocol)
        return MB_ERR_INVALID_PROTOCOL;
    if (!frame || length == 0 || length > MB_MAX_RAW_FRAME)
        return MB_ERR_INVALID_LENGTH;
    if (!m_framer->rawFits(length))
        return MB_ERR_INVALID_LENGTH;
    if (!claim())
        return MB_ERR_OVERRUN;
    std::memcpy(m_rawRequest.data(), frame, length);
    m_rawSize = length;
    m_request = Request{};
    m_request.header = m_framer->rawRequestHeader(frame, length);
    // A frame to slave 0 where that is the broadcast: sent, and no answer waited for.
    const bool broadcast = m_request.header.slave == 0 && m_link.broadcast;
    m_request.expect = Expectation{m_request.header.slave, m_request.header.function, false, true, broadcast};
    m_isRaw = true;
    launch();
    return MB_OK;
}

int Connection::response(MbRequestHeader* header, uint16_t* data, int capacity)
{
    std::lock_guard lock(m_resultMutex);
    if (header)
        *header = m_result.header;
    if (data && capacity > 0)
        std::copy_n(m_result.words.begin(), std::min(capacity, m_result.wordCount), data);
    return m_result.code;
}

int Connection::rawResponse(int* length, uint8_t* frame, int capacity)
{
    std::lock_guard lock(m_resultMutex);
    const int n = frame ? std::min<int>(std::max(capacity, 0), int(m_result.raw.size())) : 0;
    if (n > 0)
        std::memcpy(frame, m_result.raw.data(), size_t(n));
    if (length)
        *length = n;
    return m_result.code;
}

int Connection::debugData(uint16_t* buffer, uint32_t tag, uint32_t count)
{
    std::lock_guard lock(m_resultMutex);
    if (!buffer || tag != m_result.tag)
        return 0;
    const uint32_t n = std::min<uint32_t>(count, uint32_t(m_result.traffic.size()));
    std::copy_n(m_result.traffic.begin(), n, buffer);
    return int(n);
}

void Connection::launch()
{
    // The request goes out at once from the submitting thread where it can: no hop through the I/O
    // thread's queue, no wake-up of it (it only hears of the answer). Otherwise (a poll delay still
    // running, Telnet, a broadcast, RTS toggling) the I/O thread does it all.
    if (sendDirect())
        return;
    asio::post(m_engine.io(), [self = shared_from_this()] { self->beginExchange(); });
}

bool Connection::sendDirect()
{
    const bool onIo = m_engine.onIoThread();
    Lock lock(m_exchangeMutex);
    if (!m_directWrites || m_tornDown || m_state.load() != Up || m_request.expect.noAnswer ||
        Clock::now() < sendDue())
        return false;
    if (!prepareExchange())
        return false;
    const long written = m_transport->writeDirect(m_wire.data(), m_wire.size());
    const int error = written < 0 ? errno : 0;
    if (onIo) {
        continueDirect(written, error, lock);
        return true;
    }
    if (written == long(m_wire.size()) && m_deadlineArmed)
        return true;
    // The time-out timer, the rest of the frame or a failed write: the I/O thread takes over.
    const uint64_t serial = m_exchangeSerial;
    lock.unlock();
    asio::post(m_engine.io(), [self = shared_from_this(), written, error, serial] {
        Lock l(self->m_exchangeMutex);
        // The exchange may have ended (and the next begun) before this runs: then it has nothing to do.
        if (!self->m_tornDown && self->m_inExchange && self->m_exchangeSerial == serial)
            self->continueDirect(written, error, l);
    });
    return true;
}

void Connection::continueDirect(long written, int error, Lock& lock)
{
    armDeadline();
    if (written == long(m_wire.size()))
        return;
    if (written < 0 && error != EAGAIN && error != EWOULDBLOCK) {
        finish(m_link.linkLostCode, Outcome::None, lock);
        return;
    }
    const size_t done = written > 0 ? std::min(size_t(written), m_wire.size()) : 0;
    m_transport->write(m_wire.data() + done, m_wire.size() - done);
}

int Connection::readOnCaller()
{
    if (m_closed.load() || m_state.load() != Up || !m_transport->canReadDirect())
        return -1;
    const int fd = m_transport->watchDescriptor();
    if (fd < 0)
        return -1;
    asio::post(m_engine.io(), [self = shared_from_this()] {
        Lock lock(self->m_exchangeMutex);
        if (self->m_tornDown)
            return;
        self->m_callerReads = true;
        self->m_transport->leaveReadingToCaller();
    });
    return fd;
}

int Connection::serve(uint32_t& tag, uint32_t& count)
{
    std::array<uint8_t, 4096> in;
    // Read under the exchange's lock: bytes read here cannot reach an exchange that began after the
    // input queue was emptied for it.
    Lock lock(m_exchangeMutex);
    if (m_tornDown || m_closed.load())
        return 0;
    const long n = m_transport->readDirect(in.data(), in.size());
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    if (n <= 0) {
        // The end of the link is the I/O thread's business, as if it had read it itself.
        const std::error_code ec = n == 0 ? std::error_code(asio::error::eof)
                                          : std::error_code(errno, asio::error::get_system_category());
        asio::post(m_engine.io(), [self = shared_from_this(), ec] {
            if (!self->m_tornDown)
                self->m_transport->readFailed(ec);
        });
        return MB_ERR_NOT_CONNECTED;
    }
    // Complete, bad, or waiting for more bytes, a silence (serial framings) or the time-out.
    Framer::Status status = take(in.data(), size_t(n));
    if (!m_inExchange)
        return 0;
    if (!m_link.mbapFraming && !m_isRaw)
        status = sift(status);
    if (status == Framer::Status::NeedMore) {
        if (m_framer->silenceGapUs())
            watchSilence();
        return 0;
    }
    const bool answer = status == Framer::Status::Complete;
    const Completed done =
        complete(answer ? MB_OK : MB_ERR_CHECKSUM, answer ? Outcome::Answer : Outcome::BadFrame, lock);
    tag = done.tag;
    count = done.count;
    return 1;
}

void Connection::watchSilence()
{
    if (m_silenceWatched)
        return; // the look already due sees the bytes taken since
    m_silenceWatched = true;
    if (m_engine.onIoThread()) {
        startSilenceWatch();
        return;
    }
    asio::post(m_engine.io(), [self = shared_from_this()] {
        Lock lock(self->m_exchangeMutex);
        if (!self->m_tornDown)
            self->startSilenceWatch();
    });
}

void Connection::startSilenceWatch()
{
    const uint32_t gap = m_framer->silenceGapUs();
    auto due = m_lastByte + std::chrono::microseconds(gap);
    // Bytes wait that the caller has not read yet: the line is not silent. Looked at again one gap on.
    if (m_transport->inputPending())
        due = std::max(due, Clock::now() + std::chrono::microseconds(gap));
    m_silenceTimer.expires_at(due);
    m_silenceTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (!ec)
            self->onSilenceWatch();
    });
}

void Connection::onSilenceWatch()
{
    Lock lock(m_exchangeMutex);
    m_silenceWatched = false;
    if (m_tornDown || !m_inExchange)
        return;
    const uint32_t gap = m_framer->silenceGapUs();
    if (gap == 0)
        return;
    if (Clock::now() < m_lastByte + std::chrono::microseconds(gap) || m_transport->inputPending()) {
        m_silenceWatched = true;
        startSilenceWatch();
        return;
    }
    const Framer::Status status = m_framer->silence();
    if (status != Framer::Status::NeedMore)
        handle(status, lock);
}

// --- I/O thread ---

void Connection::start()
{
    m_transport->open(*this);
}

void Connection::teardown()
{
    Lock lock(m_exchangeMutex);
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_inExchange = false;
    m_state.store(Down);
    m_deadlineTimer.cancel();
    m_silenceTimer.cancel();
    m_delayTimer.cancel();
    m_transport->close();
}

void Connection::onOpened()
{
    {
        Lock lock(m_exchangeMutex);
        if (m_tornDown)
            return;
        m_directWrites = m_transport->canWriteDirect();
        m_state.store(Up);
    }
    if (m_link.openedEvent != kNoEvent)
        postEvent(m_link.openedEvent);
}

std::string Connection::linkError()
{
    std::lock_guard lock(m_errorMutex);
    return m_linkError;
}

void Connection::onClosed(const std::error_code& ec)
{
    {
        std::string why =
            ec == asio::error::eof ? "the other end closed the connection" : m_transport->failureText(ec);
        if (why.empty())
            why = "link closed";
        std::lock_guard lock(m_errorMutex);
        m_linkError = std::move(why);
    }
    Lock lock(m_exchangeMutex);
    if (m_tornDown)
        return;
    const bool wasUp = m_state.exchange(Down) == Up;
    if (m_inExchange)
        finish(m_link.linkLostCode, Outcome::None, lock);
    else
        lock.unlock();
    // Some links report a connect that failed as well, others only the end of a link that was up.
    if (m_link.closedOnlyAfterUp && !wasUp)
        return;
    if (m_link.droppedCallState)
        m_engine.setCallState(m_link.droppedCallState);
    if (m_link.closedEvent != kNoEvent)
        postEvent(m_link.closedEvent);
}

void Connection::beginExchange()
{
    Lock lock(m_exchangeMutex);
    if (m_tornDown)
        return;
    if (m_state.load() != Up) {
        finish(m_link.linkLostCode, Outcome::None, lock);
        return;
    }
    sendWhenDue(lock);
}

int Connection::pollDelay() const
{
    const int own = m_pollDelayMs.load();
    if (own >= 0)
        return own;
    return m_link.waitsPollDelay ? m_engine.pollDelay() : 0;
}

Connection::Clock::time_point Connection::sendDue() const
{
    // The poll delay: the pause between the end of one request and the start of the next.
    auto delayed = m_lastEnd + std::chrono::milliseconds(pollDelay());
    // After a broadcast the slaves are busy with it, and none says when it is done: the turnaround delay.
    if (m_afterBroadcast)
        delayed = std::max(delayed, m_lastEnd + std::chrono::milliseconds(MB_BROADCAST_TURNAROUND_MS));
    if (m_link.mbapFraming)
        return delayed;
    // A line without transaction ids: a late answer that is still arriving would be taken for the
    // answer to the next request. Bytes after the last answer: the line must be silent for 3.5
    // characters first. After a time-out: for one time-out, as the late answer may still be on its way.
    // A line that never falls silent holds the request back one time-out at most (two after a
    // time-out).
    const auto timeout = std::chrono::milliseconds(m_timeoutMs.load());
    auto quiet = m_lastEnd;
    if (m_lastByte > m_lastEnd)
        quiet = m_lastByte + std::chrono::microseconds(m_transport->rtuGapUs());
    if (m_recovering)
        quiet = std::max(quiet, std::max(m_lastEnd, m_lastByte) + timeout);
    quiet = std::min(quiet, m_lastEnd + (m_recovering ? 2 : 1) * timeout);
    return std::max(delayed, quiet);
}

void Connection::sendWhenDue(Lock& lock)
{
    const auto due = sendDue();
    if (Clock::now() < due) {
        // Bytes may arrive meanwhile and move the time on: it is looked at again then.
        m_delayTimer.expires_at(due);
        m_delayTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
            if (ec)
                return;
            Lock l(self->m_exchangeMutex);
            if (!self->m_tornDown)
                self->sendWhenDue(l);
        });
        return;
    }
    sendNow(lock);
}

bool Connection::prepareExchange()
{
    const bool ok =
        m_isRaw ? m_framer->encodeRaw(m_rawRequest.data(), m_rawSize, m_wire)
                : (m_framer->encode(m_request.header.slave, m_request.pdu.data(), m_request.pduSize, m_wire),
                   true);
    if (!ok)
        return false;
    // On a line without transaction ids whatever arrived since the last answer is no answer to this
    // request. After an answer taken whole, with nothing after it, nothing is owed and nothing came:
    // the slave has said all it had to say to the last request, and a byte that comes now is noise
    // that would come as well a moment after emptying the queue (the sifting and the CRC deal with
    // it). Emptying is kept for what can be left over: after a time-out (the late answer), a bad or
    // unfitting frame, a broadcast, bytes between exchanges, bytes after the answer.
    if (!m_link.mbapFraming && m_staleInput)
        m_transport->discardInput();
    m_staleInput = true;
    m_recovering = false;
    m_afterBroadcast = m_request.expect.noAnswer;
    m_held = -1;
    m_misfit = false;
    const auto now = Clock::now();
    const auto span = kOwedSpan * std::chrono::milliseconds(m_timeoutMs.load());
    std::erase_if(m_owed, [&](const Owed& o) { return now - o.since > span; });
    m_traffic.clear();
    m_trafficCount = 0;
    log(m_wire.data(), m_wire.size(), 0);
    if (frameLogEnabled())
        frameLog(m_handle, "sent", m_wire.data(), m_wire.size());
    m_framer->expect(m_request.expect);
    m_inExchange = true;
    ++m_exchangeSerial;
    m_deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs.load());
    return true;
}

void Connection::sendNow(Lock& lock)
{
    if (m_state.load() != Up) {
        finish(m_link.linkLostCode, Outcome::None, lock);
        return;
    }
    if (!prepareExchange()) {
        finish(MB_ERR_INVALID_LENGTH, Outcome::None, lock);
        return;
    }
    armDeadline();
    m_transport->write(m_wire.data(), m_wire.size());
}

void Connection::onWritten(const std::error_code& ec)
{
    Lock lock(m_exchangeMutex);
    if (!m_inExchange)
        return;
    if (ec)
        finish(m_link.linkLostCode, Outcome::None, lock);
    else if (m_request.expect.noAnswer)
        finish(MB_OK, Outcome::None, lock); // a broadcast: no slave answers
}

void Connection::onData(const uint8_t* data, size_t size)
{
    Lock lock(m_exchangeMutex);
    const Framer::Status status = take(data, size);
    if (m_inExchange)
        handle(status, lock);
}

Framer::Status Connection::take(const uint8_t* data, size_t size)
{
    m_lastByte = Clock::now();
    if (!m_inExchange) {
        m_staleInput = true;
        m_framer->between(data, size); // between requests: a late answer or noise
        // Taken for the answer that is owed longest; the line is left silent before the next request.
        if (!m_owed.empty())
            m_owed.erase(m_owed.begin());
        return Framer::Status::NeedMore;
    }
    log(data, size, 1);
    if (frameLogEnabled())
        frameLog(m_handle, "received", data, size);
    return m_framer->feed(data, size);
}

void Connection::handle(Framer::Status status, Lock& lock)
{
    if (!m_link.mbapFraming && !m_isRaw)
        status = sift(status);
    switch (status) {
    case Framer::Status::Complete:
        finish(MB_OK, Outcome::Answer, lock);
        break;
    case Framer::Status::Bad:
        finish(MB_ERR_CHECKSUM, Outcome::BadFrame, lock);
        break;
    case Framer::Status::NeedMore:
        if (const uint32_t gap = m_framer->silenceGapUs()) {
            if (m_callerReads)
                watchSilence();
            else
                armSilence(gap);
        }
        break;
    }
}

int Connection::owedFitting(uint8_t slave, const uint8_t* pdu, size_t size) const
{
    for (size_t i = 0; i < m_owed.size(); ++i) {
        if (answerFits(m_owed[i].request, slave, pdu, size))
            return int(i);
    }
    return -1;
}

Framer::Status Connection::sift(Framer::Status status)
{
    while (status == Framer::Status::Complete) {
        const uint8_t slave = m_framer->slave();
        const uint8_t* pdu = m_framer->pdu();
        const size_t size = m_framer->pduSize();
        if (!answerFits(m_request, slave, pdu, size)) {
            // Another slave's, a late answer of another shape, a malformed one: kept to report it if
            // nothing better comes.
            m_misfit = true;
            m_misfitSlave = slave;
            m_misfitPdu.assign(pdu, pdu + size);
        } else {
            // The slave answers in order: an answer after the held one means that the held one was late.
            if (m_held >= 0)
                m_owed.erase(m_owed.begin() + m_held);
            m_held = owedFitting(slave, pdu, size);
            if (m_held < 0) {
                // Ours. Answers to earlier requests would have come before it: none is owed any more.
                m_owed.clear();
                return status;
            }
        }
        status = m_framer->resume();
    }
    return status;
}

void Connection::armSilence(uint32_t gapUs)
{
    m_silenceTimer.expires_after(std::chrono::microseconds(gapUs));
    m_silenceTimer.async_wait(
        [self = shared_from_this(), gen = ++m_silenceGeneration](const std::error_code& ec) {
            if (ec)
                return;
            Lock lock(self->m_exchangeMutex);
            if (gen != self->m_silenceGeneration || !self->m_inExchange)
                return;
            // Silence is looked at once per burst of bytes: a frame still waiting for its known length
            // waits for more bytes or the time-out.
            const Framer::Status status = self->m_framer->silence();
            if (status != Framer::Status::NeedMore)
                self->handle(status, lock);
        });
}

void Connection::armDeadline()
{
    // One timer per connection that is moved on lazily: back-to-back requests do not re-arm it for
    // every request, it only wakes up once per time-out period and looks at the current deadline.
    if (m_deadlineArmed)
        return;
    m_deadlineArmed = true;
    m_deadlineTimer.expires_at(m_deadline);
    m_deadlineTimer.async_wait(
        [self = shared_from_this()](const std::error_code& ec) { self->onDeadline(ec); });
}

void Connection::onDeadline(const std::error_code& ec)
{
    Lock lock(m_exchangeMutex);
    m_deadlineArmed = false;
    if (ec || m_tornDown || !m_inExchange)
        return;
    if (Clock::now() < m_deadline) {
        armDeadline();
        return;
    }
    m_transport->resync();
    m_recovering = true;
    if (m_held >= 0) {
        // One answer that fits, but it may be the late one: when in doubt, nothing is delivered. Whose it
        // was is not known, so nothing more is taken to be owed; the line is left silent before the next.
        m_owed.clear();
        finish(MB_ERR_INVALID_RESPONSE, Outcome::None, lock);
        return;
    }
    if (m_misfit) {
        finish(MB_ERR_INVALID_RESPONSE, Outcome::Misfit, lock);
        return;
    }
    if (!m_link.mbapFraming && !m_isRaw && !m_request.expect.noAnswer) {
        if (m_owed.size() == kMaxOwed)
            m_owed.erase(m_owed.begin());
        m_owed.push_back({m_request, Clock::now()});
    }
    finish(MB_ERR_TIMEOUT, Outcome::None, lock);
}

void Connection::log(const uint8_t* data, size_t size, uint16_t direction)
{
    // Entries beyond what a caller fetches are counted, not kept.
    const size_t used = m_traffic.size();
    const size_t keep =
        std::min(size, MB_MAX_TRAFFIC_ENTRIES - std::min<size_t>(used, MB_MAX_TRAFFIC_ENTRIES));
    m_traffic.resize(used + keep);
    uint16_t* out = m_traffic.data() + used;
    const uint16_t high = static_cast<uint16_t>(direction << 8);
    for (size_t i = 0; i < keep; ++i)
        out[i] = static_cast<uint16_t>(high | data[i]);
    m_trafficCount = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m_trafficCount) + size, UINT32_MAX));
}

void Connection::finish(int code, Outcome outcome, Lock& lock)
{
    const Completed done = complete(code, outcome, lock);
    std::lock_guard callbackLock(m_callbackMutex);
    if (!m_closed.load() && m_callback)
        m_callback(m_handle, done.tag, done.count);
}

Connection::Completed Connection::complete(int code, Outcome outcome, Lock& lock)
{
    m_inExchange = false;
    ++m_silenceGeneration;
    uint32_t tag = 0;
    uint32_t count = 0;
    {
        std::lock_guard results(m_resultMutex);
        Result& r = m_result;
        r.header = m_request.header;
        r.wordCount = 0;
        r.raw.clear();
        if (outcome != Outcome::None && m_isRaw) {
            const Bytes& raw = m_framer->raw();
            r.raw.assign(raw.begin(), raw.begin() + std::min<size_t>(raw.size(), MB_MAX_RAW_FRAME));
        } else if (outcome == Outcome::Answer) {
            const Answer a = decodeAnswer(m_request, m_framer->slave(), m_framer->pdu(), m_framer->pduSize(),
                                          r.words.data(), int(r.words.size()));
            code = a.code;
            r.header = a.header;
            r.wordCount = a.words;
        } else if (outcome == Outcome::Misfit) {
            // Why it did not fit, as the answer has it (another slave, function or quantity).
            const Answer a = decodeAnswer(m_request, m_misfitSlave, m_misfitPdu.data(), m_misfitPdu.size(),
                                          r.words.data(), int(r.words.size()));
            code = a.code ? a.code : MB_ERR_INVALID_RESPONSE;
            r.header = a.header;
        }
        r.code = code;
        // Exception answers (the codes below the library's own) are whole frames as well.
        m_staleInput = outcome != Outcome::Answer || code >= MB_ERR_OVERRUN || m_framer->leftover();
        r.traffic.swap(m_traffic);
        r.trafficCount = m_trafficCount;
        r.tag = ++m_nextTag;
        tag = r.tag;
        count = r.trafficCount;
    }
    m_traffic.clear();
    m_lastEnd = Clock::now();
    lock.unlock();
    // From here on the next request may come, from the callback itself or from any thread.
    m_busy.store(false);
    return {tag, count};
}

void Connection::postEvent(int64_t event)
{
    std::lock_guard lock(m_callbackMutex);
    if (!m_closed.load())
        m_engine.post(m_config.window, m_config.message, event, m_handle);
}

} // namespace mbmaster
