/*
 * Forwards each CModbusLibrary call directly to the matching mbmaster function. connect() looks up
 * the target's kind in a table of connect calls and runs that entry. The TCP and Telnet entries
 * choose between connecting by IPv4 address and by host text, and serial lines go through
 * connectSerial(), which picks its call by framing. A kind without an entry, such as a modem, gets
 * -1. linkError() and openError() copy the library's text into a buffer and cut it to the length
 * the library returns.
 */
#include "link/MbmasterLibrary.h"

#include <algorithm>
#include <array>

void CMbmasterLibrary::setComPortPath(int port, const char* path)
{
    MbSetComPortPath(port, path);
}

namespace {

MbHandle connectSerial(const LinkTarget& t)
{
    switch (t.protocol) {
    case MB_PROTOCOL_ASCII:
        return ConnectASCII(t.comPort, t.timeoutMs, &t.serial);
    case MB_PROTOCOL_RTU:
        return ConnectRTU(t.comPort, t.timeoutMs, &t.serial);
    case MB_PROTOCOL_DANIELS_ASCII:
        return ConnectDanielsASCII(t.comPort, t.timeoutMs, &t.serial);
    case MB_PROTOCOL_DANIELS_RTU:
        return ConnectDanielsRTU(t.comPort, t.timeoutMs, &t.serial);
    // Any framing other than these four returns -1, just as a refused connect does.
    default:
        return -1;
    }
}

// The library's connect call of each kind of link.
struct ConnectCall
{
    LinkKind kind;
    MbHandle (*call)(const LinkTarget& target);
};

// A kind that has no entry here makes connect() return -1 and connects() return false, so adding a
// kind means adding an entry and raising the array size.
constexpr std::array<ConnectCall, 6> kConnectCalls = {{
    {LinkKind::ModbusTcp,
     [](const LinkTarget& t) {
         // By address, the connection uses the IPv4 address in network order with servicePort;
         // otherwise it uses host and port as text, where the host can be a name or an IPv4 or
         // IPv6 address.
         return t.byAddress ? ConnectTCP2(t.ipv4, t.servicePort, &t.link)
                            : ConnectIP6(t.host.constData(), t.port.constData(), &t.link);
     }},
    {LinkKind::Telnet,
     [](const LinkTarget& t) {
         return t.byAddress ? ConnectTelNet(t.ipv4, t.servicePort, &t.link)
                            : ConnectTelNetIP6(t.host.constData(), t.port.constData(), &t.link);
     }},
    {LinkKind::Serial, &connectSerial},
    {LinkKind::RawTcp,
     [](const LinkTarget& t) { return ConnectRawTCP(t.host.constData(), t.port.constData(), &t.link); }},
    {LinkKind::Tls,
     [](const LinkTarget& t) {
         // The pointers refer to the target's byte arrays; an empty array gives an empty string,
         // which means the defaults described in LinkTarget.
         const MbTlsFiles files{t.caFile.constData(), t.certFile.constData(), t.keyFile.constData()};
         return ConnectTLS(t.host.constData(), t.port.constData(), &t.link, &files);
     }},
    {LinkKind::Udp,
     [](const LinkTarget& t) { return ConnectUDP(t.host.constData(), t.port.constData(), &t.link); }},
}};

const ConnectCall* connectCallOf(LinkKind kind)
{
    // A linear search that returns the first entry for the kind.
    for (const ConnectCall& c : kConnectCalls) {
        if (c.kind == kind)
            return &c;
    }
    return nullptr;
}

} // namespace

MbHandle CMbmasterLibrary::connect(const LinkTarget& target)
{
    const ConnectCall* c = connectCallOf(target.kind);
    return c ? c->call(target) : -1;
}

bool CMbmasterLibrary::connects(LinkKind kind)
{
    return connectCallOf(kind) != nullptr;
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
    // A count of zero or below leaves the text empty, which means the link has not ended.
    text.resize(n > 0 ? n : 0);
    return text;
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
    // A negative count gives empty text, and truncate leaves a count past the buffer at the full
    // 1024 bytes.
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
