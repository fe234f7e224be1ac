#pragma once

#include "link/ModbusLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A scripted stand-in for the Modbus master library: records every call and answers from queues that
// a test fills beforehand.
class FakeLibrary : public CModbusLibrary
{
public:
    struct Sent
    {
        std::string op; // "poll", "write", "raw"
        MbHandle handle;
        MbRequestHeader header;
        std::vector<quint16> words;
        std::vector<quint8> frame;
    };
    struct Answer
    {
        int result = 0;
        MbRequestHeader header{};
        std::vector<quint16> words;
        std::vector<quint8> frame; // transparent answers
    };

    struct Connect
    {
        std::string kind; // the library call: serial, tcp, telnet, ip6, telnet6, raw, udp, tls
        quint32 ip;
        int port;
        MbLinkRecord link;
        std::string host; // host text, or the protocol of a serial call
        int timeout;
        MbSerialSettings serial;
        LinkKind linkKind;
    };
    struct Dial
    {
        int line;
        MbDialRecord record;
    };
    std::vector<Connect> connects;
    std::vector<std::vector<std::string>> tlsFiles; // ca, cert, key of each TLS connect
    std::string linkErrorText;
    std::string openErrorText; // why the last serial connect did not open its line
    int rs485Answer = -1;      // serialDriverHasRs485
    std::vector<std::string> rs485Asked;
    std::map<int, std::pair<std::string, std::string>> lineDeviceTable; // setLineDevice: name, path
    std::deque<MbHandle> connectResults; // next handles; counting from nextHandle when empty
    std::vector<std::string> lineDevices;
    std::vector<Dial> dials;
    MbHandle dialResult = 900;
    std::vector<MbHandle> aborted;
    std::string callStateText = "Idle";

    // Results of the submitting calls, in order; 0 (taken) when empty.
    std::deque<int> submitResults;
    // Answers fetched by response() / transparentResponse(), in order.
    std::deque<Answer> answers;
    std::vector<Sent> sent;
    std::map<MbHandle, int> protocols; // the framing of a handle, where a test gives it
    std::vector<MbHandle> closed;
    std::vector<MbHandle> callbacksEnabled;
    int debugCalls = 0;
    MbCompletionCallback callback = nullptr;

    void setComPortPath(int port, const char* path) override { comPaths[port] = path; }
    // Recorded under the name of the library call the real side makes for the kind: serial, tcp,
    // telnet (by address), ip6, telnet6 (by text), raw, udp, tls; a kind without a row here by its
    // JSON name.
    MbHandle connect(const LinkTarget& t) override
    {
        struct Name
        {
            LinkKind kind;
            const char* byAddress;
            const char* byText;
        };
        static constexpr Name names[] = {
            {LinkKind::ModbusTcp, "tcp", "ip6"}, {LinkKind::Telnet, "telnet", "telnet6"},
            {LinkKind::RawTcp, "raw", "raw"},    {LinkKind::Tls, "tls", "tls"},
            {LinkKind::Udp, "udp", "udp"},       {LinkKind::Modem, "modem", "modem"},
        };
        if (t.kind == LinkKind::Serial) {
            connects.push_back(
                {"serial", 0, t.comPort, {}, std::to_string(t.protocol), t.timeoutMs, t.serial, t.kind});
            return connectResult();
        }
        const char* jsonName = LinkKinds::traits(t.kind).jsonName;
        std::string name = jsonName ? jsonName : "?";
        for (const Name& n : names) {
            if (n.kind == t.kind)
                name = t.byAddress ? n.byAddress : n.byText;
        }
        if (t.byAddress)
            connects.push_back({name, t.ipv4, t.servicePort, t.link, {}, 0, {}, t.kind});
        else
            connects.push_back(
                {name, 0, std::atoi(t.port.constData()), t.link, t.host.toStdString(), 0, {}, t.kind});
        if (LinkKinds::traits(t.kind).tlsFiles)
            tlsFiles.push_back({t.caFile.toStdString(), t.certFile.toStdString(), t.keyFile.toStdString()});
        return connectResult();
    }
    QByteArray linkError(MbHandle) override { return QByteArray::fromStdString(linkErrorText); }
    QByteArray openError() override { return QByteArray::fromStdString(openErrorText); }
    int serialDriverHasRs485(const char* path) override
    {
        rs485Asked.push_back(path);
        return rs485Answer;
    }
    void setLineDevice(int index, const char* name, const char* path) override
    {
        if (*path)
            lineDeviceTable[index] = {name, path};
        else
            lineDeviceTable.erase(index);
    }
    int numberOfLineDevices() override { return int(lineDevices.size()); }
    int lineDeviceName(int index, char* buffer, int size) override
    {
        if (index < 0 || index >= int(lineDevices.size()) || size <= 0)
            return -1;
        std::snprintf(buffer, size_t(size), "%s", lineDevices[size_t(index)].c_str());
        return int(std::strlen(buffer));
    }
    MbHandle dialCall(int line, const MbDialRecord& dial) override
    {
        dials.push_back({line, dial});
        return dialResult;
    }
    int callState(char* buffer, int room) override
    {
        if (room <= 0)
            return 0;
        std::snprintf(buffer, size_t(room), "%s", callStateText.c_str());
        return int(std::strlen(buffer));
    }
    int abortCall(MbHandle call) override
    {
        aborted.push_back(call);
        return 0;
    }
    int enableCallback(MbHandle handle, MbCompletionCallback cb) override
    {
        std::lock_guard lock(mutex);
        callbacksEnabled.push_back(handle);
        callback = cb;
        return 0;
    }
    int poll(MbHandle handle, const MbRequestHeader& header) override
    {
        sent.push_back({"poll", handle, header, {}, {}});
        return nextResult();
    }
    int write(MbHandle handle, const MbRequestHeader& header, const quint16* data) override
    {
        // The words the library reads: two per register where the link's registers are 32 bits.
        const auto protocol = protocols.find(handle);
        const bool wide = protocol != protocols.end() &&
                          MbIsLongRegisterBlock(protocol->second, header.function, header.address);
        const int words = header.quantity * (wide ? 2 : 1);
        sent.push_back({"write", handle, header, std::vector<quint16>(data, data + words), {}});
        return nextResult();
    }
    int writeTransparent(MbHandle handle, quint16 length, const quint8* frame) override
    {
        sent.push_back({"raw", handle, {}, {}, std::vector<quint8>(frame, frame + length)});
        return nextResult();
    }
    int response(MbHandle, MbRequestHeader* header, quint16* data, int capacity) override
    {
        if (answers.empty())
            return MB_ERR_TIMEOUT;
        Answer a = answers.front();
        answers.pop_front();
        *header = a.header;
        for (int i = 0; i < capacity && i < int(a.words.size()); ++i)
            data[i] = a.words[i];
        return a.result;
    }
    int transparentResponse(MbHandle, int* length, quint8* frame, int capacity) override
    {
        if (answers.empty()) {
            *length = 0;
            return MB_ERR_TIMEOUT;
        }
        Answer a = answers.front();
        answers.pop_front();
        *length = std::min<int>(capacity, int(a.frame.size()));
        std::copy_n(a.frame.begin(), *length, frame);
        return a.result;
    }
    int debugData(MbHandle, quint16* buffer, quint32 tag, quint32 count) override
    {
        ++debugCalls;
        for (quint32 i = 0; i < count; ++i)
            buffer[i] = static_cast<quint16>((i % 2) << 8 | ((tag + i) & 0xFF));
        return static_cast<int>(count);
    }
    void setPollDelay(int ms) override { delay = ms; }
    int pollDelay() override { return delay; }
    // Own delays by handle; a link without one reports the library's (as a serial line would).
    void setConnectionPollDelay(MbHandle handle, int ms) override
    {
        if (ms < 0)
            linkDelays.erase(handle);
        else
            linkDelays[handle] = ms;
    }
    int connectionPollDelay(MbHandle handle) override
    {
        const auto it = linkDelays.find(handle);
        return it == linkDelays.end() ? delay : it->second;
    }
    // The time-outs set by handle, in order (0: back to the connection's own).
    int setConnectionTimeout(MbHandle handle, int ms) override
    {
        timeouts.push_back({handle, ms});
        return ms;
    }
    std::vector<std::pair<MbHandle, int>> timeouts;
    int closeConnection(MbHandle handle) override
    {
        std::lock_guard lock(mutex);
        closed.push_back(handle);
        return 0;
    }
    std::mutex mutex;
    std::map<int, std::string> comPaths;
    MbHandle nextHandle = 100;
    int delay = 250;
    std::map<MbHandle, int> linkDelays;

private:
    MbHandle connectResult()
    {
        if (connectResults.empty())
            return nextHandle++;
        const MbHandle h = connectResults.front();
        connectResults.pop_front();
        return h;
    }
    int nextResult()
    {
        if (submitResults.empty())
            return 0;
        const int r = submitResults.front();
        submitResults.pop_front();
        return r;
    }
};
