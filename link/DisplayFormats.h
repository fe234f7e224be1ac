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
    // Beyond these, codes that only the display trailer of a file holds (storedAs below): bytes swapped
    // within each register, and 64-bit integers.
    FloatBadc = 12,
    FloatDcba = 13,
    LongBadc = 14,
    LongDcba = 15,
    UnsignedLongBadc = 16,
    UnsignedLongDcba = 17,
    DoubleBadc = 18,
    DoubleDcba = 19,
    Int64Abcd = 20,
    Int64Cdab = 21,
    Int64Badc = 22,
    Int64Dcba = 23,
    UnsignedInt64Abcd = 24,
    UnsignedInt64Cdab = 25,
    UnsignedInt64Badc = 26,
    UnsignedInt64Dcba = 27,
};
constexpr int Count = 28;
// The codes every reader of the fixed file layouts knows.
constexpr int StoredCount = 12;

// What a format's registers hold.
enum class Value
{
    Bits,     // 16 bits shown as digits: binary, hex
    Unsigned, // unsigned integer
    Signed,   // two's complement integer
    Float,    // IEEE 754
};

// Where the bytes of a multi-register value stand, named by the value's bytes most significant first
// (a, b, c, d, and for 64 bits e to h) as they follow one another in the registers from the first.
enum class Order
{
    Abcd, // big-endian: most significant register first, most significant byte first in each
    Cdab, // registers in reverse order, bytes in each as they are
    Badc, // registers in order, the two bytes of each swapped
    Dcba, // little-endian: registers in reverse order and the bytes of each swapped
};

// One row per format: everything the core knows of it.
struct Info
{
    Code code;
    const char* name;  // the command line's and a find result's name: "float-abcd"
    const char* alias; // an older name the command line still takes ("float-msrf"), or nullptr
    const char* title; // in words: "Floating Point (MSRF)"
    int registers;     // 16-bit registers per value: 1, 2 or 4
    Value value;
    Order order;
    bool bytesInHex;      // byte lists (traffic, script frames) in hex, not decimal
    Code storedAs;        // the code a file's fixed layout holds for it: itself, or the nearest one older
                          // readers know (same type and register order where there is one)
    const char* menu;     // the Display Options submenu it stands in (nullptr: the menu itself)
    const char* menuItem; // its item there
    const char* barLabel; // its key on the display bar, or nullptr
};

inline constexpr std::array<Info, Count> kFormats = {{
    // clang-format off
    {Binary, "binary", nullptr, "Binary", 1, Value::Bits, Order::Abcd, true, Binary, nullptr, "&Binary", "Bin"},
    {Hex, "hex", nullptr, "Hex", 1, Value::Bits, Order::Abcd, true, Hex, nullptr, "He&x", "Hex"},
    {UnsignedDecimal, "unsigned", nullptr, "Unsigned Decimal", 1, Value::Unsigned, Order::Abcd, false,
     UnsignedDecimal, nullptr, "Unsigned De&cimal", "Uns"},
    {FloatLsrf, "float-cdab", "float-lsrf", "Floating Point (LSRF)", 2, Value::Float, Order::Cdab, true,
     FloatLsrf, "&Floating Point", "&Least Significant Register First", "F-L"},
    {FloatMsrf, "float-abcd", "float-msrf", "Floating Point (MSRF)", 2, Value::Float, Order::Abcd, true,
     FloatMsrf, "&Floating Point", "&Most Significant Register First", "F-M"},
    {DoubleLsrf, "double-cdab", "double-lsrf", "Double Float (LSRF)", 4, Value::Float, Order::Cdab, true,
     DoubleLsrf, "&Double Float", "&Least Significant Register First", "D-L"},
    {DoubleMsrf, "double-abcd", "double-msrf", "Double Float (MSRF)", 4, Value::Float, Order::Abcd, true,
     DoubleMsrf, "&Double Float", "&Most Significant Register First", "D-M"},
    {Integer, "integer", nullptr, "Integer", 1, Value::Signed, Order::Abcd, false, Integer, nullptr, "&Integer",
     "Int"},
    {LongLsrf, "long-cdab", "long-lsrf", "Long Integer (LSRF)", 2, Value::Signed, Order::Cdab, true, LongLsrf,
     "&Long Integer", "&Least Significant Register First", nullptr},
    {LongMsrf, "long-abcd", "long-msrf", "Long Integer (MSRF)", 2, Value::Signed, Order::Abcd, true, LongMsrf,
     "&Long Integer", "&Most Significant Register First", nullptr},
    {UnsignedLongLsrf, "ulong-cdab", "ulong-lsrf", "Unsigned Long Integer (LSRF)", 2, Value::Unsigned,
     Order::Cdab, true, UnsignedLongLsrf, "&Unsigned Long Integer", "&Least Significant Register First", nullptr},
    {UnsignedLongMsrf, "ulong-abcd", "ulong-msrf", "Unsigned Long Integer (MSRF)", 2, Value::Unsigned,
     Order::Abcd, true, UnsignedLongMsrf, "&Unsigned Long Integer", "&Most Significant Register First", nullptr},
    {FloatBadc, "float-badc", nullptr, "Floating Point (BADC)", 2, Value::Float, Order::Badc, true, FloatMsrf,
     "&Floating Point", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {FloatDcba, "float-dcba", nullptr, "Floating Point (DCBA)", 2, Value::Float, Order::Dcba, true, FloatLsrf,
     "&Floating Point", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    {LongBadc, "long-badc", nullptr, "Long Integer (BADC)", 2, Value::Signed, Order::Badc, true, LongMsrf,
     "&Long Integer", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {LongDcba, "long-dcba", nullptr, "Long Integer (DCBA)", 2, Value::Signed, Order::Dcba, true, LongLsrf,
     "&Long Integer", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    {UnsignedLongBadc, "ulong-badc", nullptr, "Unsigned Long Integer (BADC)", 2, Value::Unsigned, Order::Badc,
     true, UnsignedLongMsrf, "&Unsigned Long Integer", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {UnsignedLongDcba, "ulong-dcba", nullptr, "Unsigned Long Integer (DCBA)", 2, Value::Unsigned, Order::Dcba,
     true, UnsignedLongLsrf, "&Unsigned Long Integer", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    {DoubleBadc, "double-badc", nullptr, "Double Float (BADC)", 4, Value::Float, Order::Badc, true, DoubleMsrf,
     "&Double Float", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {DoubleDcba, "double-dcba", nullptr, "Double Float (DCBA)", 4, Value::Float, Order::Dcba, true, DoubleLsrf,
     "&Double Float", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    // A 64-bit integer has no older format of its width: older readers show its registers in hex.
    {Int64Abcd, "int64-abcd", nullptr, "64-bit Integer (ABCD)", 4, Value::Signed, Order::Abcd, true, Hex,
     "&64-bit Integer", "&Most Significant Register First (ABCD)", nullptr},
    {Int64Cdab, "int64-cdab", nullptr, "64-bit Integer (CDAB)", 4, Value::Signed, Order::Cdab, true, Hex,
     "&64-bit Integer", "&Least Significant Register First (CDAB)", nullptr},
    {Int64Badc, "int64-badc", nullptr, "64-bit Integer (BADC)", 4, Value::Signed, Order::Badc, true, Hex,
     "&64-bit Integer", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {Int64Dcba, "int64-dcba", nullptr, "64-bit Integer (DCBA)", 4, Value::Signed, Order::Dcba, true, Hex,
     "&64-bit Integer", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    {UnsignedInt64Abcd, "uint64-abcd", nullptr, "Unsigned 64-bit Integer (ABCD)", 4, Value::Unsigned,
     Order::Abcd, true, Hex, "U&nsigned 64-bit Integer", "&Most Significant Register First (ABCD)", nullptr},
    {UnsignedInt64Cdab, "uint64-cdab", nullptr, "Unsigned 64-bit Integer (CDAB)", 4, Value::Unsigned,
     Order::Cdab, true, Hex, "U&nsigned 64-bit Integer", "&Least Significant Register First (CDAB)", nullptr},
    {UnsignedInt64Badc, "uint64-badc", nullptr, "Unsigned 64-bit Integer (BADC)", 4, Value::Unsigned,
     Order::Badc, true, Hex, "U&nsigned 64-bit Integer", "Bytes Swapped, MSRF (&BADC)", nullptr},
    {UnsignedInt64Dcba, "uint64-dcba", nullptr, "Unsigned 64-bit Integer (DCBA)", 4, Value::Unsigned,
     Order::Dcba, true, Hex, "U&nsigned 64-bit Integer", "Bytes Swapped, LSRF (&DCBA)", nullptr},
    // clang-format on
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
// The registers stand in reverse order: the lowest address holds the least significant one.
constexpr bool isLeastSignificantFirst(int code)
{
    return isValid(code) && (info(code).order == Order::Cdab || info(code).order == Order::Dcba);
}
// The two bytes of each register stand swapped.
constexpr bool swapsBytes(int code)
{
    return isValid(code) && (info(code).order == Order::Badc || info(code).order == Order::Dcba);
}
constexpr bool isFloat(int code)
{
    return isValid(code) && info(code).value == Value::Float;
}

// The code a file's fixed layout holds for a format (an unknown code stays as it is).
constexpr int storedCode(int code)
{
    return isValid(code) ? int(info(code).storedAs) : code;
}
// A signed value of the format's width, for the value texts and the numbers of charts and finds.
constexpr bool isSigned(int code)
{
    return isValid(code) && info(code).value == Value::Signed;
}

// The format a name, an older alias or a code names ("float-abcd", "FLOAT-MSRF", "4"); -1 when none
// does.
int fromName(const QString& text);
// The name of a format as the command line takes it; the number for an unknown code.
QString name(int code);
QString title(int code);
// "abcd", "cdab", "badc" or "dcba": the order part of a multi-register format's name.
QString orderName(int code);
// "0 binary, 1 hex, ..." for --help.
QString helpList();

// The one pair of conversions between registers and values. `words` holds registers(code) registers
// at increasing addresses; join() puts them together in the format's byte and register order, number()
// reads the bits as the format's value (integers, or IEEE floats of 32 or 64 bits).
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
