#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <span>

// How a scan window shows register values. The codes are stored in documents and settings.
namespace DisplayFormat {
enum Code : qint32
{
    Binary = 0,
    Hex = 1,
    UnsignedDecimal = 2,
    FloatLsrf = 3, // single float, least significant register first
    FloatMsrf = 4,
    DoubleLsrf = 5,
    DoubleMsrf = 6,
    Integer = 7, // signed 16-bit
    LongLsrf = 8,
    LongMsrf = 9,
    UnsignedLongLsrf = 10,
    UnsignedLongMsrf = 11,
};
constexpr int Count = 12;

// What a format's registers hold.
enum class Value
{
    Bits,     // 16 bits shown as digits: binary, hex
    Unsigned, // unsigned integer
    Signed,   // two's complement integer
    Float,    // IEEE 754
};

// One row per format: everything the core knows of it.
struct Info
{
    Code code;
    const char* name;  // the command line's and a find result's name: "float-msrf"
    const char* title; // in words: "Floating Point (MSRF)"
    int registers;     // 16-bit registers per value: 1, 2 or 4
    Value value;
    bool lowFirst;   // the lowest address holds the least significant register
    bool bytesInHex; // byte lists (traffic, script frames) in hex, not decimal
};

inline constexpr std::array<Info, Count> kFormats = {{
    {Binary, "binary", "Binary", 1, Value::Bits, false, true},
    {Hex, "hex", "Hex", 1, Value::Bits, false, true},
    {UnsignedDecimal, "unsigned", "Unsigned Decimal", 1, Value::Unsigned, false, false},
    {FloatLsrf, "float-lsrf", "Floating Point (LSRF)", 2, Value::Float, true, true},
    {FloatMsrf, "float-msrf", "Floating Point (MSRF)", 2, Value::Float, false, true},
    {DoubleLsrf, "double-lsrf", "Double Float (LSRF)", 4, Value::Float, true, true},
    {DoubleMsrf, "double-msrf", "Double Float (MSRF)", 4, Value::Float, false, true},
    {Integer, "integer", "Integer", 1, Value::Signed, false, false},
    {LongLsrf, "long-lsrf", "Long Integer (LSRF)", 2, Value::Signed, true, true},
    {LongMsrf, "long-msrf", "Long Integer (MSRF)", 2, Value::Signed, false, true},
    {UnsignedLongLsrf, "ulong-lsrf", "Unsigned Long Integer (LSRF)", 2, Value::Unsigned, true, true},
    {UnsignedLongMsrf, "ulong-msrf", "Unsigned Long Integer (MSRF)", 2, Value::Unsigned, false, true},
}};

constexpr bool isValid(int code)
{
    return code >= 0 && code < Count;
}
// The row of a format; an unknown code reads as unsigned decimal.
constexpr const Info& info(int code)
{
    return kFormats[std::size_t(isValid(code) ? code : UnsignedDecimal)];
}
constexpr int registers(int code)
{
    return info(code).registers;
}
// Byte lists (traffic, script frames) are shown in decimal for the two decimal formats, else in hex.
constexpr bool showsBytesInHex(int code)
{
    return info(code).bytesInHex;
}
// The formats that a 32-bit register link (Daniel/Enron/Omni) offers: one register, one value.
constexpr bool isSingleRegister(int code)
{
    return code == Hex || code == UnsignedDecimal || code == Integer;
}
// Formats that combine two registers into one value, and which of the two comes first.
constexpr bool isTwoRegister(int code)
{
    return isValid(code) && info(code).registers == 2;
}
constexpr bool isFourRegister(int code)
{
    return isValid(code) && info(code).registers == 4;
}
constexpr bool isLeastSignificantFirst(int code)
{
    return isValid(code) && info(code).lowFirst;
}
constexpr bool isFloat(int code)
{
    return isValid(code) && info(code).value == Value::Float;
}

// The format a name or code names ("float-msrf", "FLOAT-MSRF", "4"); -1 when none does.
int fromName(const QString& text);
// The name of a format as the command line takes it; the number for an unknown code.
QString name(int code);
QString title(int code);
// "0 binary, 1 hex, ..." for --help.
QString helpList();

// The one pair of conversions between registers and values. `words` holds registers(code) registers
// at increasing addresses; join() puts them together in the format's register order, number() reads
// the bits as the format's value (integers, or IEEE floats of 32 or 64 bits).
quint64 join(int code, const quint16* words);
double number(int code, quint64 bits);
// The other way: the bits of a value split into the format's registers, `words` being registers(code)
// long.
void split(int code, quint64 bits, quint16* words);
} // namespace DisplayFormat

// Splitting values into registers and joining them again in a display format's register order: the one
// place that does it. The words are at increasing addresses; with the least significant register first
// the lowest address holds the lowest 16 bits.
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
