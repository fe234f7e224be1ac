// Placeholder operations: every connect and request fails until the transports land.
#include "mbmaster/mbmaster.h"

#include <atomic>

namespace {
std::atomic<int> g_pollDelay{250};
}

extern "C" {

void MbSetPoster(MbPoster) {}
void MbSetComPortPath(int, const char*) {}
void MbSetLineDevice(int, const char*, const char*) {}

MbHandle ConnectASCII(int, int, const MbSerialSettings*) { return -1; }
MbHandle ConnectRTU(int, int, const MbSerialSettings*) { return -1; }
MbHandle ConnectDanielsASCII(int, int, const MbSerialSettings*) { return -1; }
MbHandle ConnectDanielsRTU(int, int, const MbSerialSettings*) { return -1; }
MbHandle ConnectTCP2(uint32_t, uint16_t, const MbLinkRecord*) { return -1; }
MbHandle ConnectTelNet(uint32_t, uint16_t, const MbLinkRecord*) { return -1; }
MbHandle ConnectIP6(const char*, const char*, const MbLinkRecord*) { return -1; }
MbHandle ConnectTelNetIP6(const char*, const char*, const MbLinkRecord*) { return -1; }
int NumberOfLineDevices(void) { return 0; }
int GetLineDeviceName(int, char*, int) { return -1; }
MbHandle DialCall(int, const MbDialRecord*) { return -1; }
int GetCallState(char* buffer, int room)
{
    if (buffer && room > 0)
        buffer[0] = '\0';
    return 0;
}
int AbortTheCall(MbHandle) { return -1; }
int EnableModbusCallback(MbHandle, MbCompletionCallback) { return -1; }
int PollMODBUS(MbHandle, const MbRequestHeader*) { return -1; }
int WriteMODBUS(MbHandle, const MbRequestHeader*, const uint16_t*) { return -1; }
int WriteTransparentString(MbHandle, uint16_t, const uint8_t*) { return -1; }
int MODBUSResponse(MbHandle, MbRequestHeader*, uint16_t*, int) { return -1; }
int ReadTransparentResponse(MbHandle, int* length, uint8_t*, int)
{
    if (length)
        *length = 0;
    return -1;
}
int ReadDebugData(MbHandle, uint16_t*, uint32_t, uint32_t) { return 0; }
void SetPollDelay(int ms) { g_pollDelay = ms; }
int GetPollDelay(void) { return g_pollDelay; }
int CloseConnection(MbHandle) { return -1; }

} // extern "C"
