#pragma once

#include "mbmaster/mbmaster.h"

#include <QByteArray>
#include <QtGlobal>

// The boundary to the Modbus master library: the connection code calls the library only through this
// interface, so that queue tests can run against a scripted fake.
class CModbusLibrary
{
public:
    virtual ~CModbusLibrary() = default;

    // Device path of COM port n (1-32).
    virtual void setComPortPath(int port, const char* path) = 0;
    virtual MbHandle connectSerial(int protocol, int comPort, int timeoutMs,
                                   const MbSerialSettings& settings) = 0;
    virtual MbHandle connectTcp(quint32 ipv4NetworkOrder, quint16 port, const MbLinkRecord& link) = 0;
    virtual MbHandle connectTelnet(quint32 ipv4NetworkOrder, quint16 port, const MbLinkRecord& link) = 0;
    virtual MbHandle connectIp6(const char* host, const char* port, const MbLinkRecord& link) = 0;
    virtual MbHandle connectTelnetIp6(const char* host, const char* port, const MbLinkRecord& link) = 0;
    // The link record's serial framing over a plain TCP socket.
    virtual MbHandle connectRawTcp(const char* host, const char* port, const MbLinkRecord& link) = 0;
    // modbus/TCP frames in UDP datagrams.
    virtual MbHandle connectUdp(const char* host, const char* port, const MbLinkRecord& link) = 0;
    // modbus/TCP inside TLS.
    virtual MbHandle connectTls(const char* host, const char* port, const MbLinkRecord& link,
                                const MbTlsFiles& files) = 0;
    // Why the link of a connection that is not closed yet ended; empty while it has not.
    virtual QByteArray linkError(MbHandle handle) = 0;
    // Why the last serial connect call or dial of this thread could not open its line (a sentence for
    // the user); empty when it could.
    virtual QByteArray openError() { return {}; }
    // Whether a serial device's driver has an RS-485 mode: 1 yes, 0 no, -1 not known.
    virtual int serialDriverHasRs485(const char*) { return -1; }

    // Line device `index` (from 0): a Hayes modem on a serial device; an empty path removes it.
    virtual void setLineDevice(int, const char*, const char*) {}
    virtual int numberOfLineDevices() = 0;
    virtual int lineDeviceName(int index, char* buffer, int size) = 0;
    virtual MbHandle dialCall(int lineIndex, const MbDialRecord& dial) = 0;
    virtual int callState(char* buffer, int room) = 0;
    virtual int abortCall(MbHandle call) = 0;

    virtual int enableCallback(MbHandle handle, MbCompletionCallback callback) = 0;
    // The calling thread reads the link's answers itself: a descriptor of its own to watch, or -1 where
    // the completions go on coming through the callback alone.
    virtual int readOnCaller(MbHandle) { return -1; }
    // What arrived on such a link: 1 with the values of a completion, 0 for nothing, else the link ended.
    virtual int serveConnection(MbHandle, quint32*, quint32*) { return MB_ERR_NOT_CONNECTED; }
    virtual int poll(MbHandle handle, const MbRequestHeader& header) = 0;
    virtual int write(MbHandle handle, const MbRequestHeader& header, const quint16* data) = 0;
    virtual int writeTransparent(MbHandle handle, quint16 length, const quint8* frame) = 0;
    virtual int response(MbHandle handle, MbRequestHeader* header, quint16* data, int capacity) = 0;
    virtual int transparentResponse(MbHandle handle, int* length, quint8* frame, int capacity) = 0;
    virtual int debugData(MbHandle handle, quint16* buffer, quint32 tag, quint32 count) = 0;
    virtual void setPollDelay(int ms) = 0;
    virtual int pollDelay() = 0;
    // One link's own poll delay (below 0: the default of its kind), and the delay the link waits now
    // (-1: unknown handle).
    virtual void setConnectionPollDelay(MbHandle, int) {}
    virtual int connectionPollDelay(MbHandle) { return -1; }
    // One link's response time-out from its next request on (0: the one it was connected with); the
    // time-out in effect, -1 for an unknown handle.
    virtual int setConnectionTimeout(MbHandle, int) { return -1; }
    virtual int closeConnection(MbHandle handle) = 0;
};
