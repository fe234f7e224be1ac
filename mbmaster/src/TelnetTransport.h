// A Telnet serial server: the Telnet protocol over a TCP transport, carrying RTU or ASCII frames.
#pragma once

#include "TelnetCodec.h"
#include "Transport.h"

#include <memory>
#include <vector>

namespace mbmaster {

class TelnetTransport final : public Transport, private TransportListener
{
public:
    /// The serial framings and their slaves (1-247, the broadcast) over a network link that reports as
    /// modbus/TCP does.
    static constexpr LinkTraits kLink{.name = "Telnet",
                                      .mbapFraming = false,
                                      .maxSlave = 247,
                                      .broadcast = true,
                                      .upAtOnce = false,
                                      .linkLostCode = MB_ERR_SERVER_NOT_AVAILABLE,
                                      .openedEvent = MB_EVENT_LINK_ESTABLISHED,
                                      .closedEvent = MB_EVENT_LINK_TERMINATED,
                                      .closedOnlyAfterUp = false,
                                      .droppedCallState = nullptr,
                                      .waitsPollDelay = true};

    explicit TelnetTransport(std::shared_ptr<Transport> inner) : m_inner(std::move(inner)) {}
    ~TelnetTransport() override;

    const LinkTraits& traits() const override { return kLink; }
    void open(TransportListener& listener) override;
    void write(const uint8_t* data, size_t size) override;
    void close() override;
    void resync() override;
    uint32_t rtuGapUs() const override { return m_inner->rtuGapUs(); }

private:
    void onOpened() override;
    void onData(const uint8_t* data, size_t size) override;
    void onWritten(const std::error_code& ec) override;
    void onClosed(const std::error_code& ec) override;
    void pump();

    std::shared_ptr<Transport> m_inner;
    TelnetCodec m_codec;
    TransportListener* m_listener = nullptr;
    std::vector<uint8_t> m_replies; // negotiation answers waiting to go out
    std::vector<uint8_t> m_frame;   // the escaped frame waiting to go out
    bool m_frameWaiting = false;
    std::vector<uint8_t> m_inFlight; // what the inner transport is writing
    bool m_inFlightIsFrame = false;
    bool m_writing = false;
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_reply;
};

} // namespace mbmaster
