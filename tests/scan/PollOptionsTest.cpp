/*
 * Checks the poll command-line parser and the display-format name lookup without any device. Each
 * test splits a space-separated line into arguments and passes it to CPollOptions::parse with a
 * fresh options object. It then reads back either the filled fields or the single error string.
 * Together the cases pin the defaults, the accepted ranges, the exact one-line error wording, how
 * --base 0 shifts addresses, and which names and codes DisplayFormat::fromName maps to.
 */
#include "scan/PollOptions.h"

#include "link/DisplayFormats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Empty parts are skipped, so "" yields an empty list, which is the input for the "no connection
// given" case, and doubled spaces never produce empty arguments.
QStringList split(const char* line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(PollOptions, FullCommandLine)
{
    CPollOptions o;
    QString error;
    // The line mixes the "--address=65536" and "--length 125" spellings, so both attached and
    // separate option values are exercised. 65536 is the top of the 1-based address range.
    ASSERT_TRUE(
        CPollOptions::parse(split("tcp://127.0.0.1:1502 --slave 17 --type 3 --address=65536 --length 125 "
                                  "--format float-msrf --hex-addresses --rate 0 --count 5 --poll-delay 0 "
                                  "--capture /tmp/c.txt --reconnect 500"),
                            o, error))
        << error.toStdString();
    EXPECT_EQ(o.connection, QStringLiteral("tcp://127.0.0.1:1502"));
    EXPECT_EQ(o.slave, 17);
    EXPECT_EQ(o.pointType, 3);
    EXPECT_EQ(o.address, 65536);
    EXPECT_EQ(o.length, 125);
    // 4 is the code that fromName gives for "float-msrf" in FormatsByCodeAndName below.
    EXPECT_EQ(o.displayFormat, 4);
    EXPECT_TRUE(o.hexAddresses);
    EXPECT_EQ(o.rateMs, 0);
    EXPECT_EQ(o.count, 5);
    EXPECT_EQ(o.pollDelayMs, 0);
    EXPECT_EQ(o.reconnectMs, 500);
    EXPECT_EQ(o.capturePath, QStringLiteral("/tmp/c.txt"));
}

TEST(PollOptions, Defaults)
{
    CPollOptions o;
    QString error;
    ASSERT_TRUE(CPollOptions::parse(split("rtu:/dev/ttyUSB0 --type 1 --address 1 --length 8"), o, error));
    EXPECT_EQ(o.slave, 1);
    // 2 is the code for "unsigned" in the format table below.
    EXPECT_EQ(o.displayFormat, 2);
    EXPECT_FALSE(o.hexAddresses);
    EXPECT_EQ(o.rateMs, 1000);
    EXPECT_EQ(o.count, 0);
    // The default of -1 differs from the explicit 0 that FullCommandLine sets, so "not given"
    // stays distinguishable from a zero delay.
    EXPECT_EQ(o.pollDelayMs, -1);
    EXPECT_EQ(o.reconnectMs, 0) << "a lost link ends the poll";
    EXPECT_TRUE(o.capturePath.isEmpty());
}

TEST(PollOptions, HelpWinsOverEverythingElse)
{
    CPollOptions o;
    QString error;
    // --help alone, without a connection or the required --type, --address and --length, still
    // parses as success.
    ASSERT_TRUE(CPollOptions::parse(split("--help"), o, error));
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(CPollOptions::usage().contains(QStringLiteral("--poll-delay")));
}

TEST(PollOptions, BadCommandLinesGiveOneLineErrors)
{
    // Each message is compared whole. The ranges pinned here are: address 1 to 65536 (0 to 65535
    // with --base 0), length 1 to 2000, slave 1 to 255, rate 0 to 3600000, poll-delay 0 to 10000
    // and reconnect 1 to 3600000. Bare "float" is not a format name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "no connection given (try --help)"},
        {"tcp://h --type 3 --address 1", "--type, --address and --length are required"},
        {"tcp://h --type 5 --address 1 --length 1", "--type must be 1, 2, 3 or 4, not \"5\""},
        {"tcp://h --type 3 --address 0 --length 1", "--address must be 1 to 65536, not \"0\""},
        {"tcp://h --type 3 --address 65537 --length 1", "--address must be 1 to 65536, not \"65537\""},
        {"tcp://h --type 3 --address 1 --length 0", "--length must be 1 to 2000, not \"0\""},
        {"tcp://h --type 3 --address 1 --length 2001", "--length must be 1 to 2000, not \"2001\""},
        {"tcp://h --type 3 --address 1 --length 1 --slave 0", "--slave must be 1 to 255, not \"0\""},
        {"tcp://h --type 3 --address 1 --length 1 --slave x", "--slave must be 1 to 255, not \"x\""},
        {"tcp://h --type 3 --address 1 --length 1 --format 28", "unknown display format \"28\""},
        {"tcp://h --type 3 --address 1 --length 1 --base 2", "--base must be 0 or 1, not \"2\""},
        {"tcp://h --type 3 --address 65536 --length 1 --base 0",
         "--address must be 0 to 65535 with --base 0, not \"65536\""},
        {"tcp://h --type 3 --address -1 --length 1 --base 0",
         "--address must be 0 to 65535 with --base 0, not \"-1\""},
        {"tcp://h --type 3 --address 1 --length 1 --format float", "unknown display format \"float\""},
        {"tcp://h --type 3 --address 1 --length 1 --rate -1", "--rate must be 0 to 3600000 ms, not \"-1\""},
        {"tcp://h --type 3 --address 1 --length 1 --count 0", "--count must be a positive number, not \"0\""},
        {"tcp://h --type 3 --address 1 --length 1 --poll-delay 10001",
         "--poll-delay must be 0 to 10000 ms, not \"10001\""},
        {"tcp://h --type 3 --address 1 --length 1 --reconnect 0",
         "--reconnect must be 1 to 3600000 ms, not \"0\""},
        {"tcp://h --type 3 --address 1 --length", "--length needs a value"},
        {"tcp://h --type 3 --address 1 --length 1 --verbose", "unknown option \"--verbose\""},
        {"tcp://h tcp://g --type 3 --address 1 --length 1", "unexpected argument \"tcp://g\""},
        {"tcp://h --type 3 --address 1 --length 1 --hex-addresses=1", "--hex-addresses takes no value"},
        {"tcp://h --type 3 --address 1 --length 1 --capture=", "--capture needs a file name"},
    };
    // A fresh options object and error string per case keep one case's fields from leaking into
    // the next.
    for (const auto& [line, message] : cases) {
        CPollOptions o;
        QString error;
        EXPECT_FALSE(CPollOptions::parse(split(line), o, error)) << line;
        EXPECT_EQ(error.toStdString(), message) << line;
    }
}

// --base 0: the address a device manual that counts from 0 gives is the first register on the wire.
TEST(PollOptions, BaseZeroTakesProtocolAddresses)
{
    struct Case
    {
        const char* line;
        int address; // as the scan window holds it, from 1
        bool protocolAddresses;
    };
    // With --base 0 the stored address is the given one plus one, so 0 gives 1, 65535 gives 65536
    // and 99 gives 100. The third case puts --base before --address, so option order does not
    // matter. --base 1 or no --base stores the number unchanged and leaves protocolAddresses
    // false.
    const Case cases[] = {
        {"tcp://h --type 3 --address 0 --length 1 --base 0", 1, true},
        {"tcp://h --type 3 --address 65535 --length 1 --base 0", 65536, true},
        {"tcp://h --type 3 --base 0 --address 99 --length 1", 100, true},
        {"tcp://h --type 3 --address 100 --length 1 --base 1", 100, false},
        {"tcp://h --type 3 --address 100 --length 1", 100, false},
    };
    for (const Case& c : cases) {
        CPollOptions o;
        QString error;
        ASSERT_TRUE(CPollOptions::parse(split(c.line), o, error)) << c.line << ": " << error.toStdString();
        EXPECT_EQ(o.address, c.address) << c.line;
        EXPECT_EQ(o.protocolAddresses, c.protocolAddresses) << c.line;
    }
}

TEST(PollOptions, FormatsByCodeAndName)
{
    // Names match regardless of case ("FLOAT-LSRF" gives 3), and the msrf names equal their abcd
    // forms ("float-msrf" and "float-abcd" both give 4). Numeric codes up to 27 pass through
    // unchanged, while "-1" and "" both give -1.
    const std::vector<std::pair<const char*, int>> cases = {
        {"0", 0},           {"11", 11},          {"binary", 0},       {"hex", 1},         {"unsigned", 2},
        {"integer", 7},     {"long-msrf", 9},    {"long-lsrf", 8},    {"ulong-msrf", 11}, {"ulong-lsrf", 10},
        {"float-msrf", 4},  {"FLOAT-LSRF", 3},   {"double-msrf", 6},  {"double-lsrf", 5}, {"-1", -1},
        {"", -1},           {"float-abcd", 4},   {"float-cdab", 3},   {"float-badc", 12}, {"float-dcba", 13},
        {"int64-abcd", 20}, {"uint64-dcba", 27}, {"double-badc", 18}, {"27", 27},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(DisplayFormat::fromName(QString::fromLatin1(text)), code) << text;
}

} // namespace
