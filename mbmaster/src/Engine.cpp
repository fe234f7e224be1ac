/*
 * Runs one asio I/O thread and keeps, under a single mutex, the tables of connections and modem
 * calls by handle, the COM port paths, the line devices and the call state text. The constructor
 * starts the thread and waits until it has stored its id, so onIoThread() is correct as soon as
 * construction returns. The destructor empties the tables under the lock, marks each link closed,
 * then tears them down on the I/O thread before joining it. Lookups return shared_ptr copies, so a
 * link removed from a table lives on while a caller still holds it.
 */
#include "Engine.h"

#include "Connection.h"
#include "ModemCall.h"

#include <asio/post.hpp>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <future>

namespace mbmaster {

Engine::Engine() : m_work(asio::make_work_guard(m_io))
{
    // OpenSSL cleans up at exit; initialised before the engine is complete, its clean-up runs after the
    // engine's end, once the I/O thread has handed back its per-thread state.
    OPENSSL_init_ssl(0, nullptr);
    // `started` lives on this stack frame and is captured by reference; that holds only because
    // the wait below blocks until the thread has set it and no longer touches it.
    std::promise<void> started;
    m_thread = std::thread([this, &started] {
        m_threadId = std::this_thread::get_id();
        started.set_value();
        m_io.run();
        // OpenSSL keeps error queues and random generators per thread (for TLS links): they go with
        // the thread.
        OPENSSL_thread_stop();
    });
    started.get_future().wait();
}

Engine::~Engine()
{
    // The maps are swapped out under the lock and then worked on without it, so markClosed,
    // teardown and abort never run while m_mutex is held.
    std::unordered_map<MbHandle, std::shared_ptr<Connection>> connections;
    std::unordered_map<MbHandle, std::shared_ptr<ModemCall>> calls;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
        calls.swap(m_calls);
    }
    // Nothing reaches the application any more; then every link is closed on the I/O thread.
    for (auto& [handle, c] : connections)
        c->markClosed();
    for (auto& [handle, call] : calls)
        call->markClosed();
    // The moved maps keep every link alive until this handler runs on the I/O thread; stop() then
    // ends run() even if other handlers are still queued.
    asio::post(m_io, [this, connections = std::move(connections), calls = std::move(calls)] {
        for (auto& [handle, c] : connections)
            c->teardown();
        for (auto& [handle, call] : calls)
            call->abort();
        m_io.stop();
    });
    // Without the work guard, run() returns once the queue is empty, so the join below cannot
    // block forever on an idle context.
    m_work.reset();
    if (m_thread.joinable())
        m_thread.join();
}

Engine& Engine::instance()
{
    // Function-local static: built on the first call, with thread-safe initialisation, and
    // destroyed at process exit.
    static Engine engine;
    return engine;
}

void Engine::add(const std::shared_ptr<Connection>& connection)
{
    std::lock_guard lock(m_mutex);
    m_connections[connection->handle()] = connection;
}

std::shared_ptr<Connection> Engine::find(MbHandle handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(handle);
    return it == m_connections.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> Engine::remove(MbHandle handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return nullptr;
    std::shared_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    return c;
}

void Engine::addCall(MbHandle handle, const std::shared_ptr<ModemCall>& call)
{
    std::lock_guard lock(m_mutex);
    m_calls[handle] = call;
}

std::shared_ptr<ModemCall> Engine::findCall(MbHandle handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_calls.find(handle);
    return it == m_calls.end() ? nullptr : it->second;
}

void Engine::removeCall(MbHandle handle)
{
    std::lock_guard lock(m_mutex);
    m_calls.erase(handle);
}

// The loop keeps going after a match, so every call that no longer holds its line is erased in the
// same pass.
bool Engine::lineInUse(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    bool inUse = false;
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (!it->second->holdsLine()) {
            it = m_calls.erase(it);
            continue;
        }
        inUse = inUse || it->second->path() == path;
        ++it;
    }
    return inUse;
}

void Engine::post(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam)
{
    if (MbPoster poster = m_poster.load())
        poster(window, message, wparam, lparam);
}

void Engine::setComPortPath(int port, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (path.empty())
        m_comPorts.erase(port);
    else
        m_comPorts[port] = path;
}

std::string Engine::comPortPath(int port)
{
    std::lock_guard lock(m_mutex);
    auto it = m_comPorts.find(port);
    if (it != m_comPorts.end())
        return it->second;
    // With no mapping, port numbers count from 1 and device names from 0: port 1 gives /dev/ttyS0,
    // port 3 gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(port - 1);
}

void Engine::setLineDevice(int index, const std::string& name, const std::string& path)
{
    if (index < 0 || index > 255)
        return;
    std::lock_guard lock(m_mutex);
    // Clearing an entry also trims empty entries from the end, so lineDeviceCount() ends at the
    // last set device: with devices at 0 and 3, clearing 3 leaves a size of 1.
    if (path.empty()) {
        if (size_t(index) < m_lines.size())
            m_lines[size_t(index)] = LineDevice{};
        while (!m_lines.empty() && m_lines.back().path.empty())
            m_lines.pop_back();
        return;
    }
    if (size_t(index) >= m_lines.size())
        m_lines.resize(size_t(index) + 1);
    m_lines[size_t(index)] = LineDevice{name, path};
}

int Engine::lineDeviceCount()
{
    std::lock_guard lock(m_mutex);
    return int(m_lines.size());
}

bool Engine::lineDevice(int index, LineDevice& out)
{
    std::lock_guard lock(m_mutex);
    // Empty slots in the middle of the vector read as absent.
    if (index < 0 || size_t(index) >= m_lines.size() || m_lines[size_t(index)].path.empty())
        return false;
    out = m_lines[size_t(index)];
    return true;
}

void Engine::setCallState(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_callState = text;
}

std::string Engine::callState()
{
    std::lock_guard lock(m_mutex);
    return m_callState;
}

} // namespace mbmaster
