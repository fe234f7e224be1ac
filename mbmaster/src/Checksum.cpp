/*
 * Computes the two frame checks: a table-driven CRC-16 (reflected polynomial 0xA001, start value
 * 0xFFFF) and an LRC, the two's complement of the byte sum.
 */
#include "mbmaster/Checksum.h"

#include <array>

namespace mbmaster {

namespace {

constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

// Built at compile time, so the lookups need no set-up at run time.
constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

} // namespace

uint16_t crc16(const uint8_t* data, size_t size)
{
    uint16_t crc = 0xFFFF;
    // Each byte picks its table entry from the low byte of the running CRC, and the high byte
    // shifts down.
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

uint8_t lrc(const uint8_t* data, size_t size)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    // Negating makes the bytes plus the LRC sum to 0 mod 256: bytes 0x01 and 0x02 sum to 3, giving
    // 0xFD.
    return static_cast<uint8_t>(-sum);
}

} // namespace mbmaster
