/*
 * Declares the CModbusLibrary implementation that calls the mbmaster library; each override
 * forwards to one library function. connects() is static, so a caller can ask whether a kind has a
 * connect call without holding an instance.
 */
#pragma once

#include "link/ModbusLibrary.h"

// The real library behind the boundary.
class CMbmasterLibrary final : public CModbusLibrary
{
public:
    void setComPortPath(int port, const char* path) override;
    // Returns -1 for a kind with no connect call as well as when the library refuses the
    // connection.
    MbHandle connect(const LinkTarget& target) override;
    // Whether the library has a connect call for the kind (a modem has none: it is dialled).
    static bool connects(LinkKind kind);
    QByteArray linkError(MbHandle handle) override;
    QByteArray openError() override;
    int serialDriverHasRs485(const char* path) override;
    void setLineDevice(int index, const char* name, const char* path) override;
    int numberOfLineDevices() override;
    int lineDeviceName(int index, char* buffer, int size) override;
    MbHandle dialCall(int lineIndex, const MbDialRecord& dial) override;
    int callState(char* buffer, int room) override;
    int abortCall(MbHandle call) override;
    int enableCallback(MbHandle handle, MbCompletionCallback callback) override;
    int readOnCaller(MbHandle handle) override;
    int serveConnection(MbHandle handle, quint32* tag, quint32* count) override;
    int poll(MbHandle handle, const MbRequestHeader& header) override;
    int write(MbHandle handle, const MbRequestHeader& header, const quint16* data) override;
    int writeTransparent(MbHandle handle, quint16 length, const quint8* frame) override;
    int response(MbHandle handle, MbRequestHeader* header, quint16* data, int capacity) override;
    int transparentResponse(MbHandle handle, int* length, quint8* frame, int capacity) override;
    int debugData(MbHandle handle, quint16* buffer, quint32 tag, quint32 count) override;
    void setPollDelay(int ms) override;
    int pollDelay() override;
    void setConnectionPollDelay(MbHandle handle, int ms) override;
    // Returns the time-out in effect; CLinkProbe passes 0 here to give the link back its own
    // time-out.
    int setConnectionTimeout(MbHandle handle, int ms) override;
    int connectionPollDelay(MbHandle handle) override;
    int closeConnection(MbHandle handle) override;
};
