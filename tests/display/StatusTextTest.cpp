/*
 * Checks StatusText::text for completion codes across the whole table. Code 0 and codes from 271
 * up give an empty string. Codes 1 to 255 give the exception banner with the code in two hex
 * digits, plus a meaning where the table has one. Code 256 stands for an exception whose code byte
 * was 0, and negative codes give the bare banner. Codes 257 to 270 each map to their own fixed
 * message.
 */
#include "link/StatusText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StatusText, EveryCodeOfTheTable)
{
    // Codes 9 and 255 have no meaning in the table, so only the hex code follows the banner. Codes
    // 10 and 11 show that the hex digits are uppercase.
    const std::vector<std::pair<qint32, const char*>> cases = {
        {0, ""},
        // A slave's exception names its code (two hex digits) and the code's meaning.
        {1, "** MODBUS Exception Response from Slave Device ** (exception code 01: illegal function)"},
        {2, "** MODBUS Exception Response from Slave Device ** (exception code 02: illegal data address)"},
        {3, "** MODBUS Exception Response from Slave Device ** (exception code 03: illegal data value)"},
        {4, "** MODBUS Exception Response from Slave Device ** (exception code 04: slave device failure)"},
        {5, "** MODBUS Exception Response from Slave Device ** (exception code 05: acknowledge)"},
        {6, "** MODBUS Exception Response from Slave Device ** (exception code 06: slave device busy)"},
        {7, "** MODBUS Exception Response from Slave Device ** (exception code 07: negative acknowledge)"},
        {8, "** MODBUS Exception Response from Slave Device ** (exception code 08: memory parity error)"},
        {9, "** MODBUS Exception Response from Slave Device ** (exception code 09)"},
        {10,
         "** MODBUS Exception Response from Slave Device ** (exception code 0A: gateway path unavailable)"},
        {11, "** MODBUS Exception Response from Slave Device ** (exception code 0B: gateway target device "
             "failed to respond)"},
        {255, "** MODBUS Exception Response from Slave Device ** (exception code FF)"},
        // An exception answer whose code byte was 0.
        {256, "** MODBUS Exception Response from Slave Device ** (exception code 00)"},
        // Negative codes carry no code of the slave.
        {-1, "** MODBUS Exception Response from Slave Device **"},
        {-70000, "** MODBUS Exception Response from Slave Device **"},
        {257, "** MODBUS Message Overrun **"},
        {258, "** Invalid Address Selection **"},
        {259, "** Invalid Slave Id **"},
        {260, "** Invalid Data Length Specified **"},
        {261, "** Invalid Point Type Selection **"},
        {262, "** MODBUS DLL Out-Of-Memory **"},
        {263, "** MODBUS Message TIME-OUT **"},
        {264, "** MODBUS Invalid Protocol Selection**"},
        {265, "** Checksum Error in Response Message **"},
        {266, "** Device NOT CONNECTED! **"},
        {267, "** Received Invalid Response to MODBUS Query**"},
        {268, "** MODBUS Write Failure-DATA NOT UPDATED! **"},
        {269, "** MODBUS Network Server NOT AVAILABLE! **"},
        {270, "** Data Uninitialized **"},
        {271, ""},
        {100000, ""},
    };
    // The text is compared as a std::string so that a failure prints both strings, and the code is
    // streamed so the failing row is named.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(StatusText::text(code).toStdString(), text) << "code " << code;
}

} // namespace
