#include "link/Checksum.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

quint16 crcOf(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return CChecksum::crc16(reinterpret_cast<const quint8*>(bytes.constData()),
                            static_cast<int>(bytes.size()));
}

quint8 lrcOf(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return CChecksum::lrc(reinterpret_cast<const quint8*>(bytes.constData()), static_cast<int>(bytes.size()));
}

TEST(Checksum, Crc16OfKnownFrames)
{
    struct Case
    {
        const char* frame;
        quint16 crc; // as a number; the wire carries the low byte first
    };
    const Case cases[] = {
        {"010300000001", 0x0A84},    // 01 03 00 00 00 01 84 0A
        {"01030000000a", 0xCDC5},    // 01 03 00 00 00 0A C5 CD
        {"018302", 0xF1C0},          // exception 02: 01 83 02 C0 F1
        {"050300640002", 0x5084},    // 05 03 00 64 00 02 84 50
        {"05030400640 0c8", 0xBAFF}, // 05 03 04 00 64 00 C8 FF BA
        {"0503040064 00c9", 0x7A3E}, // 05 03 04 00 64 00 C9 3E 7A
        {"", 0xFFFF},
        {"313233343536373839", 0x4B37}, // the CRC-16/MODBUS check value of "123456789"
    };
    for (const Case& c : cases)
        EXPECT_EQ(crcOf(QByteArray(c.frame).replace(' ', "")), c.crc) << c.frame;
}

TEST(Checksum, LrcIsTwosComplementOfByteSum)
{
    EXPECT_EQ(lrcOf("010300000001"), 0xFB);
    EXPECT_EQ(lrcOf("01030000000A"), 0xF2);
    EXPECT_EQ(lrcOf(""), 0x00);
    EXPECT_EQ(lrcOf("ff01"), 0x00); // the sum wraps at 8 bits
    EXPECT_EQ(lrcOf("80"), 0x80);
}

} // namespace
