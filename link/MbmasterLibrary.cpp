#include "link/MbmasterLibrary.h"

#include <algorithm>

void CMbmasterLibrary::setComPortPath(int port, const char* path)
{
    MbSetComPortPath(port, path);
}

MbHandle CMbmasterLibrary::connectSerial(int protocol, int comPort, int timeoutMs, const MbSerialSettings& s)
{
    switch (protocol) {
    case MB_PROTOCOL_ASCII:
        return ConnectASCII(comPort, timeoutMs, &s);
    case MB_PROTOCOL_RTU:
        return ConnectRTU(comPort, timeoutMs, &s);
    case MB_PROTOCOL_DANIELS_ASCII:
        return ConnectDanielsASCII(comPort, timeoutMs, &s);
    case MB_PROTOCOL_DANIELS_RTU:
        return ConnectDanielsRTU(comPort, timeoutMs, &s);
    default:
        return -1;
    }
}

MbHandle CMbmasterLibrary::connectTcp(quint32 ip, quint16 port, const MbLinkRecord& link)
{
    return ConnectTCP2(ip, port, &link);
}

MbHandle CMbmasterLibrary::connectTelnet(quint32 ip, quint16 port, const MbLinkRecord& link)
{
    return ConnectTelNet(ip, port, &link);
}

MbHandle CMbmasterLibrary::connectIp6(const char* host, const char* port, const MbLinkRecord& link)
{
    return ConnectIP6(host, port, &link);
}

MbHandle CMbmasterLibrary::connectRawTcp(const char* host, const char* port, const MbLinkRecord& link)
{
    return ConnectRawTCP(host, port, &link);
}

MbHandle CMbmasterLibrary::connectUdp(const char* host, const char* port, const MbLinkRecord& link)
{
    return ConnectUDP(host, port, &link);
}

MbHandle CMbmasterLibrary::connectTls(const char* host, const char* port, const MbLinkRecord& link,
                                      const MbTlsFiles& files)
{
    return ConnectTLS(host, port, &link, &files);
}

int CMbmasterLibrary::readOnCaller(MbHandle handle)
{
    return ReadOnCaller(handle);
}

int CMbmasterLibrary::serveConnection(MbHandle handle, quint32* tag, quint32* count)
{
    return ServeConnection(handle, tag, count);
}

QByteArray CMbmasterLibrary::linkError(MbHandle handle)
{
    QByteArray text(512, '\0');
    const int n = GetLinkError(handle, text.data(), int(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

MbHandle CMbmasterLibrary::connectTelnetIp6(const char* host, const char* port, const MbLinkRecord& link)
{
    return ConnectTelNetIP6(host, port, &link);
}

int CMbmasterLibrary::numberOfLineDevices()
{
    return NumberOfLineDevices();
}

int CMbmasterLibrary::lineDeviceName(int index, char* buffer, int size)
{
    return GetLineDeviceName(index, buffer, size);
}

MbHandle CMbmasterLibrary::dialCall(int lineIndex, const MbDialRecord& dial)
{
    return DialCall(lineIndex, &dial);
}

int CMbmasterLibrary::callState(char* buffer, int room)
{
    return GetCallState(buffer, room);
}

int CMbmasterLibrary::abortCall(MbHandle call)
{
    return AbortTheCall(call);
}

int CMbmasterLibrary::enableCallback(MbHandle handle, MbCompletionCallback callback)
{
    return EnableModbusCallback(handle, callback);
}

int CMbmasterLibrary::poll(MbHandle handle, const MbRequestHeader& header)
{
    return PollMODBUS(handle, &header);
}

int CMbmasterLibrary::write(MbHandle handle, const MbRequestHeader& header, const quint16* data)
{
    return WriteMODBUS(handle, &header, data);
}

int CMbmasterLibrary::writeTransparent(MbHandle handle, quint16 length, const quint8* frame)
{
    return WriteTransparentString(handle, length, frame);
}

int CMbmasterLibrary::response(MbHandle handle, MbRequestHeader* header, quint16* data, int capacity)
{
    return MODBUSResponse(handle, header, data, capacity);
}

int CMbmasterLibrary::transparentResponse(MbHandle handle, int* length, quint8* frame, int capacity)
{
    return ReadTransparentResponse(handle, length, frame, capacity);
}

int CMbmasterLibrary::debugData(MbHandle handle, quint16* buffer, quint32 tag, quint32 count)
{
    return ReadDebugData(handle, buffer, tag, count);
}

void CMbmasterLibrary::setPollDelay(int ms)
{
    SetPollDelay(ms);
}

int CMbmasterLibrary::pollDelay()
{
    return GetPollDelay();
}

int CMbmasterLibrary::setConnectionTimeout(MbHandle handle, int ms)
{
    return SetConnectionTimeout(handle, ms);
}

void CMbmasterLibrary::setConnectionPollDelay(MbHandle handle, int ms)
{
    SetConnectionPollDelay(handle, ms);
}

int CMbmasterLibrary::connectionPollDelay(MbHandle handle)
{
    return GetConnectionPollDelay(handle);
}

int CMbmasterLibrary::closeConnection(MbHandle handle)
{
    return CloseConnection(handle);
}

QByteArray CMbmasterLibrary::openError()
{
    QByteArray text(1024, '\0');
    const int n = GetOpenError(text.data(), int(text.size()));
    text.truncate(std::max(0, n));
    return text;
}

int CMbmasterLibrary::serialDriverHasRs485(const char* path)
{
    return MbSerialDriverHasRs485(path);
}

void CMbmasterLibrary::setLineDevice(int index, const char* name, const char* path)
{
    MbSetLineDevice(index, name, path);
}
