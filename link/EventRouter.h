#pragma once

#include "mbmaster/mbmaster.h"

#include <QtGlobal>

class QObject;

// The one table shared with the library's I/O thread: library handles and window ids mapped to the
// objects that receive the library's messages. Both the completion callback and the poster hook only
// look up their target here and post a CLibraryEvent to it. A target is removed (under the lock) before
// it is destroyed, so a callback racing a closing connection either posts before the removal (and Qt
// drops the event with the object) or finds nothing.
class CEventRouter
{
public:
    CEventRouter() = delete;

    static quint64 newWindowId();
    static void registerWindow(quint64 window, QObject* target);
    static void unregisterWindow(quint64 window);

    static void registerHandle(MbHandle handle, QObject* target);
    // Removes the entry only when it still points at `target`.
    static void unregisterHandle(MbHandle handle, QObject* target);

    // The library's completion callback: posts 0x402 with the two values to the handle's target.
    static void completionCallback(MbHandle handle, uint32_t tag, uint32_t count);
    // The poster hook installed into the library.
    static void post(uint64_t window, uint32_t message, int64_t wparam, int64_t lparam);
};
