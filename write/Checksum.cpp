/*
 * Computes the two Modbus frame checks: the RTU CRC-16 (start 0xFFFF, reflected polynomial 0xA001)
 * and the ASCII LRC.
 */
#include "write/Checksum.h"

quint16 CChecksum::crc16(const quint8* bytes, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // Eight shift steps per byte: small frames need no table.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

quint8 CChecksum::lrc(const quint8* bytes, int length)
{
    quint8 sum = 0;
    for (int i = 0; i < length; ++i)
        sum = static_cast<quint8>(sum + bytes[i]);
    // The LRC is the two's complement of the byte sum modulo 256: bytes 01 03 sum to 04, giving
    // FC.
    return static_cast<quint8>(-sum);
}
