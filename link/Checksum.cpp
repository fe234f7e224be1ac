/*
 * Forwards both checksums to the library, except that a zero or negative length gives 0xFFFF or 0
 * directly.
 */
#include "link/Checksum.h"

#include "mbmaster/Checksum.h"

quint16 CChecksum::crc16(const quint8* bytes, int length)
{
    return length > 0 ? mbmaster::crc16(bytes, std::size_t(length)) : 0xFFFF;
}

quint8 CChecksum::lrc(const quint8* bytes, int length)
{
    return length > 0 ? mbmaster::lrc(bytes, std::size_t(length)) : 0;
}
