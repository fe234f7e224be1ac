/*
 * Converts 32-bit and 64-bit values to and from 16-bit register words, with the least significant
 * word either first or last. Joining with the same flag used to split gives back the original
 * value.
 */
#include "write/WriteRequest.h"

namespace RegisterWords {

std::array<quint16, 2> split32(quint32 value, bool leastSignificantFirst)
{
    const auto low = static_cast<quint16>(value & 0xFFFF);
    const auto high = static_cast<quint16>(value >> 16);
    // For example, 0x12345678 gives {0x5678, 0x1234} with the least significant word first, and
    // {0x1234, 0x5678} otherwise.
    return leastSignificantFirst ? std::array<quint16, 2>{low, high} : std::array<quint16, 2>{high, low};
}

quint32 join32(const quint16* words, bool leastSignificantFirst)
{
    const quint32 first = words[0];
    const quint32 second = words[1];
    return leastSignificantFirst ? (second << 16) | first : (first << 16) | second;
}

std::array<quint16, 4> split64(quint64 value, bool leastSignificantFirst)
{
    std::array<quint16, 4> words{};
    for (int k = 0; k < 4; ++k) {
        const auto part = static_cast<quint16>((value >> (16 * k)) & 0xFFFF); // bits 16k to 16k+15
        // When the least significant word is not first, words[0] receives bits 48 to 63 and
        // words[3] receives bits 0 to 15.
        words[leastSignificantFirst ? k : 3 - k] = part;
    }
    return words;
}

quint64 join64(const quint16* words, bool leastSignificantFirst)
{
    quint64 value = 0;
    for (int k = 0; k < 4; ++k)
        value |= quint64(words[leastSignificantFirst ? k : 3 - k]) << (16 * k);
    return value;
}

} // namespace RegisterWords
