#include "display/StatusText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StatusText, EveryCodeOfTheTable)
{
    const std::vector<std::pair<qint32, const char*>> cases = {
        {0, ""},
        {1, "** MODBUS Exception Response from Slave Device **"},
        {2, "** MODBUS Exception Response from Slave Device **"},
        {255, "** MODBUS Exception Response from Slave Device **"},
        {256, "** MODBUS Exception Response from Slave Device **"},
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
    for (const auto& [code, text] : cases)
        EXPECT_EQ(StatusText::text(code).toStdString(), text) << "code " << code;
}

} // namespace
