// The library's one I/O thread and its tables: connections and calls by handle, the poster hook, the
// COM port map, the line devices and the poll delay. One Engine per process (instance()); tests may
// make their own.
#pragma once

#include "mbmaster/mbmaster.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mbmaster {

class Connection;
class ModemCall;

class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& instance();

    asio::io_context& io() { return m_io; }
    bool onIoThread() const { return std::this_thread::get_id() == m_threadId; }

    MbHandle newHandle() { return m_nextHandle.fetch_add(1); }
    void add(const std::shared_ptr<Connection>& connection);
    std::shared_ptr<Connection> find(MbHandle handle);
    /// Takes the connection out of the table: its handle is unknown from now on.
    std::shared_ptr<Connection> remove(MbHandle handle);

    void addCall(MbHandle handle, const std::shared_ptr<ModemCall>& call);
    std::shared_ptr<ModemCall> findCall(MbHandle handle);
    void removeCall(MbHandle handle);
    /// True while a call dials on `path` or holds a link on it. Forgets calls that are over.
    bool lineInUse(const std::string& path);

    void setPoster(MbPoster poster) { m_poster.store(poster); }
    /// Delivers a connection event through the poster hook, if one is installed.
    void post(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam);

    void setPollDelay(int ms) { m_pollDelay.store(ms < 0 ? 0 : ms); }
    int pollDelay() const { return m_pollDelay.load(); }

    void setComPortPath(int port, const std::string& path);
    std::string comPortPath(int port);

    struct LineDevice
    {
        std::string name;
        std::string path;
    };
    void setLineDevice(int index, const std::string& name, const std::string& path);
    int lineDeviceCount();
    bool lineDevice(int index, LineDevice& out);

    void setDialTimeout(int ms) { m_dialTimeoutMs.store(ms > 0 ? ms : 60000); }
    int dialTimeout() const { return m_dialTimeoutMs.load(); }

    void setCallState(const std::string& text);
    std::string callState();

private:
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
    std::thread::id m_threadId;
    std::atomic<MbHandle> m_nextHandle{1};
    std::atomic<MbPoster> m_poster{nullptr};
    std::atomic<int> m_pollDelay{250};
    std::atomic<int> m_dialTimeoutMs{60000};

    std::mutex m_mutex; // the tables below
    std::unordered_map<MbHandle, std::shared_ptr<Connection>> m_connections;
    std::unordered_map<MbHandle, std::shared_ptr<ModemCall>> m_calls;
    std::map<int, std::string> m_comPorts;
    std::vector<LineDevice> m_lines;
    std::string m_callState = "Idle";
};

} // namespace mbmaster
