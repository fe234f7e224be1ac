// A child process owned by a test: started with posix_spawn, ended with SIGTERM (then SIGKILL) when the
// object goes, also when the test fails half-way. Output goes to a log file, never to the test's console.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace peers {

/// Directory of the project's sources, where the fixture scripts live.
inline std::string sourceDir()
{
#ifdef QV_SOURCE_DIR
    return QV_SOURCE_DIR;
#else
    if (const char* d = std::getenv("QV_SOURCE_DIR"))
        return d;
    return ".";
#endif
}

/// Path of a fixture script in tests/peers.
inline std::string peerScript(const std::string& name)
{
    return sourceDir() + "/tests/peers/" + name;
}

/// Debian's Python, the one that has pymodbus.
inline const char* python()
{
    return "/usr/bin/python3";
}

/// A fresh private directory under /tmp, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvpeer-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class Subprocess
{
public:
    Subprocess() = default;
    /// Starts argv[0] with the arguments; stdout and stderr go to `logPath` (appended), or nowhere.
    explicit Subprocess(std::vector<std::string> argv, const std::string& logPath = {})
    {
        start(std::move(argv), logPath);
    }
    ~Subprocess() { stop(); }
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    Subprocess(Subprocess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    Subprocess& operator=(Subprocess&& other) noexcept
    {
        if (this != &other) {
            stop();
            m_pid = std::exchange(other.m_pid, -1);
        }
        return *this;
    }

    void start(std::vector<std::string> argv, const std::string& logPath = {})
    {
        stop();
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = logPath.empty() ? std::string("/dev/null") : logPath;
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own process group, so that a stop reaches whatever it starts in turn.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0)
            throw std::runtime_error("cannot start " + argv[0]);
        m_pid = pid;
    }

    pid_t pid() const { return m_pid; }

    /// True while the child has not exited.
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    /// SIGTERM to the child's group, SIGKILL after `grace`; reaps it.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000))
    {
        if (m_pid <= 0)
            return;
        const pid_t pid = std::exchange(m_pid, -1);
        ::kill(-pid, SIGTERM);
        ::kill(pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + grace;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    /// Sends a signal to the child alone (e.g. SIGSTOP to make a slave fall silent).
    void signal(int sig)
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

private:
    pid_t m_pid = -1;
};

/// Polls `ready` every 5 ms until it holds or `timeout` passes.
template <typename Pred>
bool waitUntil(Pred ready, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace peers
