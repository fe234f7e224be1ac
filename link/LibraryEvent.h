#pragma once

#include <QEvent>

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

    quint32 message() const { return m_message; }
    qint64 wparam() const { return m_wparam; }
    qint64 lparam() const { return m_lparam; }

private:
    quint32 m_message;
    qint64 m_wparam;
    qint64 m_lparam;
};
