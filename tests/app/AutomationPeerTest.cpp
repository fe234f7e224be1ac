// The automation interface as other programs use it: the application started hidden for automation
// (offscreen) on a private session bus of its own (dbus-run-session), driven from outside with gdbus and
// busctl only, against a pymodbus slave whose memory is read back with mbpoll.
#include "peers/FixtureSlave.h"
#include "peers/PymodbusSlave.h"
#include "peers/Subprocess.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// exitCode stays -1 when the tool did not finish in time or crashed, so neither case can pass as
// success.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// `quorvel64 -Automation` on a session bus of its own. The bus ends with the application.
class AutomationApp
{
public:
    AutomationApp()
    {
        // dbus-run-session gives its bus address only to its child's environment. The shell child
        // writes it into this file for the test to read.
        const std::string addressFile = m_dir.file("bus-address");
        // A home of its own, so that the settings file and profile of the user stay untouched.
        const std::string script =
            "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > '" + addressFile + "'; exec env HOME='" +
            m_dir.path() + "' XDG_DATA_HOME='" + m_dir.path() + "/data' XDG_CONFIG_HOME='" + m_dir.path() +
            "/config' QT_QPA_PLATFORM=offscreen '" + QV_BINARY_DIR + "/app/quorvel64' -Automation";
        // The application's output goes to app.log, which the error messages and log() point to.
        m_proc.start({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script}, m_dir.file("app.log"));
        const bool addressed = peers::waitUntil(
            [&] {
                QFile f(QString::fromStdString(addressFile));
                // The redirection creates the file before printf fills it, so an empty read means
                // "not yet" and the wait goes on.
                return f.open(QIODevice::ReadOnly) && !(m_address = QString::fromUtf8(f.readAll())).isEmpty();
            },
            20000ms);
        // Throwing from the constructor fails the fixture before any test body runs.
        if (!addressed)
            throw std::runtime_error("no session bus; see " + m_dir.file("app.log"));
        // Served once the factory answers.
        for (int i = 0; i < 200; ++i) {
            // Up to 200 tries 100 ms apart, about 20 seconds. A zero exit code from gdbus means
            // the service answered.
            if (call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.ListDocuments"))
                    .exitCode == 0)
                return;
            std::this_thread::sleep_for(100ms);
        }
        throw std::runtime_error("Quorvel64.Application did not appear; see " + m_dir.file("app.log"));
    }

    const QString& busAddress() const { return m_address; }
    bool running() { return m_proc.running(); }
    // Gives an empty string when the log cannot be opened, so failure messages can always append
    // it.
    std::string log() const
    {
        QFile f(QString::fromStdString(m_dir.file("app.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // Starts a tool with the bus address in its environment; it is killed when the object goes.
    void startTool(QProcess& p, const QString& program, const QStringList& args) const
    {
        // The tool inherits the test's environment with three changes: the private bus address,
        // the offscreen platform and the temporary HOME.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(m_dir.path()));
        p.setProcessEnvironment(env);
        // Only starts the process. tool() and the tests that keep it running do the waiting.
        p.start(program, args);
    }

    // Runs a tool with the bus address in its environment.
    ToolRun tool(const QString& program, const QStringList& args, int timeoutMs = 30000) const
    {
        QProcess p;
        startTool(p, program, args);
        ToolRun run;
        // On a timeout the ToolRun keeps exitCode -1 and empty output, and QProcess's destructor
        // kills the tool.
        if (!p.waitForFinished(timeoutMs))
            return run;
        // A crash reports -1 instead of whatever exitCode() holds.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        run.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return run;
    }

    // gdbus call on the application's service; each call is a client connection of its own.
    ToolRun call(const QString& path, const QString& method, const QStringList& args = {}) const
    {
        // The "--" ends gdbus's own options, so arguments such as -2 are passed to the method
        // instead of being taken as options.
        return tool(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                QStringLiteral("Quorvel64.Application"), QStringLiteral("--object-path"),
                                path, QStringLiteral("--method"), method, QStringLiteral("--")} +
                        args);
    }

private:
    peers::TempDir m_dir;
    peers::Subprocess m_proc;
    QString m_address;
};

// The numbers of a gdbus reply such as "(int16 0, int16 1234)" or "(0, 12.5)".
std::vector<double> numbers(const QString& reply)
{
    // The lookbehind skips digits that follow a letter, digit, underscore or dot, so type names
    // such as int16 add no numbers. For example, "(int16 0, int16 1234)" gives {0, 1234} and "(0,
    // 12.5)" gives {0, 12.5}.
    std::vector<double> out;
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])-?\\d+(\\.\\d+)?(e[-+]?\\d+)?"));
    auto it = number.globalMatch(reply);
    while (it.hasNext())
        out.push_back(it.next().captured(0).toDouble());
    return out;
}

class AutomationPeerTest : public ::testing::Test
{
protected:
    // Uses EXPECT, not ASSERT, so a failed call is recorded and the test goes on with whatever the
    // tool printed.
    QString documentCall(const QString& doc, const char* method, const QStringList& args = {})
    {
        const ToolRun run =
            app.call(doc, QStringLiteral("Quorvel64.Document.") + QLatin1String(method), args);
        EXPECT_EQ(run.exitCode, 0) << method << ": " << run.err.toStdString();
        return run.out;
    }
    // The first number of a reply: a handle, a result code.
    int first(const QString& doc, const char* method, const QStringList& args = {})
    {
        const std::vector<double> n = numbers(documentCall(doc, method, args));
        // A reply with no number gives -99999, so the comparison that follows fails and shows it.
        return n.empty() ? -99999 : int(n[0]);
    }

    QString connect()
    {
        const ToolRun run =
            app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.Connect"),
                     {QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(slave.port())});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    }
    QString createDocument()
    {
        const ToolRun run =
            app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.CreateDocument"));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Takes the object path from the quoted reply. With no match the result is an empty
        // string, which callers check.
        static const QRegularExpression path(QStringLiteral("'(/Quorvel64/Document/\\d+)'"));
        return path.match(run.out).captured(1);
    }

    // Waits until a read of the request no longer says "no answer yet"; returns the reply's numbers.
    std::vector<double> readWhenAnswered(const QString& doc, const char* method, int handle, int index)
    {
        std::vector<double> n;
        for (int i = 0; i < 100; ++i) {
            n = numbers(documentCall(doc, method, {QString::number(handle), QString::number(index)}));
            if (!n.empty() && n[0] != 270)
                return n;
            std::this_thread::sleep_for(100ms);
        }
        return n;
    }

    // Holding registers (table 4) or coils (table 0) of the slave, as mbpoll reads them (1-based).
    std::vector<double> slaveMemory(int table, int reference, int count)
    {
        // mbpoll reads the slave directly over TCP, once (-1), and does not go through the
        // application. This checks writes at the slave itself.
        const ToolRun run =
            app.tool(QStringLiteral("mbpoll"),
                     {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"),
                      QString::number(slave.port()), QStringLiteral("-t"), QString::number(table),
                      QStringLiteral("-r"), QString::number(reference), QStringLiteral("-c"),
                      QString::number(count), QStringLiteral("-1"), QStringLiteral("127.0.0.1")});
        std::vector<double> values;
        // Matches output lines such as "[101]:  65534" and keeps the value. The multiline option
        // lets ^ match at the start of each line.
        static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(-?\\d+)"),
                                             QRegularExpression::MultilineOption);
        auto it = line.globalMatch(run.out);
        while (it.hasNext())
            values.push_back(it.next().captured(2).toDouble());
        return values;
    }

    // Reads the slave up to 50 times, 100 ms apart, until it holds the expected values. It returns
    // the last read, so a mismatch shows what the slave held.
    std::vector<double> waitForSlave(int table, int reference, const std::vector<double>& expected)
    {
        std::vector<double> seen;
        for (int i = 0; i < 50; ++i) {
            seen = slaveMemory(table, reference, int(expected.size()));
            if (seen == expected)
                break;
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    }

    // Declared before app, so the slave is up before the application starts and is stopped only
    // after the application has ended.
    peers::PymodbusSlave slave{peers::PymodbusSlave::Tcp};
    AutomationApp app;
};

TEST_F(AutomationPeerTest, PollRequestsReadValuesAndFloatsInBothOrders)
{
    // The reply names the new connection after its host address.
    EXPECT_EQ(connect(), QStringLiteral("('127.0.0.1',)"));
    const QString doc = createDocument();
    ASSERT_FALSE(doc.isEmpty());
    // A long period first, so that no tick comes between making the request and the first read.
    EXPECT_EQ(first(doc, "SetScanRate", {QStringLiteral("10000")}), 10000);
    // This request covers holding registers from 40001 in the document's only connection, and gets
    // the document's first handle.
    const int holding =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40001"), QStringLiteral("10")});
    EXPECT_EQ(holding, 1);
    // With the 10 s period just set, no tick has run yet, so the read returns 270 with value 0.
    EXPECT_EQ(numbers(documentCall(doc, "ReadValue", {QStringLiteral("1"), QStringLiteral("3")})),
              (std::vector<double>{270, 0}))
        << "no answer yet right after the request is made";
    // SetScanRate answers with the period in force. Shortening it to 100 ms lets the first answer
    // come soon.
    EXPECT_EQ(first(doc, "SetScanRate", {QStringLiteral("100")}), 100);
    // The slave holds n at its address n: reference 40001 is register 1, which goes out as address 0.
    EXPECT_EQ(readWhenAnswered(doc, "ReadValue", holding, 3), (std::vector<double>{0, 3}));

    const int input =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("30011"), QStringLiteral("2")});
    EXPECT_EQ(input, 2);
    // A second request in the same document gets handle 2.
    EXPECT_EQ(readWhenAnswered(doc, "ReadValue", input, 1), (std::vector<double>{0, 7 * 11}));

    // Registers 16713 and 16714 hold 0x4148 and 0x4149.
    const int floats =
        first(doc, "CreatePollRequest2",
              {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("16713"), QStringLiteral("4")});
    // Handles count on within the document: 1, 2, then 3.
    EXPECT_EQ(floats, 3);
    // ReadWSFloat takes the first register as the high word: 0x41484149 ≈ 12.5159. ReadFloat takes
    // the second as high: 0x41494148 ≈ 12.5784. 0x41480000 is exactly 12.5, and the low word adds
    // the small rest.
    const std::vector<double> ws = readWhenAnswered(doc, "ReadWSFloat", floats, 0);
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_EQ(ws[0], 0);
    EXPECT_NEAR(ws[1], 12.5159, 1e-4);
    const std::vector<double> ls = readWhenAnswered(doc, "ReadFloat", floats, 0);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_NEAR(ls[1], 12.5784, 1e-4);

    // An index whose float lies past the request's four registers answers 258. A handle that does
    // not exist answers 256.
    EXPECT_EQ(first(doc, "ReadFloat", {QStringLiteral("3"), QStringLiteral("3")}), 258);
    EXPECT_EQ(first(doc, "ReadValue", {QStringLiteral("9"), QStringLiteral("0")}), 256);
}

TEST_F(AutomationPeerTest, WritesReachTheSlave)
{
    connect();
    const QString doc = createDocument();
    EXPECT_EQ(first(doc, "SetScanRate", {QStringLiteral("50")}), 50);
    // Eight holding registers from 40101 and two coils from reference 11, each a request of its
    // own.
    const int registers =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40101"), QStringLiteral("8")});
    const int coils =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("2")});
    ASSERT_GT(registers, 0);
    ASSERT_GT(coils, 0);
    const QString h = QString::number(registers);

    // -2 goes out as the 16-bit word 65534, as mbpoll shows it below. Registers not written keep n
    // at address n, which gives 101 at index 1 and 106 at index 6.
    EXPECT_EQ(first(doc, "WriteValue", {h, QStringLiteral("0"), QStringLiteral("-2")}), 0);
    // 12.5 is 0x41480000. WriteFloat puts the low word first, so indexes 2 and 3 get 0 and 0x4148.
    // WriteWSFloat at index 4 puts the high word first, giving 0x4148 then 0.
    EXPECT_EQ(first(doc, "WriteFloat", {h, QStringLiteral("2"), QStringLiteral("12.5")}), 0);
    EXPECT_EQ(first(doc, "WriteWSFloat", {h, QStringLiteral("4"), QStringLiteral("12.5")}), 0);
    EXPECT_EQ(first(doc, "WriteValue", {QString::number(coils), QStringLiteral("0"), QStringLiteral("1")}),
              0);

    // Register 101 is the slave's address 100 and mbpoll's reference 101.
    EXPECT_EQ(waitForSlave(4, 101, {65534, 101, 0, 0x4148, 0x4148, 0, 106}),
              (std::vector<double>{65534, 101, 0, 0x4148, 0x4148, 0, 106}));
    // Coil 11 was off (the slave starts with coil n = n % 2 at address n).
    EXPECT_EQ(waitForSlave(0, 11, {1}), std::vector<double>{1});
    // The next cycle reads back what was written.
    std::vector<double> n;
    // Waits until the document's own next poll brings the written float back.
    for (int i = 0; i < 50; ++i) {
        n = numbers(documentCall(doc, "ReadWSFloat", {h, QStringLiteral("4")}));
        if (n.size() == 2 && n[1] == 12.5)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(n, (std::vector<double>{0, 12.5}));
    // The first number is the result code. The next check looks at the value.
    EXPECT_EQ(first(doc, "ReadValue", {h, QStringLiteral("0")}), 0);
    // The value comes back as -2, not 65534, so ReadValue gives registers as signed 16-bit
    // numbers.
    EXPECT_EQ(numbers(documentCall(doc, "ReadValue", {h, QStringLiteral("0")})),
              (std::vector<double>{0, -2}));
}

TEST_F(AutomationPeerTest, ScanRateBoundsAndTwoDocumentsAtOnce)
{
    connect();
    const QString a = createDocument();
    const QString b = createDocument();
    ASSERT_NE(a, b);
    // SetScanRate answers with the period in force. 20 and 10001 are refused and leave the
    // starting 1000, while 10000 is taken.
    EXPECT_EQ(first(a, "SetScanRate", {QStringLiteral("20")}), 1000) << "out of range: the period stays";
    EXPECT_EQ(first(a, "SetScanRate", {QStringLiteral("10001")}), 1000);
    EXPECT_EQ(first(a, "SetScanRate", {QStringLiteral("10000")}), 10000);
    // The answer is a's 10000, so the period is shared by all documents. 49 is refused and 50 is
    // taken, which bounds the range at 50 to 10000.
    EXPECT_EQ(first(b, "SetScanRate", {QStringLiteral("49")}), 10000) << "one period for every document";
    EXPECT_EQ(first(b, "SetScanRate", {QStringLiteral("50")}), 50);

    const ToolRun list =
        app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.ListDocuments"));
    // ListDocuments gives the object paths in the order the documents were made.
    EXPECT_EQ(list.out, QStringLiteral("([objectpath '%1', '%2'],)").arg(a, b));

    // Handles belong to their document.
    EXPECT_EQ(
        first(a, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40001"), QStringLiteral("5")}),
        1);
    // b's first handle is also 1, so handle numbers count per document.
    EXPECT_EQ(
        first(b, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40021"), QStringLiteral("5")}),
        1);
    // Index 4 from reference 40001 is address 4; from 40021 it is address 24. Each document reads
    // through its own request.
    EXPECT_EQ(readWhenAnswered(a, "ReadValue", 1, 4), (std::vector<double>{0, 4}));
    EXPECT_EQ(readWhenAnswered(b, "ReadValue", 1, 4), (std::vector<double>{0, 24}));

    // A released document goes; the other polls on.
    EXPECT_EQ(documentCall(a, "Release"), QStringLiteral("()"));
    // After the release, only b is listed.
    const ToolRun after =
        app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.ListDocuments"));
    EXPECT_EQ(after.out, QStringLiteral("([objectpath '%1'],)").arg(b));
    const ToolRun gone = app.call(a, QStringLiteral("Quorvel64.Document.ReadValue"),
                                  {QStringLiteral("1"), QStringLiteral("0")});
    // The released document's path is gone from the bus, so a call on it fails.
    EXPECT_NE(gone.exitCode, 0);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("UnknownObject"))) << gone.err.toStdString();
    // b keeps polling: index 0 from 40021 is address 20.
    EXPECT_EQ(readWhenAnswered(b, "ReadValue", 1, 0), (std::vector<double>{0, 20}));
    EXPECT_TRUE(app.running());
}

TEST_F(AutomationPeerTest, BadCallsGetResultCodesOrErrors)
{
    // dbus-send passes whatever it is given (gdbus would check the types itself first).
    struct Case
    {
        const char* what;
        QString path;
        QString method;
        QStringList args;  // dbus-send's typed arguments
        const char* error; // part of the D-Bus error
    };
    // No Connect in this test, so the document has no connection.
    const QString doc = createDocument();
    // dbus-send passes typed arguments through unchecked. This shows the application itself
    // refuses wrong types, wrong counts, a handle that is not int16, floats outside single
    // precision, and unknown names.
    const Case cases[] = {
        {"wrong argument types",
         doc,
         QStringLiteral("Quorvel64.Document.ReadValue"),
         {QStringLiteral("string:x"), QStringLiteral("string:y")},
         "ReadValue takes (nn), not (ss)"},
        {"too few arguments",
         doc,
         QStringLiteral("Quorvel64.Document.WriteValue"),
         {QStringLiteral("int16:1")},
         "InvalidArgs"},
        {"a 32-bit handle",
         doc,
         QStringLiteral("Quorvel64.Document.DeletePollRequest"),
         {QStringLiteral("int32:1")},
         "InvalidArgs"},
        {"a float beyond single precision",
         doc,
         QStringLiteral("Quorvel64.Document.WriteFloat"),
         {QStringLiteral("int16:1"), QStringLiteral("int16:0"), QStringLiteral("double:1e300")},
         "single-precision"},
        {"not a number",
         doc,
         QStringLiteral("Quorvel64.Document.WriteFloat"),
         {QStringLiteral("int16:1"), QStringLiteral("int16:0"), QStringLiteral("double:nan")},
         "single-precision"},
        {"infinity",
         doc,
         QStringLiteral("Quorvel64.Document.WriteWSFloat"),
         {QStringLiteral("int16:1"), QStringLiteral("int16:0"), QStringLiteral("double:inf")},
         "single-precision"},
        {"minus infinity",
         doc,
         QStringLiteral("Quorvel64.Document.WriteFloat"),
         {QStringLiteral("int16:1"), QStringLiteral("int16:0"), QStringLiteral("double:-inf")},
         "single-precision"},
        {"unknown method", doc, QStringLiteral("Quorvel64.Document.Frobnicate"), {}, "UnknownMethod"},
        {"unknown document",
         QStringLiteral("/Quorvel64/Document/999"),
         QStringLiteral("Quorvel64.Document.ReadValue"),
         {QStringLiteral("int16:1"), QStringLiteral("int16:0")},
         "UnknownObject"},
        {"connection text",
         QStringLiteral("/Quorvel64"),
         QStringLiteral("Quorvel64.Application.Connect"),
         {QStringLiteral("string:carrier-pigeon://home")},
         "InvalidArgs"},
        {"no slave at the port",
         QStringLiteral("/Quorvel64"),
         QStringLiteral("Quorvel64.Application.Connect"),
         {QStringLiteral("string:tcp://127.0.0.1:%1").arg(peers::freeTcpPort("127.0.0.1"))},
         "cannot connect to 127.0.0.1"},
    };
    // Every case must end with a nonzero exit and an error text that contains the expected part.
    for (const Case& c : cases) {
        const ToolRun run =
            app.tool(QStringLiteral("dbus-send"),
                     QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                 QStringLiteral("--dest=Quorvel64.Application"), c.path, c.method} +
                         c.args);
        EXPECT_NE(run.exitCode, 0) << c.what << ": " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.error))) << c.what << ": " << run.err.toStdString();
    }
    // Result codes for calls the interface takes.
    EXPECT_EQ(
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("25000"), QStringLiteral("10")}),
        0);
    // A count of 2001 is refused like reference 25000 above: both answer 0 instead of a handle.
    EXPECT_EQ(first(doc, "CreatePollRequest",
                    {QStringLiteral("1"), QStringLiteral("40001"), QStringLiteral("2001")}),
              0);
    // Deleting a handle that does not exist answers 256, as reading one does.
    EXPECT_EQ(first(doc, "DeletePollRequest", {QStringLiteral("7")}), 256);
    const int h =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("30001"), QStringLiteral("10")});
    // A request on input registers (3xxxx), which Modbus has as read-only, answers 268 to a write.
    EXPECT_EQ(first(doc, "WriteValue", {QString::number(h), QStringLiteral("0"), QStringLiteral("1")}), 268);
    EXPECT_EQ(
        first(doc, "ModifyPollRequest",
              {QString::number(h), QStringLiteral("300"), QStringLiteral("40001"), QStringLiteral("1")}),
        259);
    // Without a connection the reads say so after the next tick.
    EXPECT_EQ(readWhenAnswered(doc, "ReadValue", h, 0), (std::vector<double>{266, 0}));
    // None of the bad calls has stopped the application. The log is printed if it has.
    EXPECT_TRUE(app.running()) << app.log();
}

TEST_F(AutomationPeerTest, IntrospectionAndASecondStart)
{
    const QString doc = createDocument();
    const ToolRun gdbus =
        app.tool(QStringLiteral("gdbus"),
                 {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  QStringLiteral("Quorvel64.Application"), QStringLiteral("--object-path"), doc});
    ASSERT_EQ(gdbus.exitCode, 0) << gdbus.err.toStdString();
    // All twelve document methods must appear in the introspection data.
    for (const char* method : {"CreatePollRequest(", "ReadValue(", "WriteValue(", "ModifyPollRequest(",
                               "DeletePollRequest(", "CreatePollRequest2(", "ReadFloat(", "ReadWSFloat(",
                               "WriteFloat(", "WriteWSFloat(", "SetScanRate(", "Release("})
        EXPECT_TRUE(gdbus.out.contains(QLatin1String(method))) << method;

    const ToolRun busctl =
        app.tool(QStringLiteral("busctl"), {QStringLiteral("--user"), QStringLiteral("introspect"),
                                            QStringLiteral("Quorvel64.Application"), doc});
    ASSERT_EQ(busctl.exitCode, 0) << busctl.err.toStdString();
    // busctl shows the D-Bus signatures. ReadValue takes two int16 and returns two int16,
    // ReadWSFloat returns an int16 and a double, and SetScanRate takes and returns an int32.
    static const QRegularExpression readValue(QStringLiteral("\\.ReadValue\\s+method\\s+nn\\s+nn"));
    static const QRegularExpression readFloat(QStringLiteral("\\.ReadWSFloat\\s+method\\s+nn\\s+nd"));
    static const QRegularExpression scanRate(QStringLiteral("\\.SetScanRate\\s+method\\s+i\\s+i"));
    EXPECT_TRUE(readValue.match(busctl.out).hasMatch()) << busctl.out.toStdString();
    EXPECT_TRUE(readFloat.match(busctl.out).hasMatch());
    EXPECT_TRUE(scanRate.match(busctl.out).hasMatch());

    // The document's object path must appear in the service's object tree.
    const ToolRun tree = app.tool(QStringLiteral("busctl"), {QStringLiteral("--user"), QStringLiteral("tree"),
                                                             QStringLiteral("Quorvel64.Application")});
    EXPECT_TRUE(tree.out.contains(doc)) << tree.out.toStdString();

    // A second automation start leaves the clients to the running one.
    const ToolRun second =
        app.tool(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), {QStringLiteral("-Automation")});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // It names the application's bus name that the running one holds.
    EXPECT_TRUE(second.err.contains(QStringLiteral("org.quorvel64.Quorvel64"))) << second.err.toStdString();
    // 0 is out of range, so the answer is the unchanged 1000, which shows the first instance still
    // answers.
    EXPECT_EQ(first(doc, "SetScanRate", {QStringLiteral("0")}), 1000) << "the first one still serves";
}

TEST_F(AutomationPeerTest, ReleasingTheLastDocumentEndsAnAutomationStart)
{
    const QString doc = createDocument();
    // A client's document outlives the client: every gdbus call above was a connection of its own.
    EXPECT_EQ(
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}), 1);
    EXPECT_EQ(documentCall(doc, "Release"), QStringLiteral("()"));
    // Releasing the only document ends an application started for automation, within 10 s.
    EXPECT_TRUE(peers::waitUntil([&] { return !app.running(); }, 10000ms)) << app.log();
}

// Documents take the connection that Connect named last, also one that was open already; another
// connection is chosen by name with CreateDocumentOn.
TEST_F(AutomationPeerTest, NewDocumentsTakeTheConnectionConnectNamed)
{
    // A second slave of another kind on its own port, so two open connections can be told apart by
    // the values they hold.
    peers::FixtureSlave other(peers::FixtureSlave::Tcp);
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const auto connectTo = [&](int port) {
        const ToolRun run =
            app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.Connect"),
                     {QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(port)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The connection's name is the first quoted string of the reply. It is an empty string
        // when there is none.
        return quoted.match(run.out).captured(1);
    };
    const QString a = connectTo(slave.port());
    const QString b = connectTo(other.port());
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    ASSERT_NE(a, b);
    // Connecting again to an address that is already open gives back that connection's name
    // instead of opening another.
    EXPECT_EQ(connectTo(slave.port()), a) << "the open connection, named again";

    // The last Connect named a, so this document takes a.
    const QString onA = createDocument();
    EXPECT_EQ(first(onA, "SetScanRate", {QStringLiteral("50")}), 50);
    const int h =
        first(onA, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40501"), QStringLiteral("1")});
    // 4242 goes to reference 40501, which mbpoll reads as reference 501.
    EXPECT_EQ(first(onA, "WriteValue", {QString::number(h), QStringLiteral("0"), QStringLiteral("4242")}), 0);
    EXPECT_EQ(waitForSlave(4, 501, {4242}), std::vector<double>{4242})
        << "the write reached the slave of " << a.toStdString();

    // CreateDocumentOn takes a connection's name and returns the new document's path in quotes.
    const ToolRun created =
        app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.CreateDocumentOn"), {b});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QString onB = quoted.match(created.out).captured(1);
    ASSERT_TRUE(onB.startsWith(QStringLiteral("/Quorvel64/Document/"))) << created.out.toStdString();
    const int hb =
        first(onB, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40502"), QStringLiteral("1")});
    EXPECT_EQ(first(onB, "WriteValue", {QString::number(hb), QStringLiteral("0"), QStringLiteral("4343")}),
              0);
    std::vector<double> n;
    for (int i = 0; i < 50; ++i) {
        n = numbers(documentCall(onB, "ReadValue", {QString::number(hb), QStringLiteral("0")}));
        if (n == std::vector<double>{0, 4343})
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(n, (std::vector<double>{0, 4343})) << "written to and read from " << b.toStdString();
    // a's slave still holds n at address n there: reference 502 is address 501, which holds 501.
    // The write through b did not reach it.
    EXPECT_EQ(slaveMemory(4, 502, 1), std::vector<double>{501})
        << "the slave of " << a.toStdString() << " is untouched";

    const ToolRun unknown =
        app.call(QStringLiteral("/Quorvel64"), QStringLiteral("Quorvel64.Application.CreateDocumentOn"),
                 {QStringLiteral("nowhere")});
    // A name that no open connection has is an error, not a document.
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no connection named"))) << unknown.err.toStdString();
}

// A write queued without a connection answers 0 as ever; when the next tick drops it, the document
// says so with its WriteDropped signal.
TEST_F(AutomationPeerTest, AWriteDroppedWithoutAConnectionIsSignalled)
{
    // No Connect here, so every queued write is dropped at the next tick.
    const QString doc = createDocument();
    EXPECT_EQ(first(doc, "SetScanRate", {QStringLiteral("50")}), 50);
    const int h =
        first(doc, "CreatePollRequest", {QStringLiteral("1"), QStringLiteral("40001"), QStringLiteral("2")});
    QProcess monitor; // killed by its destructor
    // The monitor gets the same bus address and watches only this document's object.
    app.startTool(monitor, QStringLiteral("gdbus"),
                  {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
                   QStringLiteral("Quorvel64.Application"), QStringLiteral("--object-path"), doc});
    ASSERT_TRUE(monitor.waitForStarted(10000));
    // It prints a line once it watches.
    for (int i = 0; i < 100 && monitor.bytesAvailable() == 0; ++i)
        monitor.waitForReadyRead(100);
    // seen begins with the monitor's greeting, and signals are appended below.
    QString seen = QString::fromUtf8(monitor.readAll());
    // The write is queued and answers 0 even though it cannot be delivered.
    EXPECT_EQ(first(doc, "WriteValue", {QString::number(h), QStringLiteral("0"), QStringLiteral("5")}), 0);
    EXPECT_EQ(first(doc, "WriteFloat", {QString::number(h), QStringLiteral("0"), QStringLiteral("1.5")}), 0);
    // Waits up to about 10 s for both writes' WriteDropped signals.
    for (int i = 0; i < 100 && seen.count(QStringLiteral("WriteDropped")) < 2; ++i) {
        monitor.waitForReadyRead(100);
        seen += QString::fromUtf8(monitor.readAll());
    }
    // The two dropped writes are reported with h + 1 and h + 2, as gdbus monitor prints them.
    EXPECT_TRUE(seen.contains(QStringLiteral("Quorvel64.Document.WriteDropped (int16 %1,)").arg(h + 1)))
        << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Quorvel64.Document.WriteDropped (int16 %1,)").arg(h + 2)))
        << seen.toStdString();
}

// The standard methods without their interface's name, which D-Bus allows.
TEST_F(AutomationPeerTest, DocumentsAnswerIntrospectAndPingWithoutAnInterface)
{
    const QString doc = createDocument();
    // A connection of its own to the private bus, under a name, so it can be disconnected at the
    // end.
    QDBusConnection bus =
        QDBusConnection::connectToBus(app.busAddress(), QStringLiteral("no-interface client"));
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    const auto call = [&](const char* member) {
        // An empty interface leaves the message without an interface field.
        return bus.call(QDBusMessage::createMethodCall(QStringLiteral("Quorvel64.Application"), doc,
                                                       QString(), QLatin1String(member)),
                        QDBus::Block, 10000);
    };
    const QDBusMessage introspect = call("Introspect");
    ASSERT_EQ(introspect.type(), QDBusMessage::ReplyMessage) << introspect.errorMessage().toStdString();
    ASSERT_FALSE(introspect.arguments().isEmpty());
    EXPECT_TRUE(introspect.arguments()[0].toString().contains(QStringLiteral("<method name=\"ReadValue\">")));
    EXPECT_TRUE(
        introspect.arguments()[0].toString().contains(QStringLiteral("<signal name=\"WriteDropped\">")));
    const QDBusMessage ping = call("Ping");
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    const QDBusMessage machine = call("GetMachineId");
    EXPECT_EQ(machine.type(), QDBusMessage::ReplyMessage) << machine.errorMessage().toStdString();
    // The interface's own methods still need their arguments.
    const QDBusMessage read = call("ReadValue");
    EXPECT_EQ(read.type(), QDBusMessage::ErrorMessage);
    // Releases the named connection so it does not outlive the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-interface client"));
}

// The application object serves its interface as the installed description has it: calls of other
// shapes get D-Bus errors, and the peer methods answer without an interface name.
TEST_F(AutomationPeerTest, TheApplicationObjectChecksCallsAgainstItsInterface)
{
    QDBusConnection bus = QDBusConnection::connectToBus(app.busAddress(), QStringLiteral("checking client"));
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    struct Case
    {
        const char* interface;
        const char* method;
        QVariantList args;
        QDBusError::ErrorType error; // NoError: a reply
    };
    // Connect takes one string, so an integer, no argument and a URI with an unknown scheme are
    // all InvalidArgs. CreateDocumentOn with a name that no connection has is InvalidArgs too.
    // Ping with an empty interface is answered as a peer call.
    const Case cases[] = {
        {"Quorvel64.Application", "Connect", {42}, QDBusError::InvalidArgs},
        {"Quorvel64.Application", "Connect", {}, QDBusError::InvalidArgs},
        {"Quorvel64.Application", "Frobnicate", {}, QDBusError::UnknownMethod},
        {"Quorvel64.Application", "Connect", {QStringLiteral("carrier-pigeon://x")}, QDBusError::InvalidArgs},
        {"Quorvel64.Application",
         "CreateDocumentOn",
         {QStringLiteral("nothing open")},
         QDBusError::InvalidArgs},
        {"Quorvel64.Application", "ListDocuments", {}, QDBusError::NoError},
        {"", "Ping", {}, QDBusError::NoError},
    };
    for (const Case& c : cases) {
        // Method and argument count tell apart the several Connect cases in a failure.
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.args.size()));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("Quorvel64.Application"), QStringLiteral("/Quorvel64"), QLatin1String(c.interface),
            QLatin1String(c.method));
        call.setArguments(c.args);
        const QDBusMessage answer = bus.call(call, QDBus::Block, 10000);
        if (c.error == QDBusError::NoError) {
            EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        } else {
            // A reply where an error was due ends the test here, before the error type is read.
            ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(QDBusError(answer).type(), c.error) << answer.errorMessage().toStdString();
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("checking client"));
}

// A loopback port that never answers a connect: a listener whose accept queue is full, so the kernel
// drops further SYNs and the connect waits.
class SilentPort
{
public:
    // Opens a loopback listener on a free port and fills its accept queue with one connection that
    // is never accepted.
    SilentPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // sin_port is left at 0, so bind picks a free port, which getsockname then reads back into
        // a. listen uses a backlog of 0.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(a.sin_port);
        // One connection fills a queue of length 0.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // The filler's connect is completed by the kernel without any accept. It stays queued for
        // the object's life.
        if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot fill the accept queue");
    }
    // Closes the filler before the listener. Both are open once the constructor has returned.
    ~SilentPort()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

// Connect calls wait for their links side by side: addresses that never answer delay only the calls that
// named them, and only a bounded number of calls may wait; the rest are refused at once.
TEST_F(AutomationPeerTest, ConnectCallsWaitSideBySideAndBounded)
{
    // A silent port for every call, so that none joins another's wait for the same link.
    std::vector<std::unique_ptr<SilentPort>> silent;
    // Each call gets a new SilentPort held in the vector until the test ends. unique_ptr keeps
    // vector growth from copying a SilentPort, whose destructor closes its sockets.
    const auto silentUri = [&silent] {
        silent.push_back(std::make_unique<SilentPort>());
        return QStringLiteral("tcp://127.0.0.1:%1").arg(silent.back()->port());
    };
    QDBusConnection bus =
        QDBusConnection::connectToBus(app.busAddress(), QStringLiteral("connecting client"));
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    // Sends Connect asynchronously with a 60 s wait, so many calls can be outstanding at once and
    // none ends on D-Bus's default time-out.
    const auto connectCall = [&](const QString& uri) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("Quorvel64.Application"), QStringLiteral("/Quorvel64"),
            QStringLiteral("Quorvel64.Application"), QStringLiteral("Connect"));
        call << uri;
        return bus.asyncCall(call, 60000);
    };
    // Calls of one client arrive in the order sent: five silent ones first.
    std::vector<QDBusPendingCall> silentCalls;
    for (int i = 0; i < 5; ++i)
        silentCalls.push_back(connectCall(silentUri()));
    QDBusPendingCall good = connectCall(QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(slave.port()));
    // The good call was sent after five silent ones and is answered while all five still wait.
    // This shows that waits do not block one another.
    good.waitForFinished();
    ASSERT_FALSE(good.isError()) << good.error().message().toStdString();
    for (const QDBusPendingCall& call : silentCalls)
        EXPECT_FALSE(call.isFinished()) << "a silent connect was answered before its time";

    // Fill the waiting calls up to the bound; one more is refused before any of them is answered.
    std::vector<QDBusPendingCall> more;
    // 5 + 11 = 16 calls now wait. The 17th, below, is refused.
    for (int i = 5; i < 16; ++i)
        more.push_back(connectCall(silentUri()));
    QDBusPendingCall refused = connectCall(silentUri());
    refused.waitForFinished();
    ASSERT_TRUE(refused.isError());
    // The refusal is LimitsExceeded, and it arrives while the first silent call is still
    // unanswered.
    EXPECT_EQ(refused.error().type(), QDBusError::LimitsExceeded) << refused.error().message().toStdString();
    EXPECT_FALSE(silentCalls.front().isFinished());

    silentCalls.insert(silentCalls.end(), more.begin(), more.end());
    // Each of the 16 waiting calls ends with a connect error, not LimitsExceeded, so all of them
    // were accepted.
    for (QDBusPendingCall& call : silentCalls) {
        call.waitForFinished();
        ASSERT_TRUE(call.isError());
        // The library's connect time-out or the call's wait, whichever ends first.
        EXPECT_TRUE(call.error().message().startsWith(QStringLiteral("cannot connect to 127.0.0.1:")))
            << call.error().message().toStdString();
    }
    // The application serves calls as before, and a waiting slot is free again.
    const QDBusPendingCall again =
        connectCall(QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(slave.port()));
    // again is const and waitForFinished is not. The copy shares the same pending call, so again
    // is finished afterwards too.
    QDBusPendingCall(again).waitForFinished();
    EXPECT_FALSE(again.isError()) << again.error().message().toStdString();
    // Disconnects the named connection so it does not outlive the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("connecting client"));
}

} // namespace
