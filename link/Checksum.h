#pragma once

#include <QtGlobal>

// The two frame checksums of serial Modbus: the CRC of binary (RTU) frames and the LRC of ASCII
// frames, as the library computes them. Shared by everything that builds raw frames by hand (the user
// command, test scripts).
class CChecksum
{
public:
    // CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR. The frame carries
    // it low byte first.
    static quint16 crc16(const quint8* bytes, int length);
    // The two's complement of the 8-bit sum of the bytes.
    static quint8 lrc(const quint8* bytes, int length);
    // Upper-case hexadecimal digit of a nibble (0 to 15).
    static char hexDigit(int nibble) { return "0123456789ABCDEF"[nibble & 0x0F]; }
};
