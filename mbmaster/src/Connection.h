// One link to slaves: a transport, the framer for its framing, and the one request that may be
// outstanding on it. Submitting, fetching answers and closing may happen on any thread; the exchange
// itself (sending, framing the answer, time-outs) runs on the I/O thread, which also calls the
// completion callback and posts the connection events.
#pragma once

#include "Framer.h"
#include "Pdu.h"
#include "Transport.h"

#include "mbmaster/mbmaster.h"

#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mbmaster {

class Engine;

struct ConnectionConfig
{
    int protocol = MB_PROTOCOL_RTU; ///< framing on serial, Telnet and modem links
    uint32_t timeoutMs = 1000;      ///< slave response time-out
    uint64_t window = 0;            ///< where connection events go (TCP, Telnet, modem)
    uint32_t message = MB_MSG_CONNECTION_EVENT;
};

class Connection final : public TransportListener, public std::enable_shared_from_this<Connection>
{
public:
    Connection(Engine& engine, MbHandle handle, std::shared_ptr<Transport> transport,
               const ConnectionConfig& config);
    ~Connection();

    MbHandle handle() const { return m_handle; }
    /// The link's table (its name for diagnostics).
    const LinkTraits& link() const { return m_link; }

    // --- any thread ---
    int submitRead(const MbRequestHeader& header);
    int submitWrite(const MbRequestHeader& header, const uint16_t* data);
    int submitRaw(uint16_t length, const uint8_t* frame);
    int response(MbRequestHeader* header, uint16_t* data, int capacity);
    int rawResponse(int* length, uint8_t* frame, int capacity);
    int debugData(uint16_t* buffer, uint32_t tag, uint32_t count);
    void setCallback(MbCompletionCallback callback);
    /// The link's own poll delay; below 0: the default of its kind (the library's, or none).
    void setPollDelay(int ms) { m_pollDelayMs.store(ms < 0 ? -1 : ms); }
    /// The poll delay in effect.
    int pollDelay() const;
    /// The response time-out in ms from the next request on; 0 or below: the connect call's again.
    void setTimeout(int ms) { m_timeoutMs.store(ms > 0 ? uint32_t(ms) : m_config.timeoutMs); }
    int timeout() const { return int(m_timeoutMs.load()); }
    /// After this returns no callback and no event comes for this connection. Waits for a callback
    /// that is running on the I/O thread, unless called from that thread.
    void markClosed();
    bool isUp() const { return m_state.load() == Up; }
    /// Why the link ended or failed to open; empty while it has not.
    std::string linkError();
    bool isDown() const { return m_state.load() == Down; }
    /// The caller's thread reads this link's answers from now on (ReadOnCaller): a descriptor of the
    /// caller's own to watch, or -1 where the link cannot be read that way or is not up.
    int readOnCaller();
    /// Reads what has arrived (ServeConnection): 1 when that completed the request, with the values the
    /// callback would have had (no callback comes for it); 0 when nothing completed;
    /// MB_ERR_NOT_CONNECTED when the link has ended (its event follows as usual).
    int serve(uint32_t& tag, uint32_t& count);

    // --- I/O thread ---
    /// Opens the transport.
    void start();
    /// Closes the transport; a request in flight is dropped without completion.
    void teardown();

private:
    enum State
    {
        Opening,
        Up,
        Down
    };
    enum class Outcome
    {
        None,
        Answer,
        BadFrame,
        Misfit ///< only answers that did not fit the request came: the last of them
    };

    // TransportListener
    void onOpened() override;
    void onData(const uint8_t* data, size_t size) override;
    void onWritten(const std::error_code& ec) override;
    void onClosed(const std::error_code& ec) override;

    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    int admit(uint8_t slave, bool write) const;
    bool claim();
    void launch();
    bool sendDirect();
    void continueDirect(long written, int error, Lock& lock);
    void beginExchange();
    void sendNow(Lock& lock);
    /// When the next request may go out: the poll delay, and on lines without transaction ids the
    /// silence that keeps a late answer from being taken for the next one.
    Clock::time_point sendDue() const;
    /// Sends at sendDue(), looking at it again when the time comes.
    void sendWhenDue(Lock& lock);
    bool prepareExchange();
    /// Bytes that arrived, read on whichever thread: what they make of the exchange in progress
    /// (NeedMore when there is none).
    Framer::Status take(const uint8_t* data, size_t size);
    void handle(Framer::Status status, Lock& lock);
    /// On a link without transaction ids: looks past answers that are not the request's, and holds one
    /// that may as well be a late answer to a request that timed out. Complete only for the request's
    /// own answer.
    Framer::Status sift(Framer::Status status);
    /// The first late answer still owed that `slave` + `pdu` fits; -1 when none.
    int owedFitting(uint8_t slave, const uint8_t* pdu, size_t size) const;
    void armDeadline();
    void onDeadline(const std::error_code& ec);
    void armSilence(uint32_t gapUs);
    /// A line read on the caller's thread: the I/O thread looks for the silence after the bytes the
    /// caller took (one timer per exchange, moved on lazily). From any thread.
    void watchSilence();
    void startSilenceWatch();
    void onSilenceWatch();
    /// Completes the request; releases `lock` before the callback runs.
    void finish(int code, Outcome outcome, Lock& lock);
    struct Completed
    {
        uint32_t tag;
        uint32_t count;
    };
    /// Completes the request without the callback; releases `lock`.
    Completed complete(int code, Outcome outcome, Lock& lock);
    void log(const uint8_t* data, size_t size, uint16_t direction);
    void postEvent(int64_t event);

    struct Result
    {
        int code = MB_ERR_UNINITIALIZED; // nothing completed yet
        MbRequestHeader header{};
        std::array<uint16_t, MB_MAX_RESPONSE_WORDS> words{};
        int wordCount = 0;
        std::vector<uint8_t> raw;
        uint32_t tag = 0;
        std::vector<uint16_t> traffic;
        uint32_t trafficCount = 0;
    };

    Engine& m_engine;
    const MbHandle m_handle;
    std::shared_ptr<Transport> m_transport;
    const LinkTraits m_link;
    const ConnectionConfig m_config;
    std::atomic<int> m_pollDelayMs{-1}; // the link's own poll delay; -1: the default of its kind
    std::atomic<uint32_t> m_timeoutMs;  // the response time-out in effect
    const int m_registerProtocol; // what the request builders are told: decides where registers are 32 bits
    const bool m_badProtocol;
    std::unique_ptr<Framer> m_framer;

    std::atomic<int> m_state{Opening};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_closed{false};

    // The request being sent: written by the thread that claimed m_busy, read by the I/O thread.
    Request m_request;
    bool m_isRaw = false;
    std::array<uint8_t, MB_MAX_RAW_FRAME> m_rawRequest{};
    size_t m_rawSize = 0;

    // The exchange: taken by the I/O thread's handlers and by a thread that sends its request itself
    // (sendDirect). Never held while the callback runs. Timers are the I/O thread's alone.
    std::mutex m_exchangeMutex;
    bool m_directWrites = false;
    bool m_tornDown = false;
    bool m_inExchange = false;
    uint64_t m_exchangeSerial = 0; // counts exchanges, so a late continuation can tell it is stale
    Bytes m_wire;
    std::vector<uint16_t> m_traffic;
    uint32_t m_trafficCount = 0;
    std::chrono::steady_clock::time_point m_lastEnd;
    std::chrono::steady_clock::time_point m_lastByte; // the last byte received, in an exchange or not
    bool m_recovering = false;                        // the last exchange timed out
    // Something of an earlier exchange may wait unread in the input queue, which is emptied before the
    // next request then: set by every end of an exchange but an answer taken whole with nothing after it.
    bool m_staleInput = true;
    bool m_callerReads = false;    // the caller's thread reads the link (readOnCaller)
    bool m_silenceWatched = false; // watchSilence(): a look is due on the I/O thread
    bool m_afterBroadcast = false; // the last exchange was a broadcast
    // Links without transaction ids: requests that timed out since the last answer taken, whose answers
    // may still come, oldest first (a few; each forgotten after kOwedSpan time-outs). A slave answers
    // in order, so an answer taken settles them all. An answer that fits one of them and the request as
    // well is held: when another that fits comes after it, the held one was the late answer; when none
    // comes by the time-out, which it was cannot be told and the request fails (267).
    struct Owed
    {
        Request request;
        Clock::time_point since;
    };
    static constexpr size_t kMaxOwed = 4;
    static constexpr int kOwedSpan = 10;
    std::vector<Owed> m_owed;
    int m_held = -1; // the owed answer that the held one fits; -1: none held
    bool m_misfit = false;
    uint8_t m_misfitSlave = 0;
    Bytes m_misfitPdu;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_deadlineArmed = false;
    unsigned m_silenceGeneration = 0;
    uint32_t m_nextTag = 0;
    asio::steady_timer m_deadlineTimer;
    asio::steady_timer m_silenceTimer;
    asio::steady_timer m_delayTimer;

    std::mutex m_resultMutex;
    Result m_result;

    std::mutex m_errorMutex;
    std::string m_linkError;

    std::mutex m_callbackMutex; // held while the callback or the poster runs
    MbCompletionCallback m_callback = nullptr;
};

} // namespace mbmaster
