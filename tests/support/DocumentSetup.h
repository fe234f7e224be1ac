#pragma once

#include "link/ModbusMsg.h"
#include "scan/Quorvel64Doc.h"

#include <functional>
#include <memory>

// Puts a scan document into the state a test needs through the document's own operations.
namespace DocumentSetup {

// The poll definition's request fields, data words and connection name, as a stored document sets them.
inline void define(CQuorvel64Doc& doc, const std::function<void(CModbusMsg&)>& edit)
{
    CModbusMsg d = doc.definition();
    edit(d);
    doc.restoreDefinition(d);
}

// An answer arriving as a completed scan poll of the current definition does.
inline void answer(CQuorvel64Doc& doc, qint32 code, const std::function<void(CModbusMsg&)>& edit = {})
{
    auto record = std::make_unique<CModbusMsg>(doc.definition());
    record->kind = RequestKind::ScanPoll;
    record->ownerId = doc.ownerId();
    record->issuer = doc.issuerHandle();
    record->completionCode = code;
    if (edit)
        edit(*record);
    doc.requestCompleted(std::move(record));
}

// `count` requests taken for the document: form item polls of distinct blocks on its connection (which
// must be open and take them).
inline bool submitPolls(CQuorvel64Doc& doc, int count)
{
    for (int i = 0; i < count; ++i) {
        CModbusMsg r;
        r.connectionName = doc.connectionName();
        r.address = static_cast<quint16>(1000 + i);
        if (!doc.submitCopy(r, RequestKind::FormItemPoll, nullptr))
            return false;
    }
    return true;
}

inline void display(CQuorvel64Doc& doc, const std::function<void(CDisplayOptions&)>& edit)
{
    CDisplayOptions options = doc.display();
    edit(options);
    doc.restoreDisplay(options);
}

inline void capture(CQuorvel64Doc& doc, const std::function<void(CCaptureSettings&)>& edit)
{
    CCaptureSettings settings = doc.capture();
    edit(settings);
    doc.setCaptureSettings(settings);
}

} // namespace DocumentSetup
