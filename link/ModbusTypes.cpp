/*
 * Maps completion codes to their status texts and machine names through one fixed table, searched
 * in order. Slave exception codes (1-255) are handled before the table is consulted, and they
 * share one text and the name "exception".
 */
#include "link/ModbusTypes.h"

#include <array>

namespace {

struct CompletionInfo
{
    Completion::Code code;
    const char* name;
    const char* text;
};

// Every code the library or this program reports besides the slave's exceptions, with its status text.
constexpr std::array<CompletionInfo, 16> kCompletions = {{
    {Completion::Success, "ok", ""},
    {Completion::NoSuchRequest, "no-such-request", "** MODBUS Exception Response from Slave Device **"},
    {Completion::Overrun, "overrun", "** MODBUS Message Overrun **"},
    {Completion::InvalidAddress, "invalid-address", "** Invalid Address Selection **"},
    {Completion::InvalidSlave, "invalid-slave", "** Invalid Slave Id **"},
    {Completion::InvalidLength, "invalid-length", "** Invalid Data Length Specified **"},
    {Completion::InvalidPointType, "invalid-point-type", "** Invalid Point Type Selection **"},
    {Completion::OutOfMemory, "out-of-memory", "** MODBUS DLL Out-Of-Memory **"},
    {Completion::Timeout, "timeout", "** MODBUS Message TIME-OUT **"},
    {Completion::InvalidProtocol, "invalid-protocol", "** MODBUS Invalid Protocol Selection**"},
    {Completion::ChecksumError, "checksum", "** Checksum Error in Response Message **"},
    {Completion::NotConnected, "not-connected", "** Device NOT CONNECTED! **"},
    {Completion::InvalidResponse, "invalid-response", "** Received Invalid Response to MODBUS Query**"},
    {Completion::WriteFailure, "write-failure", "** MODBUS Write Failure-DATA NOT UPDATED! **"},
    {Completion::ServerNotAvailable, "server-not-available", "** MODBUS Network Server NOT AVAILABLE! **"},
    {Completion::Uninitialized, "uninitialized", "** Data Uninitialized **"},
}};

constexpr const char* kExceptionText = "** MODBUS Exception Response from Slave Device **";

// Linear search over the 16 entries; the first entry with the code wins, so 256 resolves to
// NoSuchRequest, whose text is the exception text.
const CompletionInfo* completionInfo(qint32 code)
{
    for (const CompletionInfo& c : kCompletions) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

} // namespace

namespace Completion {

QString text(qint32 code)
{
    // Negative codes cannot come from the library; they read as a refusal, as exceptions do.
    if (code < 0 || isException(code))
        return QLatin1String(kExceptionText);
    // Success has an entry but gives an empty text, as does any code the table lacks.
    const CompletionInfo* c = completionInfo(code);
    return c && code != Success ? QLatin1String(c->text) : QString();
}

QString name(qint32 code)
{
    // Negative codes are not folded into exceptions here; they get a name only if the table lists
    // them, and an empty one otherwise.
    if (isException(code))
        return QStringLiteral("exception");
    const CompletionInfo* c = completionInfo(code);
    return c ? QLatin1String(c->name) : QString();
}

} // namespace Completion
