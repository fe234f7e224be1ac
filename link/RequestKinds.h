#pragma once

#include <QtGlobal>

#include <span>

// What a request record is for, and what its completion means to the document that sent it, in one
// row per kind. The kind also tells apart two otherwise identical requests in a queue's duplicate test
// (a form item poll of a block is not a scan poll of it); who takes the record back is the issuer the
// record carries, not its kind.
enum class RequestKind : quint16
{
    ScanPoll = 1,          // the scan document's poll of its definition
    ScanWrite = 2,         // a write of a scan window (dialogs, a double-click, the write command)
    UserCommand = 3,       // a hand-built frame sent through the transparent mode
    ScriptCommand = 4,     // a step of a test script
    AutomationRequest = 5, // a poll or write of an automation client
    FormItemPoll = 6,      // a custom form's value item
    TrendPoll = 7,         // a pen of a custom form's trend chart
    FormWrite = 8,         // a value written from a custom form's item
};

struct RequestKindTraits
{
    RequestKind kind;
    const char* name;  // for messages and test output: "scan poll"
    int completedHint; // the update hint the document's views get when one completes; 0 for none
};

namespace RequestKinds {
const RequestKindTraits& traits(RequestKind kind);
std::span<const RequestKindTraits> all();
inline const char* name(RequestKind kind)
{
    return traits(kind).name;
}
} // namespace RequestKinds
