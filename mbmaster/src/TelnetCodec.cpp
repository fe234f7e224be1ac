/*
 * Turns a Telnet byte stream into plain data and back, and answers the server's option
 * negotiation. decode() is a byte-at-a-time state machine whose state survives between calls, so a
 * command split across two received chunks is finished on the next one. The answers it owes go to
 * a reply buffer kept apart from the data. The Option records that negotiate() keeps feed
 * serverBinary() and clientBinary(), which switch the CR handling in decode() and encode().
 */
#include "TelnetCodec.h"

namespace mbmaster {

void TelnetCodec::greeting(std::vector<uint8_t>& out)
{
    for (uint8_t option : {OPT_BINARY, OPT_SGA}) {
        // Six bytes per option, twelve in all; asked makes negotiate() take the server's matching
        // WILL or DO as an answer rather than as an offer needing a reply.
        out.insert(out.end(), {IAC, DO, option, IAC, WILL, option});
        m_him[option].asked = true;
        m_us[option].asked = true;
    }
}

void TelnetCodec::reset()
{
    m_state = State::Data;
    m_subLength = 0;
}

void TelnetCodec::negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply)
{
    // Answer only what changes a state, so that two agreeing sides do not loop (RFC 854, 1143): an
    // offer we asked for is already agreed, a refusal of what is off needs no answer.
    const bool theirs = verb == WILL || verb == WONT;
    // WILL/WONT speak of the server's side (m_him) and are answered with DO/DONT; DO/DONT speak of
    // ours (m_us) and are answered with WILL/WONT.
    Option& o = theirs ? m_him[option] : m_us[option];
    const uint8_t yes = theirs ? DO : WILL;
    const uint8_t no = theirs ? DONT : WONT;
    if (verb == WILL || verb == DO) {
        if (wanted(option)) {
            // Example after greeting(): IAC WILL BINARY finds asked set, so no reply is sent and
            // the option is simply turned on.
            if (!o.on && !o.asked)
                reply.insert(reply.end(), {IAC, yes, option});
            o.on = true;
        } else if (!o.refused) {
            reply.insert(reply.end(), {IAC, no, option});
            // Once refused, further offers of the same option get no answer.
            o.refused = true;
        }
    } else {
        if (o.on)
            reply.insert(reply.end(), {IAC, no, option});
        o.on = false;
    }
    o.asked = false;
}

void TelnetCodec::decode(const uint8_t* in, size_t size, std::vector<uint8_t>& data,
                         std::vector<uint8_t>& reply)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = in[i];
        switch (m_state) {
        case State::Data:
            if (c == IAC)
                m_state = State::Iac;
            else {
                data.push_back(c);
                // serverBinary() is read for each byte, so a binary agreement made earlier in the
                // same chunk already applies here.
                if (c == '\r' && !serverBinary())
                    m_state = State::Cr;
            }
            break;
        case State::Cr:
            // NVT: a bare CR travels as CR NUL.
            m_state = State::Data;
            if (c == IAC)
                m_state = State::Iac;
            else if (c != 0)
                data.push_back(c);
            break;
        case State::Iac:
            if (c == IAC) {
                data.push_back(IAC); // doubled 0xFF: one data byte
                m_state = State::Data;
            } else if (c >= WILL) {
                m_verb = c;
                m_state = State::Verb;
            } else if (c == SB) {
                m_subLength = 0;
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA, AYT ... and stray bytes: nothing to do
            }
            break;
        case State::Verb:
            negotiate(m_verb, c, reply);
            m_state = State::Data;
            break;
        case State::Sub:
            if (c == IAC)
                m_state = State::SubIac;
            else if (++m_subLength > kMaxSubnegotiation)
                m_state = State::Data;
            break;
        case State::SubIac:
            if (c == SE)
                m_state = State::Data;
            else if (c == IAC)
                m_state = ++m_subLength > kMaxSubnegotiation ? State::Data : State::Sub;
            else
                m_state = State::Data; // IAC and anything else ends a broken subnegotiation
            break;
        }
    }
}

void TelnetCodec::encode(const uint8_t* in, size_t size, std::vector<uint8_t>& out) const
{
    const bool binary = clientBinary();
    for (size_t i = 0; i < size; ++i) {
        out.push_back(in[i]);
        if (in[i] == IAC)
            out.push_back(IAC);
        else if (in[i] == '\r' && !binary && (i + 1 == size || in[i + 1] != '\n'))
            out.push_back(0);
    }
}

} // namespace mbmaster
