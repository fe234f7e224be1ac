#pragma once

#include <QEvent>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// A message from the Modbus master library, delivered on the GUI thread: 0x402 (request done) to a
// connection, 0x401 (connection event) to the window named in a link or dial record.
class CLibraryEvent : public QEvent
{
public:
    CLibraryEvent(quint32 message, qint64 wparam, qint64 lparam)
        : QEvent(eventType()), m_message(message), m_wparam(wparam), m_lparam(lparam)
    {}

    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    // An event is made on the library's thread and read on the GUI thread after Qt's event queue handed
    // it over. The queue's lock is inside Qt, which ThreadSanitizer does not see: these two mark the
    // hand-over for it (and do nothing in other builds).
    static CLibraryEvent* handOver(CLibraryEvent* event)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(event);
#endif
        return event;
    }
    static void takeOver([[maybe_unused]] QEvent* event)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(event);
#endif
    }

    quint32 message() const
    {
        return m_message;
    }
    qint64 wparam() const
    {
        return m_wparam;
    }
    qint64 lparam() const
    {
        return m_lparam;
    }

private:
    quint32 m_message;
    qint64 m_wparam;
    qint64 m_lparam;
};
