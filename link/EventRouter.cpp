/*
 * Keeps the two routing tables and the window-id counter in one function-local object shared by
 * the GUI thread, which registers and unregisters targets, and the library's I/O thread, which
 * calls completionCallback and post. Every map access takes the one mutex, and both delivery paths
 * post while still holding it, so an unregister call cannot slip in between finding a target and
 * posting to it. Window ids come from an atomic counter and need no lock.
 */
#include "link/EventRouter.h"

#include "link/LibraryEvent.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

struct Tables
{
    std::mutex mutex;
    std::unordered_map<quint64, QObject*> windows;
    std::unordered_map<MbHandle, QObject*> handles;
    // fetch_add returns the value before the increment, so ids run 1, 2, 3, … and the first id
    // handed out is 1.
    std::atomic<quint64> nextWindow{1};
};

Tables& tables()
{
    // A function-local static is built once, on first use, and its construction is thread-safe, so
    // either thread may be the first to reach it.
    static Tables t;
    return t;
}

} // namespace

quint64 CEventRouter::newWindowId()
{
    return tables().nextWindow.fetch_add(1);
}

void CEventRouter::registerWindow(quint64 window, QObject* target)
{
    std::lock_guard lock(tables().mutex);
    // operator[] overwrites an existing entry, so registering the same id twice keeps the later
    // target.
    tables().windows[window] = target;
}

void CEventRouter::unregisterWindow(quint64 window)
{
    std::lock_guard lock(tables().mutex);
    tables().windows.erase(window);
}

void CEventRouter::registerHandle(MbHandle handle, QObject* target)
{
    std::lock_guard lock(tables().mutex);
    tables().handles[handle] = target;
}

void CEventRouter::unregisterHandle(MbHandle handle, QObject* target)
{
    std::lock_guard lock(tables().mutex);
    auto it = tables().handles.find(handle);
    // Checking the target means that cleanup for an older object cannot remove an entry that a
    // newer object has since registered under the same handle.
    if (it != tables().handles.end() && it->second == target)
        tables().handles.erase(it);
}

void CEventRouter::completionCallback(MbHandle handle, uint32_t tag, uint32_t count)
{
    std::lock_guard lock(tables().mutex);
    auto it = tables().handles.find(handle);
    // A completion for a handle with no entry is dropped without any message.
    if (it != tables().handles.end())
        QCoreApplication::postEvent(
            it->second, CLibraryEvent::handOver(new CLibraryEvent(MB_MSG_REQUEST_DONE, tag, count)));
}

void CEventRouter::post(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam)
{
    std::lock_guard lock(tables().mutex);
    auto it = tables().windows.find(window);
    if (it != tables().windows.end())
        QCoreApplication::postEvent(it->second,
                                    CLibraryEvent::handOver(new CLibraryEvent(message, wparam, lparam)));
}
