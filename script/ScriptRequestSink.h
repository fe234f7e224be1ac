#pragma once

#include <memory>

class CModbusMsg;

// Where the script runner hands its raw-frame records (kind 4, transparent) to be sent: in the
// application, a scan document's submission. The answer comes back through
// CScriptRunner::responseArrived with the same record.
class CScriptRequestSink
{
public:
    virtual ~CScriptRequestSink() = default;
    // True when the record was taken (it is queued, outstanding, or has already been answered); a record
    // that was not taken is left in `record`.
    virtual bool submitScriptRequest(std::unique_ptr<CModbusMsg>& record) = 0;
};
