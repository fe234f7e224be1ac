#pragma once

#include "script/ScriptFrames.h"

#include <QString>

class CScriptEntry;

// Builds the request and expected frames of a script entry in the framing of the connection, and
// judges an answer against them. Binary frames are used when the connection frames RTU or is a
// modbus/TCP link; ASCII frames otherwise.
class CScriptEncoder
{
public:
    // Builds both frames. An entry whose frames would exceed 512 bytes gets an empty request frame,
    // which the runner reports as an entry it cannot interpret.
    static CScriptFrames encode(const CScriptEntry& entry, bool rtuFraming, bool tcp);

    // Spoils the request's checksum for the bad-checksum control kind (never with TCP): binary frames
    // get their last byte increased by 1, ASCII frames their second LRC digit.
    static void corruptChecksum(QByteArray& request, bool rtuFraming, bool tcp);

    // The verdict on `frames.actual`; a parse error stays one.
    static CScriptFrames::Result judge(const CScriptEntry& entry, const CScriptFrames& frames,
                                       bool rtuFraming, bool tcp);

    // Byte list ("05,03,00,64" or "5,3,0,100") or, for ASCII frames, the text itself.
    static QString formatFrame(const QByteArray& frame, bool byteList, bool hex);

    // The four bytes a data field contributes: bit order for coil and input data, register order
    // (two registers high byte first, low half first) for everything else and for floating values.
    static QByteArray dataBytes(const QStringList& fields, bool bitOrder, int count);
};
