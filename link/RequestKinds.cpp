#include "link/RequestKinds.h"

#include "link/ModbusTypes.h"

#include <array>

namespace {

// The automation engine tells its clients itself; its completions concern no view.
constexpr std::array<RequestKindTraits, 8> kTraits = {{
    {RequestKind::ScanPoll, "scan poll", UpdateHint::NewData},
    {RequestKind::ScanWrite, "scan write", UpdateHint::WriteDone},
    {RequestKind::UserCommand, "user command", UpdateHint::UserCommandDone},
    {RequestKind::ScriptCommand, "script command", UpdateHint::ScriptCommandDone},
    {RequestKind::AutomationRequest, "automation request", 0},
    {RequestKind::FormItemPoll, "form item poll", UpdateHint::NewData},
    {RequestKind::TrendPoll, "trend poll", UpdateHint::NewData},
    {RequestKind::FormWrite, "form write", UpdateHint::WriteDone},
}};

// What a value that names no kind gets: no hint.
constexpr RequestKindTraits kNoKind = {RequestKind(0), "no kind", 0};

} // namespace

namespace RequestKinds {

const RequestKindTraits& traits(RequestKind kind)
{
    for (const RequestKindTraits& t : kTraits) {
        if (t.kind == kind)
            return t;
    }
    // Every enumerator has its row (a test holds the table to it).
    return kNoKind;
}

std::span<const RequestKindTraits> all()
{
    return kTraits;
}

} // namespace RequestKinds
