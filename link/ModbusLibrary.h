#pragma once

#include "link/LinkKinds.h"
#include "mbmaster/mbmaster.h"

#include <QByteArray>
#include <QtGlobal>

// What a connect call of the library needs, whatever the kind of link: the connector fills it from a
// connection's settings, and the library's side picks the call of the kind.
struct LinkTarget
{
    LinkKind kind = LinkKind::Serial;
    // Network links: the link record, and the host as text (a name, an IPv4 or an IPv6 address) with
    // the port as text, or, where the kind is connected by address, the IPv4 address in network order
    // with the port.
    MbLinkRecord link{};
    bool byAddress = false;
    QByteArray host;
    QByteArray port;
    quint32 ipv4 = 0;
    quint16 servicePort = 0;
    // TLS: PEM files; empty for the system's CA store, no client certificate, the key in the
    // certificate file.
    QByteArray caFile;
    QByteArray certFile;
    QByteArray keyFile;
    // Serial lines: the framing (MB_PROTOCOL_*), the COM number, the response time-out and the line.
    int protocol = MB_PROTOCOL_RTU;
    int comPort = 0;
    int timeoutMs = 0;
    MbSerialSettings serial{};
};

// The boundary to the Modbus master library: the connection code calls the library only through this
// interface, so that queue tests can run against a scripted fake.
class CModbusLibrary
{
public:
    virtual ~CModbusLibrary() = default;

    // Device path of COM port n (1-32).
    virtual void setComPortPath(int port, const char* path) = 0;
    // Starts the connect call of the target's kind (a modem is dialled instead: dialCall); -1 when the
    // library refuses it, or has no connect call for the kind.
    virtual MbHandle connect(const LinkTarget& target) = 0;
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
