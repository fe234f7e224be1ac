#pragma once

class CModbusMsg;

// Where the script runner hands its raw-frame records (kind 4, transparent) to be sent: in the
// application, a scan document's submission. The answer comes back through
// CScriptRunner::responseArrived with the same record.
class CScriptRequestSink
{
public:
    virtual ~CScriptRequestSink() = default;
    // True when the record was taken (it is queued, outstanding, or has already been answered).
    virtual bool submitScriptRequest(CModbusMsg& record) = 0;
};
