/*
 * Wraps an inner transport, escaping outgoing frames and stripping Telnet commands from incoming
 * bytes through one TelnetCodec, while acting as the inner transport's listener. pump() serializes
 * the inner writes: one buffer in flight at a time, with negotiation replies going before any
 * waiting frame, and only frame completions reported upward.
 */
#include "TelnetTransport.h"

namespace mbmaster {

TelnetTransport::~TelnetTransport()
{
    if (m_listener)
        m_inner->close();
}

void TelnetTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    m_inner->open(*this);
}

void TelnetTransport::write(const uint8_t* data, size_t size)
{
    m_frame.clear();
    m_codec.encode(data, size, m_frame);
    m_frameWaiting = true;
    pump();
}

void TelnetTransport::close()
{
    m_listener = nullptr;
    m_inner->close();
}

void TelnetTransport::resync()
{
    m_codec.reset();
    m_inner->resync();
}

void TelnetTransport::pump()
{
    if (m_writing || !m_listener)
        return;
    if (!m_replies.empty()) {
        // Swapping keeps the in-flight bytes alive until onWritten(), as the inner write()
        // requires; the buffer's old contents are then cleared.
        m_inFlight.swap(m_replies);
        m_replies.clear();
        m_inFlightIsFrame = false;
    } else if (m_frameWaiting) {
        m_inFlight.swap(m_frame);
        m_frameWaiting = false;
        m_inFlightIsFrame = true;
    } else {
        return;
    }
    m_writing = true;
    m_inner->write(m_inFlight.data(), m_inFlight.size());
}

void TelnetTransport::onOpened()
{
    // The greeting is queued and started before the listener hears that the link is up, so any
    // frame it writes waits behind the greeting.
    m_codec.greeting(m_replies);
    pump();
    if (m_listener)
        m_listener->onOpened();
}

void TelnetTransport::onData(const uint8_t* data, size_t size)
{
    m_data.clear();
    m_reply.clear();
    m_codec.decode(data, size, m_data, m_reply);
    if (!m_reply.empty()) {
        m_replies.insert(m_replies.end(), m_reply.begin(), m_reply.end());
        pump();
    }
    if (!m_data.empty() && m_listener)
        m_listener->onData(m_data.data(), m_data.size());
}

void TelnetTransport::onWritten(const std::error_code& ec)
{
    m_writing = false;
    const bool frame = m_inFlightIsFrame;
    m_inFlightIsFrame = false;
    // Writes of negotiation replies complete silently; after an error nothing more is pumped.
    if (frame && m_listener)
        m_listener->onWritten(ec);
    if (!ec)
        pump();
}

void TelnetTransport::onClosed(const std::error_code& ec)
{
    TransportListener* listener = m_listener;
    m_listener = nullptr;
    if (listener)
        listener->onClosed(ec);
}

} // namespace mbmaster
