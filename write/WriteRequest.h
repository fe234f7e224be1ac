#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// What one write sends, before it becomes a request record: slave, function, address (1-based, 65536
// held as 0), quantity and the data words. A 32-bit register of a Daniel/Enron/Omni link takes two data
// words, low word first.
struct CWriteRequest
{
    quint8 slave = 1;
    quint8 functionCode = 0;
    quint16 address = 1;
    quint16 quantity = 0;
    std::vector<quint16> words;
};

// Splitting values into registers and joining them again in a display format's register order. The
// words are at increasing addresses; with the least significant register first the lowest address holds
// the lowest 16 bits.
namespace RegisterWords {

std::array<quint16, 2> split32(quint32 value, bool leastSignificantFirst);
quint32 join32(const quint16* words, bool leastSignificantFirst);
std::array<quint16, 4> split64(quint64 value, bool leastSignificantFirst);
quint64 join64(const quint16* words, bool leastSignificantFirst);
// A 32-bit register of a Daniel/Enron/Omni link as two data words: low word first.
inline std::array<quint16, 2> longRegister(quint32 value)
{
    return split32(value, true);
}

} // namespace RegisterWords
