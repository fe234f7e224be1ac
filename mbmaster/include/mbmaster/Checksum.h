// The two checksums of serial Modbus: CRC-16/MODBUS for RTU, LRC for ASCII.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mbmaster {

/// CRC-16/MODBUS: polynomial 0xA001 reflected, initial value 0xFFFF, no final XOR. On the wire the low
/// byte goes first.
uint16_t crc16(const uint8_t* data, size_t size);

/// LRC of Modbus ASCII: the two's complement of the 8-bit sum of the bytes.
uint8_t lrc(const uint8_t* data, size_t size);

} // namespace mbmaster
