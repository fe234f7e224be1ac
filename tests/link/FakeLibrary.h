#pragma once

#include "link/ModbusLibrary.h"

#include <algorithm>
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

    // Results of the submitting calls, in order; 0 (taken) when empty.
    std::deque<int> submitResults;
    // Answers fetched by response() / transparentResponse(), in order.
    std::deque<Answer> answers;
    std::vector<Sent> sent;
    std::vector<MbHandle> closed;
    std::vector<MbHandle> callbacksEnabled;
    int debugCalls = 0;
    MbCompletionCallback callback = nullptr;

    void setComPortPath(int port, const char* path) override { comPaths[port] = path; }
    MbHandle connectSerial(int, int, int, const MbSerialSettings&) override { return nextHandle++; }
    MbHandle connectTcp(quint32, quint16, const MbLinkRecord&) override { return nextHandle++; }
    MbHandle connectTelnet(quint32, quint16, const MbLinkRecord&) override { return nextHandle++; }
    MbHandle connectIp6(const char*, const char*, const MbLinkRecord&) override { return nextHandle++; }
    MbHandle connectTelnetIp6(const char*, const char*, const MbLinkRecord&) override { return nextHandle++; }
    int numberOfLineDevices() override { return 0; }
    int lineDeviceName(int, char*, int) override { return -1; }
    MbHandle dialCall(int, const MbDialRecord&) override { return -1; }
    int callState(char* buffer, int room) override
    {
        if (room > 0)
            buffer[0] = 0;
        return 0;
    }
    int abortCall(MbHandle) override { return 0; }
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
        sent.push_back({"write", handle, header, std::vector<quint16>(data, data + header.quantity), {}});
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

private:
    int nextResult()
    {
        if (submitResults.empty())
            return 0;
        const int r = submitResults.front();
        submitResults.pop_front();
        return r;
    }
};
