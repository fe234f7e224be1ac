#include "script/ScriptEncoder.h"

#include "script/ScriptParser.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

enum Framing
{
    Rtu,
    Tcp,
    Ascii
};

CScriptEntry parsed(const char* line)
{
    CScriptEntry entry;
    EXPECT_TRUE(CScriptParser::parseLine(line, entry)) << line << ": " << entry.parseError.toStdString();
    return entry;
}

CScriptFrames encode(const char* line, Framing framing)
{
    return CScriptEncoder::encode(parsed(line), framing == Rtu, framing == Tcp);
}

// Golden frames: binary ones as hex of the wire bytes, ASCII ones as their text (without CR LF).
QByteArray wire(Framing framing, const char* golden)
{
    if (framing == Ascii)
        return QByteArray(golden) + (*golden ? "\r\n" : "");
    return QByteArray::fromHex(golden);
}

struct FrameCase
{
    const char* line;
    Framing framing;
    const char* request;
    const char* expected;
};

TEST(ScriptEncoder, FramesOfEveryFunction)
{
    const FrameCase cases[] = {
        // Read holding registers: the request carries address - 1; the expected data in register order.
        {"a,1,3,1,1,,", Rtu, "010300000001840A", "0103020000B844"},
        {"a,1,3,1,1,,", Tcp, "010300000001840A", "0103020000"},
        {"a,1,3,1,1,,", Ascii, ":010300000001FB", ":0103020000FA"},
        {"Read setpoints,5,3,101,4,x00C80064,x01F40190,", Rtu, "0503006400040452",
         "050308006400C8019001F44537"},
        {"Read setpoints,5,3,101,4,x00C80064,x01F40190,", Ascii, ":05030064000490",
         ":050308006400C8019001F43E"},
        {"Read two setpoints,5,3,101,2,x00C80064,", Rtu, "0503006400028450", "050304006400C8FFBA"},
        // Functions 0, 1, 2, 4: bit data in byte order, first point in bit 0.
        {"a,1,0,1,8,x12,", Rtu, "010000000008000C", "010001128045"},
        {"a,1,1,1,10,x0305,", Rtu, "01010000000ABC0D", "0101020503FAAD"},
        {"a,1,1,1,10,x0305,", Tcp, "01010000000ABC0D", "0101020503"},
        {"a,1,1,1,10,x0305,", Ascii, ":01010000000AF4", ":0101020503F4"},
        {"a,1,2,1,8,x12,", Rtu, "01020000000879CC", "010201122185"},
        {"a,1,4,1,2,x00020001,", Rtu, "01040000000271CB", "010404000100022B85"},
        // A floating value goes in register order even among bit data.
        {"a,1,1,1,32,1.5,", Rtu, "0101000000203DD2", "01010400003FC0EA71"},
        // Force single coil: any non-zero first byte is ON; 256 has a zero first byte.
        {"Start pump,5,5,17,,1,", Rtu, "05050010FF008C7B", "05050010FF008C7B"},
        {"Start pump,5,5,17,,1,", Tcp, "05050010FF008C7B", "05050010FF00"},
        {"Start pump,5,5,17,,1,", Ascii, ":05050010FF00E7", ":05050010FF00E7"},
        {"Stop pump,5,5,17,,0,", Rtu, "050500100000CD8B", "050500100000CD8B"},
        {"Stop pump,5,5,17,,256,", Rtu, "050500100000CD8B", "050500100000CD8B"},
        // Preset single register: the low 16 bits of the value, high byte first.
        {"a,1,6,1,,x12345678,", Rtu, "010600005678B648", "010600005678B648"},
        {"a,1,6,1,,x12345678,", Ascii, ":0106000056782B", ":0106000056782B"},
        // Read exception status: the status byte is bits 8-15 of the first field.
        {"a,1,7,,,5,", Rtu, "010741E2", "0107002230"},
        {"a,1,7,,,x0500,", Rtu, "010741E2", "010705E233"},
        {"a,1,7,,,x0500,", Ascii, ":0107F8", ":010705F3"},
        // Diagnostics: sub-function 0 echoes, 10 answers zeros, others answer the expected value.
        {"Loopback,5,8,0,,0x55AA,", Rtu, "0508000055AA5EA0", "0508000055AA5EA0"},
        {"Loopback,5,8,0,,0x55AA,", Tcp, "0508000055AA5EA0", "0508000055AA"},
        {"Clear,5,8,10,,99,", Rtu, "0508000A0000C18D", "0508000A0000C18D"},
        {"Bus count,5,8,4,,7,", Rtu, "050800040000A04E", "050800040007E18C"},
        // Force multiple coils and preset multiple registers: the answer repeats the first six bytes.
        {"a,1,15,1,10,x0305,", Rtu, "010F0000000A020503A669", "010F0000000AD5CC"},
        {"a,1,15,1,10,x0305,", Ascii, ":010F0000000A020503DC", ":010F0000000AE6"},
        {"a,1,16,1,3,x00020001,x00000003,", Rtu, "011000000003060001000200033A81", "0110000000038008"},
        {"a,1,16,1,3,x00020001,x00000003,", Tcp, "011000000003060001000200033A81", "011000000003"},
        {"a,1,16,1,3,x00020001,x00000003,", Ascii, ":01100000000306000100020003E0", ":011000000003EC"},
        // Report slave id: 5 bytes from fields 4, 5 and 6.
        {"Id,1,17,x41,xFF,x00123456,", Rtu, "0111C02C", "01110541FF123456BA73"},
        {"Id,1,17,x41,xFF,x00123456,", Ascii, ":0111EE", ":01110541FF1234560D"},
        // Function 67: the start is not decremented; the byte count is the number of bytes.
        {"a,1,67,300,5,x04030201,x05,", Rtu, "0143012C00054433", "0143050201040300CA5B"},
        {"a,1,67,300,5,x04030201,x05,", Ascii, ":0143012C00058A", ":0143050201040300AD"},
        // The remaining functions in ASCII and TCP form.
        {"a,1,0,1,8,x12,", Ascii, ":010000000008F7", ":01000112EC"},
        {"a,1,0,1,8,x12,", Tcp, "010000000008000C", "01000112"},
        {"a,1,2,1,8,x12,", Ascii, ":010200000008F5", ":01020112EA"},
        {"a,1,2,1,8,x12,", Tcp, "01020000000879CC", "01020112"},
        {"a,1,4,1,2,x00020001,", Ascii, ":010400000002F9", ":01040400010002F4"},
        {"a,1,4,1,2,x00020001,", Tcp, "01040000000271CB", "01040400010002"},
        {"a,1,6,1,,x12345678,", Tcp, "010600005678B648", "010600005678"},
        {"a,1,7,,,x0500,", Tcp, "010741E2", "010705"},
        {"Loopback,5,8,0,,0x55AA,", Ascii, ":0508000055AAF4", ":0508000055AAF4"},
        {"Bus count,5,8,4,,7,", Ascii, ":050800040000EF", ":050800040007E8"},
        {"Bus count,5,8,4,,7,", Tcp, "050800040000A04E", "050800040007"},
        {"a,1,15,1,10,x0305,", Tcp, "010F0000000A020503A669", "010F0000000A"},
        {"Id,1,17,x41,xFF,x00123456,", Tcp, "0111C02C", "01110541FF123456"},
        {"a,1,67,300,5,x04030201,x05,", Tcp, "0143012C00054433", "0143050201040300"},
        // Node and address by their low bits.
        {"a,-1,3,1,1,,R", Rtu, "FF030000000191D4", ""},
        {"a,1,3,70000,1,,R", Rtu, "0103116F0001B12B", ""},
        {"a,1,3,0,1,,R", Rtu, "0103FFFF0001842E", ""},
        // Exceptions: node, function + 128, code.
        {"a,1,3,1,1,,2", Rtu, "010300000001840A", "018302C0F1"},
        {"a,1,3,1,1,,2", Tcp, "010300000001840A", "018302"},
        {"a,1,3,1,1,,2", Ascii, ":010300000001FB", ":0183027A"},
        {"a,1,1,1,1,,2", Rtu, "010100000001FDCA", "018102C191"},
        {"a,1,3,1,1,,1", Rtu, "010300000001840A", "01830180F0"},
        // No answer expected.
        {"a,1,3,1,1,,R", Ascii, ":010300000001FB", ""},
        {"a,1,3,1,1,,C", Rtu, "010300000001840A", ""},
        // Quantity only builds the normal expected frame.
        {"a,1,3,1,1,,D", Rtu, "010300000001840A", "0103020000B844"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " framing " + std::to_string(c.framing));
        const CScriptFrames frames = encode(c.line, c.framing);
        EXPECT_EQ(frames.request, wire(c.framing, c.request)) << frames.request.toHex().toStdString();
        EXPECT_EQ(frames.expected, wire(c.framing, c.expected)) << frames.expected.toHex().toStdString();
    }
}

TEST(ScriptEncoder, AsciiFrameLengths)
{
    EXPECT_EQ(encode("a,1,3,1,1,,", Ascii).request.size(), 17);
    EXPECT_EQ(encode("a,1,7,,,,", Ascii).request.size(), 9);
    EXPECT_EQ(encode("a,1,16,1,3,,", Ascii).request.size(), 2 * 6 + 19);
    EXPECT_EQ(encode("a,1,3,1,1,,2", Ascii).expected.size(), 11);
    EXPECT_EQ(encode("a,1,17,,,,", Ascii).expected.size(), 21);
}

TEST(ScriptEncoder, FramesBeyond512BytesAreRefused)
{
    // 123 registers fit an ASCII request, 124 do not; 251 fit a binary one, 252 do not.
    EXPECT_EQ(encode("a,1,16,1,123,,", Ascii).request.size(), 2 * 246 + 19);
    EXPECT_TRUE(encode("a,1,16,1,124,,", Ascii).request.isEmpty());
    EXPECT_EQ(encode("a,1,16,1,251,,", Rtu).request.size(), 502 + 9);
    EXPECT_TRUE(encode("a,1,16,1,252,,", Rtu).request.isEmpty());
    // A read of 4096 bits expects 512 data bytes: too long, as are absurd or negative quantities.
    EXPECT_TRUE(encode("a,1,1,1,4096,,", Rtu).request.isEmpty());
    EXPECT_TRUE(encode("a,1,1,1,2000000000,,", Rtu).request.isEmpty());
    EXPECT_TRUE(encode("a,1,15,1,-8,,", Rtu).request.isEmpty());
    EXPECT_TRUE(encode("a,1,67,1,600,,", Rtu).request.isEmpty());
    // The byte count of a register read is 2 x quantity in 8 bits: 200 registers expect 144 bytes.
    EXPECT_EQ(encode("a,1,3,1,200,,", Rtu).expected.size(), 144 + 5);
}

TEST(ScriptEncoder, CorruptChecksum)
{
    QByteArray rtu = QByteArray::fromHex("010300000001840A");
    CScriptEncoder::corruptChecksum(rtu, true, false);
    EXPECT_EQ(rtu, QByteArray::fromHex("010300000001840B"));
    QByteArray wraps = QByteArray::fromHex("01FF");
    CScriptEncoder::corruptChecksum(wraps, true, false);
    EXPECT_EQ(wraps, QByteArray::fromHex("0100"));

    QByteArray ascii(":010300000001FB\r\n");
    CScriptEncoder::corruptChecksum(ascii, false, false);
    EXPECT_EQ(ascii, QByteArray(":010300000001FC\r\n"));
    QByteArray nine(":0183017B\r\n");
    nine[8] = '9';
    CScriptEncoder::corruptChecksum(nine, false, false);
    EXPECT_EQ(nine, QByteArray(":0183017:\r\n"));
    QByteArray f(":0107F8\r\n");
    f[5] = 'F';
    f[6] = 'F';
    CScriptEncoder::corruptChecksum(f, false, false);
    EXPECT_EQ(f, QByteArray(":0107FG\r\n"));

    QByteArray tcp = QByteArray::fromHex("010300000001840A");
    CScriptEncoder::corruptChecksum(tcp, false, true);
    EXPECT_EQ(tcp, QByteArray::fromHex("010300000001840A"));
}

using Result = CScriptFrames::Result;

Result judge(const char* line, Framing framing, const QByteArray& actual)
{
    const CScriptEntry entry = parsed(line);
    CScriptFrames frames = CScriptEncoder::encode(entry, framing == Rtu, framing == Tcp);
    frames.actual = actual;
    return CScriptEncoder::judge(entry, frames, framing == Rtu, framing == Tcp);
}

QByteArray rtuRead(quint16 value)
{
    QByteArray b = QByteArray::fromHex("010302");
    b.append(static_cast<char>(value >> 8)).append(static_cast<char>(value & 0xFF));
    b.append(2, '\0'); // the checksum is not part of the comparison with a tolerance
    return b;
}

TEST(ScriptEncoder, JudgeByControlKind)
{
    const struct
    {
        const char* line;
        Framing framing;
        QByteArray actual;
        Result result;
    } cases[] = {
        {"a,1,3,1,1,,", Rtu, QByteArray::fromHex("0103020000B844"), Result::Passed},
        {"a,1,3,1,1,,", Rtu, QByteArray::fromHex("0103020001B844"), Result::UnexpectedResponse},
        {"a,1,3,1,1,,", Rtu, QByteArray::fromHex("0103020000B8"), Result::UnexpectedResponse},
        {"a,1,3,1,1,,", Rtu, QByteArray(), Result::UnexpectedResponse},
        {"a,1,3,1,1,,", Tcp, QByteArray::fromHex("0103020000"), Result::Passed},
        {"a,1,3,1,1,,", Ascii, QByteArray(":0103020000FA\r\n"), Result::Passed},
        {"a,1,3,1,1,,", Ascii, QByteArray(":0103020000fa\r\n"), Result::UnexpectedResponse},
        // Quantity only: any data of the right length; one byte more fails.
        {"a,1,3,1,1,,D", Rtu, QByteArray::fromHex("0103029999B844"), Result::Passed},
        {"a,1,3,1,1,,D", Rtu, QByteArray::fromHex("0103029999B84400"), Result::UnexpectedResponse},
        // No answer expected: silence passes, any answer fails.
        {"a,1,3,1,1,,R", Rtu, QByteArray(), Result::Passed},
        {"a,1,3,1,1,,R", Rtu, QByteArray::fromHex("0103020000B844"), Result::UnexpectedResponse},
        {"a,1,3,1,1,,C", Ascii, QByteArray(), Result::Passed},
        {"a,1,3,1,1,,C", Ascii, QByteArray(":0103020000FA\r\n"), Result::UnexpectedResponse},
        // Exceptions compare exactly.
        {"a,1,3,1,1,,2", Rtu, QByteArray::fromHex("018302C0F1"), Result::Passed},
        {"a,1,3,1,1,,2", Rtu, QByteArray::fromHex("01830180F0"), Result::UnexpectedResponse},
        {"a,1,3,1,1,,2", Rtu, QByteArray::fromHex("0103020000B844"), Result::UnexpectedResponse},
        // A tolerance on function 6 is dropped: exact comparison.
        {"a,1,6,1,,1000,%10", Rtu, QByteArray::fromHex("0106000003E8"), Result::UnexpectedResponse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge(c.line, c.framing, c.actual), c.result)
            << c.line << " " << c.actual.toHex().toStdString();
}

TEST(ScriptEncoder, JudgeWithTolerance)
{
    // Expected 1000 within 10 percent: 900 to 1100.
    const struct
    {
        quint16 actual;
        Result result;
    } cases[] = {
        {900, Result::Passed},
        {1000, Result::Passed},
        {1100, Result::Passed},
        {899, Result::UnexpectedResponse},
        {1101, Result::UnexpectedResponse},
        {0, Result::UnexpectedResponse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge("a,1,3,1,1,1000,%10", Rtu, rtuRead(c.actual)), c.result) << c.actual;
        QByteArray tcp = rtuRead(c.actual);
        tcp.chop(2);
        EXPECT_EQ(judge("a,1,4,1,1,1000,%10", Tcp, tcp), c.result) << c.actual;
        const QByteArray ascii =
            ":010302" + QByteArray::number(c.actual, 16).rightJustified(4, '0').toUpper() + "00\r\n";
        EXPECT_EQ(judge("a,1,3,1,1,1000,%10", Ascii, ascii), c.result) << ascii.toStdString();
    }
    // Expected 0: only 0 passes.
    EXPECT_EQ(judge("a,1,3,1,1,0,%10", Rtu, rtuRead(0)), Result::Passed);
    EXPECT_EQ(judge("a,1,3,1,1,0,%10", Rtu, rtuRead(1)), Result::UnexpectedResponse);
    // Every register is checked; the first one outside fails the entry.
    QByteArray two = QByteArray::fromHex("010304");
    two += QByteArray::fromHex("03E8") + QByteArray::fromHex("0064") + QByteArray(2, '\0');
    EXPECT_EQ(judge("a,1,3,1,2,x00C803E8,%10", Rtu, two), Result::UnexpectedResponse); // 100 vs 200
    EXPECT_EQ(judge("a,1,3,1,2,x006403E8,%10", Rtu, two), Result::Passed);
    // Lengths still have to agree.
    EXPECT_EQ(judge("a,1,3,1,1,1000,%10", Rtu, rtuRead(1000) + "x"), Result::UnexpectedResponse);
    // ASCII register digits count upper case only: lower-case digits read as 0.
    EXPECT_EQ(judge("a,1,3,1,1,x3e8,%10", Ascii, ":01030203e800\r\n"), Result::UnexpectedResponse);
}

TEST(ScriptEncoder, ParseErrorsAndRefusalsStay)
{
    const CScriptEntry entry = parsed("a,1,3,1,1,,R");
    CScriptFrames frames;
    frames.result = Result::ParseError;
    EXPECT_EQ(CScriptEncoder::judge(entry, frames, true, false), Result::ParseError);
    frames.result = Result::NotSent;
    EXPECT_EQ(CScriptEncoder::judge(entry, frames, true, false), Result::NotSent);
}

TEST(ScriptEncoder, FormatFrame)
{
    const QByteArray frame = QByteArray::fromHex("05030064000A");
    EXPECT_EQ(CScriptEncoder::formatFrame(frame, true, true), QStringLiteral("05,03,00,64,00,0A"));
    EXPECT_EQ(CScriptEncoder::formatFrame(frame, true, false), QStringLiteral("5,3,0,100,0,10"));
    EXPECT_EQ(CScriptEncoder::formatFrame(":0107F8\r\n", false, true), QStringLiteral(":0107F8\r\n"));
    EXPECT_EQ(CScriptEncoder::formatFrame(QByteArray(), true, true), QString());
}

} // namespace
