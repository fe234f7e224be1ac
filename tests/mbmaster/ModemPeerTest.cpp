// Dial-up: a Hayes modem on a pty that relays to a pymodbus RTU slave after CONNECT.
#include "LibraryHarness.h"

#include "peers/HayesModem.h"
#include "peers/PtyPair.h"
#include "peers/PymodbusSlave.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace harness;
using peers::HayesModem;
using peers::PtyPair;
using peers::PymodbusSlave;

namespace {

// Zero-initialising the record and copying at most size-1 characters keeps phoneNumber terminated;
// a longer number is cut short. Call events go to `window` as MB_MSG_CONNECTION_EVENT, and the
// dial gives up after 3000 ms.
MbDialRecord dialRecord(const char* number, uint64_t window, uint16_t protocol = MB_PROTOCOL_RTU)
{
    MbDialRecord d{};
    std::strncpy(d.phoneNumber, number, sizeof d.phoneNumber - 1);
    d.window = window;
    d.message = MB_MSG_CONNECTION_EVENT;
    d.protocol = protocol;
    d.timeoutMs = 3000;
    return d;
}

// Reads the library's call state into a zeroed 100-byte buffer, so the result is empty if nothing
// was written.
std::string callState()
{
    char text[100] = {};
    GetCallState(text, sizeof text);
    return text;
}

// Each test gets a pty pair with a pymodbus RTU slave on its slave side and puts a HayesModem on
// the master side. `line` is declared before `slave` because the slave is built from
// line.slavePath(), and members are built in declaration order.
class ModemPeer : public ::testing::Test
{
protected:
    // A zero poll delay sends each request at once. A fresh window per test means waitEvent sees
    // only this test's events.
    void SetUp() override
    {
        SetPollDelay(0);
        installPoster();
        window = Recorder::instance().newWindow();
    }
    // Empties line device 0 so the next test starts with an empty table (NumberOfLineDevices() ==
    // 0).
    void TearDown() override { MbSetLineDevice(0, "", ""); }

    PtyPair line;
    PymodbusSlave slave{PymodbusSlave::Rtu, line.slavePath()};
    uint64_t window = 0;
};

} // namespace

TEST_F(ModemPeer, LineDevicesComeFromTheTable)
{
    HayesModem modem(line.masterPath());
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    EXPECT_EQ(NumberOfLineDevices(), 1);
    char name[64];
    // 10 is the length of "Test modem"; index 1 lies past the single entry and gives -1.
    EXPECT_EQ(GetLineDeviceName(0, name, 64), 10);
    EXPECT_STREQ(name, "Test modem");
    EXPECT_EQ(GetLineDeviceName(1, name, 64), -1);
    const MbDialRecord d = dialRecord("555", window);
    // Line device 3 is not in the table, so the dial fails at once, yet it still leaves a call
    // state text.
    EXPECT_EQ(DialCall(3, &d), -1);
    EXPECT_FALSE(callState().empty());
    MbSetLineDevice(0, "", "");
    EXPECT_EQ(NumberOfLineDevices(), 0);
}

TEST_F(ModemPeer, DialConnectPollAndHangUp)
{
    HayesModem modem(line.masterPath());
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    const MbDialRecord d = dialRecord("5550100", window);
    // DialCall returns a call handle. The link to poll arrives later as the lparam of
    // MB_EVENT_CALL_CONNECTED and is a different handle.
    const MbHandle call = DialCall(0, &d);
    ASSERT_GE(call, 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_CALL_CONNECTED);
    const MbHandle link = e.lparam;
    EXPECT_NE(link, call);
    EXPECT_EQ(callState(), "Connected");
    EXPECT_NE(modem.log().find("dial 5550100"), std::string::npos);
    EnableModbusCallback(link, &Recorder::callback);
    // Header order is slave, function, address, quantity: slave 1, read holding registers, address
    // 11, three registers.
    Result r = poll(link, {1, 3, 11, 3});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.words[2], 12);
    EXPECT_EQ(write(link, {1, 6, 11, 1}, {77}).code, 0);
    EXPECT_EQ(poll(link, {1, 3, 11, 1}).words[0], 77);
    // Hang up: the line is closed, the modem sees DTR go.
    EXPECT_EQ(CloseConnection(link), 0);
    EXPECT_TRUE(modem.waitFor("hangup"));
    // Closing the link ourselves posts no call event.
    EXPECT_EQ(Recorder::instance().pendingEvents(window), 0u);
    // The line can be dialled again.
    const MbHandle again = DialCall(0, &d);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_CALL_CONNECTED);
    CloseConnection(e.lparam);
}

TEST_F(ModemPeer, BusyNoCarrierAndNoDialtoneFailTheCall)
{
    HayesModem::Numbers numbers;
    numbers.busy = {"111"};
    numbers.noCarrier = {"222"};
    numbers.noDialtone = {"333"};
    HayesModem modem(line.masterPath(), numbers);
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    struct Case
    {
        const char* number;
        const char* state;
    };
    // Each number makes the modem answer with a different result code. The dial itself is accepted
    // (handle >= 0); the failure arrives only as MB_EVENT_CALL_FAILED, after which the call can no
    // longer be aborted.
    for (const Case& c : {Case{"111", "Busy"}, Case{"222", "No carrier"}, Case{"333", "No dial tone"}}) {
        const MbDialRecord d = dialRecord(c.number, window);
        const MbHandle call = DialCall(0, &d);
        ASSERT_GE(call, 0) << c.number;
        Event e;
        ASSERT_TRUE(Recorder::instance().waitEvent(window, e)) << c.number;
        EXPECT_EQ(e.wparam, MB_EVENT_CALL_FAILED) << c.number;
        EXPECT_EQ(callState(), c.state);
        EXPECT_EQ(AbortTheCall(call), -1) << "the call is over";
    }
}

TEST_F(ModemPeer, NoAnswerTimesOutAndAbortStopsADial)
{
    HayesModem::Numbers numbers;
    numbers.noAnswer = {"444"};
    HayesModem modem(line.masterPath(), numbers);
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    // A 500 ms dial time-out ends the no-answer case quickly. It is set back to 60000 before the
    // second dial so that only the abort can end that one.
    MbSetDialTimeout(500);
    const MbDialRecord d = dialRecord("444", window);
    ASSERT_GE(DialCall(0, &d), 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_CALL_FAILED);
    EXPECT_EQ(callState(), "No answer");
    MbSetDialTimeout(60000);
    // Hang-up while dialling: no event, the modem stops dialling.
    const MbHandle call = DialCall(0, &d);
    ASSERT_GE(call, 0);
    ASSERT_TRUE(modem.waitFor("dial 444", 2)) << modem.log() << callState();
    EXPECT_EQ(AbortTheCall(call), 0);
    EXPECT_TRUE(modem.waitFor("abort", 2)) << modem.log();
    // Aborting posts no event, so the 300 ms wait must run out empty.
    EXPECT_FALSE(Recorder::instance().waitEvent(window, e, 300ms));
    EXPECT_EQ(callState(), "Call aborted");
}

TEST_F(ModemPeer, CarrierLossDropsTheLink)
{
    HayesModem modem(line.masterPath());
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    const MbDialRecord d = dialRecord("5550199", window);
    ASSERT_GE(DialCall(0, &d), 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_CALL_CONNECTED);
    const MbHandle link = e.lparam;
    EnableModbusCallback(link, &Recorder::callback);
    EXPECT_EQ(poll(link, {1, 3, 1, 1}).code, 0);
    // Losing carrier posts MB_EVENT_CALL_FAILED on the same window. The link then refuses requests
    // with MB_ERR_NOT_CONNECTED but must still be closed, and closing it returns 0.
    modem.dropCarrier();
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    EXPECT_EQ(e.wparam, MB_EVENT_CALL_FAILED);
    MbRequestHeader h{1, 3, 1, 1};
    EXPECT_EQ(PollMODBUS(link, &h), MB_ERR_NOT_CONNECTED);
    EXPECT_EQ(CloseConnection(link), 0);
}

TEST_F(ModemPeer, DialsWithAsciiFramingToo)
{
    // A separate pty pair and an ASCII slave are needed because the fixture's slave speaks RTU.
    PtyPair asciiLine;
    PymodbusSlave asciiSlave(PymodbusSlave::Ascii, asciiLine.slavePath());
    HayesModem modem(asciiLine.masterPath());
    MbSetLineDevice(0, "Test modem", modem.devicePath().c_str());
    const MbDialRecord d = dialRecord("P5550111", window, MB_PROTOCOL_ASCII);
    ASSERT_GE(DialCall(0, &d), 0);
    Event e;
    ASSERT_TRUE(Recorder::instance().waitEvent(window, e));
    ASSERT_EQ(e.wparam, MB_EVENT_CALL_CONNECTED);
    EnableModbusCallback(e.lparam, &Recorder::callback);
    EXPECT_EQ(poll(e.lparam, {1, 4, 2, 1}).words[0], 7);
    CloseConnection(e.lparam);
}
