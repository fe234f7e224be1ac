// The Telnet protocol (RFC 854, 856, 858) as far as a serial server needs it: 0xFF doubled in data,
// commands and subnegotiations taken out of the stream, and option negotiation answered so that the
// server settles into a raw binary stream (binary transmission and suppress-go-ahead both ways,
// everything else refused).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mbmaster {

class TelnetCodec
{
public:
    enum : uint8_t
    {
        SE = 240,
        SB = 250,
        WILL = 251,
        WONT = 252,
        DO = 253,
        DONT = 254,
        IAC = 255,
        OPT_BINARY = 0,
        OPT_ECHO = 1,
        OPT_SGA = 3,
    };

    /// What we send first: DO and WILL binary transmission and suppress-go-ahead.
    void greeting(std::vector<uint8_t>& out);
    /// Splits received bytes into data and the answers owed to the server's negotiation.
    void decode(const uint8_t* in, size_t size, std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    /// Data to send: 0xFF doubled; a bare CR followed by NUL unless we send in binary.
    void encode(const uint8_t* in, size_t size, std::vector<uint8_t>& out) const;
    /// Back to plain data: a stream that stopped in the middle of a command or subnegotiation.
    void reset();

    bool serverBinary() const { return m_him[OPT_BINARY].on; }
    bool clientBinary() const { return m_us[OPT_BINARY].on; }

    /// Subnegotiations longer than this are abandoned (their bytes dropped, not kept).
    static constexpr size_t kMaxSubnegotiation = 512;

private:
    struct Option
    {
        bool on = false;
        bool asked = false;   ///< we sent DO/WILL and wait for the answer
        bool refused = false; ///< we sent DONT/WONT to an offer we do not want
    };
    static bool wanted(uint8_t option) { return option == OPT_BINARY || option == OPT_SGA; }
    void negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply);

    enum class State
    {
        Data,
        Iac,
        Verb,
        Sub,
        SubIac,
        Cr
    };
    State m_state = State::Data;
    uint8_t m_verb = 0;
    size_t m_subLength = 0;
    std::array<Option, 256> m_him{}; // options the server performs
    std::array<Option, 256> m_us{};  // options we perform
};

} // namespace mbmaster
