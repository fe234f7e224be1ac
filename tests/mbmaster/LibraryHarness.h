// Drives the library through its public C interface: records completion callbacks and connection
// events (both arrive on the library's I/O thread) and waits for them.
#pragma once

#include "mbmaster/mbmaster.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace harness {

using namespace std::chrono_literals;

struct Completion
{
    MbHandle handle = -1;
    uint32_t tag = 0;
    uint32_t count = 0;
};

struct Event
{
    uint64_t window = 0;
    uint32_t message = 0;
    int64_t wparam = 0;
    int64_t lparam = 0;
};

class Recorder
{
public:
    static Recorder& instance()
    {
        static Recorder r;
        return r;
    }

    static void callback(MbHandle handle, uint32_t tag, uint32_t count)
    {
        Recorder& r = instance();
        std::lock_guard lock(r.m_mutex);
        r.m_completions.push_back({handle, tag, count});
        r.m_cv.notify_all();
    }

    static void poster(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam)
    {
        Recorder& r = instance();
        std::lock_guard lock(r.m_mutex);
        r.m_events.push_back({window, message, wparam, lparam});
        r.m_cv.notify_all();
    }

    /// Takes the first completion of `handle`.
    bool waitCompletion(MbHandle handle, Completion& out, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            return take(m_completions, out, [&](const Completion& c) { return c.handle == handle; });
        });
    }

    /// Takes the first event for `window`.
    bool waitEvent(uint64_t window, Event& out, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            return take(m_events, out, [&](const Event& e) { return e.window == window; });
        });
    }

    size_t pendingCompletions(MbHandle handle)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const Completion& c : m_completions)
            n += c.handle == handle;
        return n;
    }

    size_t pendingEvents(uint64_t window)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const Event& e : m_events)
            n += e.window == window;
        return n;
    }

    /// A window id of its own for each test.
    uint64_t newWindow()
    {
        std::lock_guard lock(m_mutex);
        return ++m_nextWindow;
    }

private:
    template <typename T, typename Pred> static bool take(std::deque<T>& queue, T& out, Pred pred)
    {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (pred(*it)) {
                out = *it;
                queue.erase(it);
                return true;
            }
        }
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Completion> m_completions;
    std::deque<Event> m_events;
    uint64_t m_nextWindow = 1000;
};

/// Reads a link's answers on a thread of its own, as an application does with ReadOnCaller: each
/// request completed there goes to the recorder as if the callback had come, so the helpers below wait
/// for it alike. Time-outs and bad frames still come through the callback. Stops before the link is
/// closed, or when the caller sees the link end.
class CallerReader
{
public:
    explicit CallerReader(MbHandle handle) : m_handle(handle), m_fd(ReadOnCaller(handle))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~CallerReader()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CallerReader(const CallerReader&) = delete;
    CallerReader& operator=(const CallerReader&) = delete;

    /// The link is read here (ReadOnCaller gave a descriptor).
    bool reading() const { return m_fd >= 0; }
    /// Requests completed on this thread.
    int served() const { return m_served.load(); }
    /// ServeConnection reported the end of the link.
    bool sawEnd() const { return m_sawEnd.load(); }

private:
    void run()
    {
        while (!m_stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint32_t tag = 0;
            uint32_t count = 0;
            const int r = ServeConnection(m_handle, &tag, &count);
            if (r == 1) {
                ++m_served;
                Recorder::callback(m_handle, tag, count);
            } else if (r != 0) {
                m_sawEnd.store(true);
                return;
            }
        }
    }

    MbHandle m_handle;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::atomic<bool> m_sawEnd{false};
    std::thread m_thread;
};

/// Installs the recorder as poster hook (once).
inline void installPoster()
{
    MbSetPoster(&Recorder::poster);
}

/// The outcome of one request done synchronously.
struct Result
{
    int submit = -1; ///< what the submitting call returned
    int code = -1;   ///< the completion code (MODBUSResponse / ReadTransparentResponse)
    MbRequestHeader header{};
    std::vector<uint16_t> words;
    std::vector<uint8_t> raw;
    std::vector<uint16_t> traffic;
    Completion completion;
};

inline bool finishRequest(MbHandle h, Result& r, std::chrono::milliseconds timeout)
{
    if (r.submit != 0) {
        r.code = r.submit;
        return true;
    }
    if (!Recorder::instance().waitCompletion(h, r.completion, timeout))
        return false;
    if (r.completion.count < MB_MAX_TRAFFIC_ENTRIES) {
        r.traffic.assign(r.completion.count, 0);
        r.traffic.resize(size_t(ReadDebugData(h, r.traffic.data(), r.completion.tag, r.completion.count)));
    }
    return true;
}

inline Result poll(MbHandle h, MbRequestHeader header, std::chrono::milliseconds timeout = 5000ms)
{
    Result r;
    r.submit = PollMODBUS(h, &header);
    if (finishRequest(h, r, timeout) && r.submit == 0) {
        r.words.assign(MB_MAX_RESPONSE_WORDS, 0);
        r.code = MODBUSResponse(h, &r.header, r.words.data(), MB_MAX_RESPONSE_WORDS);
    }
    return r;
}

inline Result write(MbHandle h, MbRequestHeader header, std::vector<uint16_t> data,
                    std::chrono::milliseconds timeout = 5000ms)
{
    Result r;
    data.resize(4000);
    r.submit = WriteMODBUS(h, &header, data.data());
    if (finishRequest(h, r, timeout) && r.submit == 0) {
        r.words.assign(MB_MAX_RESPONSE_WORDS, 0);
        r.code = MODBUSResponse(h, &r.header, r.words.data(), MB_MAX_RESPONSE_WORDS);
    }
    return r;
}

inline Result raw(MbHandle h, const std::vector<uint8_t>& frame, std::chrono::milliseconds timeout = 5000ms)
{
    Result r;
    r.submit = WriteTransparentString(h, static_cast<uint16_t>(frame.size()), frame.data());
    if (finishRequest(h, r, timeout) && r.submit == 0) {
        r.raw.assign(MB_MAX_RAW_FRAME, 0);
        int length = 0;
        r.code = ReadTransparentResponse(h, &length, r.raw.data(), MB_MAX_RAW_FRAME);
        r.raw.resize(size_t(length));
    }
    return r;
}

inline MbLinkRecord linkRecord(uint64_t window, uint32_t timeoutMs = 1000,
                               uint16_t protocol = MB_PROTOCOL_RTU)
{
    MbLinkRecord link{};
    link.window = window;
    link.message = MB_MSG_CONNECTION_EVENT;
    link.protocol = protocol;
    link.timeoutMs = timeoutMs;
    return link;
}

inline MbSerialSettings serialSettings(uint32_t baud = 115200)
{
    MbSerialSettings s{};
    s.baudRate = baud;
    s.wordLength = 8;
    return s;
}

/// Bytes of a traffic list in one direction (0 sent, 1 received).
inline std::vector<uint8_t> trafficBytes(const std::vector<uint16_t>& traffic, int direction)
{
    std::vector<uint8_t> out;
    for (uint16_t t : traffic) {
        if ((t >> 8) == direction)
            out.push_back(static_cast<uint8_t>(t));
    }
    return out;
}

} // namespace harness
