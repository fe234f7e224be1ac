// Our client: the library reading holding registers back to back for a given time. Three ways:
//   caller:   the requesting thread reads the answers itself (ReadOnCaller, ServeConnection), waiting in
//             poll() on the link's descriptor, then fetches the answer and submits the next request (how
//             the application uses a modbus/TCP link: its event loop watches the descriptor);
//   threaded: the completion callback (on the library's I/O thread) wakes the requesting thread, which
//             fetches the answer and submits the next request (the application's way for other links);
//   chained:  the callback fetches the answer and submits the next request itself, on the I/O thread
//             (one thread doing everything, like a plain libmodbus client loop).
// Prints "requests/s cpu_us_per_request".
#include "mbmaster/mbmaster.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <linux/futex.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// A completion count that the requesting thread sleeps on: a bare futex, so that the wake-up costs
// what it costs in any application (one wake, one wait), not what a generic waiter pool adds.
std::atomic<uint32_t> g_done{0};
std::atomic<int> g_event{0};

void futexWait(std::atomic<uint32_t>& word, uint32_t seen)
{
    while (word.load(std::memory_order_acquire) == seen)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void poster(uint64_t, uint32_t, int64_t wparam, int64_t)
{
    g_event.store(int(wparam));
    g_event.notify_all();
}

void completed(MbHandle, uint32_t, uint32_t)
{
    g_done.fetch_add(1, std::memory_order_release);
    futexWake(g_done);
}

// Chained mode: the callback goes on until told to stop.
MbRequestHeader g_request{};
std::atomic<bool> g_stop{false};
std::atomic<long> g_chained{0};
std::atomic<bool> g_failed{false};

void chained(MbHandle h, uint32_t, uint32_t)
{
    uint16_t words[MB_MAX_RESPONSE_WORDS];
    MbRequestHeader answer;
    const int q = g_request.quantity;
    if (MODBUSResponse(h, &answer, words, MB_MAX_RESPONSE_WORDS) != 0 || words[q - 1] != q - 1)
        g_failed.store(true);
    g_chained.fetch_add(1, std::memory_order_relaxed);
    if (g_stop.load(std::memory_order_relaxed) || g_failed.load() || PollMODBUS(h, &g_request) != 0) {
        g_done.fetch_add(1, std::memory_order_release);
        futexWake(g_done);
    }
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: mbmaster_client PORT QUANTITY SECONDS caller|threaded|chained\n");
        return 2;
    }
    const bool chain = std::string(argv[4]) == "chained";
    const bool caller = std::string(argv[4]) == "caller";
    const uint16_t quantity = static_cast<uint16_t>(std::atoi(argv[2]));
    const double seconds = std::atof(argv[3]);
    MbSetPoster(&poster);
    SetPollDelay(0);
    MbLinkRecord link{};
    link.window = 1;
    link.message = MB_MSG_CONNECTION_EVENT;
    link.protocol = MB_PROTOCOL_RTU;
    link.timeoutMs = 1000;
    const MbHandle h = ConnectIP6("127.0.0.1", argv[1], &link);
    g_event.wait(0);
    if (g_event.load() != MB_EVENT_LINK_ESTABLISHED) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    EnableModbusCallback(h, &completed);
    const MbRequestHeader request{1, 3, 1, quantity};
    uint16_t words[MB_MAX_RESPONSE_WORDS];
    uint32_t done = 0;
    const int fd = caller ? ReadOnCaller(h) : -1;
    if (caller && fd < 0) {
        std::fprintf(stderr, "the link cannot be read on the caller\n");
        return 1;
    }
    const auto one = [&]() -> bool {
        if (PollMODBUS(h, &request) != 0)
            return false;
        if (caller) {
            uint32_t tag = 0;
            uint32_t count = 0;
            int served = 0;
            while (served == 0) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 2000) <= 0)
                    return false;
                served = ServeConnection(h, &tag, &count);
            }
            if (served != 1)
                return false;
        } else {
            futexWait(g_done, done);
            done = g_done.load();
        }
        MbRequestHeader answer;
        return MODBUSResponse(h, &answer, words, MB_MAX_RESPONSE_WORDS) == 0 &&
               words[quantity - 1] == quantity - 1;
    };
    for (int i = 0; i < 1000; ++i) { // warm-up
        if (!one()) {
            std::fprintf(stderr, "read failed\n");
            return 1;
        }
    }
    using Clock = std::chrono::steady_clock;
    if (chain) {
        g_request = request;
        EnableModbusCallback(h, &chained);
        const uint32_t seen = g_done.load();
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        PollMODBUS(h, &request);
        // This thread sleeps through the run; the I/O thread does everything.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        g_stop.store(true);
        futexWait(g_done, seen);
        const double c1 = cpuSeconds();
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        if (g_failed.load()) {
            std::fprintf(stderr, "read failed\n");
            return 1;
        }
        std::printf("%.0f %.2f\n", double(g_chained.load()) / elapsed,
                    (c1 - c0) * 1e6 / double(g_chained.load()));
        CloseConnection(h);
        return 0;
    }
    long count = 0;
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    auto t = t0;
    while (std::chrono::duration<double>(t - t0).count() < seconds) {
        for (int i = 0; i < 100; ++i) {
            if (!one()) {
                std::fprintf(stderr, "read failed\n");
                return 1;
            }
        }
        count += 100;
        t = Clock::now();
    }
    const double c1 = cpuSeconds();
    const double elapsed = std::chrono::duration<double>(t - t0).count();
    std::printf("%.0f %.2f\n", double(count) / elapsed, (c1 - c0) * 1e6 / double(count));
    CloseConnection(h);
    return 0;
}
