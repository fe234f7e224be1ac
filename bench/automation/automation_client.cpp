// Drives a running `quorvel64 -Automation` over the session bus with one client connection:
//   1. method calls per second: ReadValue on a document, beside the bus's own Ping of the same object
//      (answered by the bus library inside the application: the floor of a call);
//   2. the time from a WriteValue call until the slave holds the value (watched with libmodbus), beside
//      a libmodbus write of the same register straight to the slave.
// usage: automation_client PORT CALLS WRITES SCANRATE_MS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QThread>

#include <modbus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds a method call to the service "Quorvel64.Application" and blocks up to 30 s for the
// answer. An error reply or a timeout prints the method and the error, then ends the process with
// status 1, so every caller can read the reply's arguments without checking.
QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& args = {})
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("Quorvel64.Application"), path, interface, method);
    m.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        std::exit(1);
    }
    return reply;
}

// Takes the samples by value so that sorting leaves the caller's vector in order of measurement.
// With an even count it returns the upper of the two middle values (4 samples give v[2]), and 0
// when there are none.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT CALLS WRITES SCANRATE_MS\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int calls = std::atoi(argv[2]);
    const int writes = std::atoi(argv[3]);
    const int scanRate = std::atoi(argv[4]);
    const QString factory = QStringLiteral("/Quorvel64");
    const QString appIf = QStringLiteral("Quorvel64.Application");
    const QString docIf = QStringLiteral("Quorvel64.Document");

    // Tries ListDocuments up to 200 times, 50 ms apart (about 10 s). If the application never
    // answers, the loop just ends and the Connect call below fails and exits.
    for (int i = 0; i < 200; ++i) { // until the application serves
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("Quorvel64.Application"), factory,
                                                        appIf, QStringLiteral("ListDocuments"));
        if (QDBusConnection::sessionBus().call(m).type() == QDBusMessage::ReplyMessage)
            break;
        QThread::msleep(50);
    }
    call(factory, appIf, QStringLiteral("Connect"), {QStringLiteral("tcp://127.0.0.1:%1").arg(port)});
    const QString doc = call(factory, appIf, QStringLiteral("CreateDocument"))
                            .arguments()
                            .value(0)
                            .value<QDBusObjectPath>()
                            .path();
    // Wraps ints as qint16 so they travel on the bus as 16-bit signed integers, while 40001 and
    // scanRate go as plain int.
    const auto i2 = [](int v) { return QVariant::fromValue(qint16(v)); };
    // Slave 1, starting at 40001, 10 points; the request's handle is the first argument of the
    // reply.
    const int handle = call(doc, docIf, QStringLiteral("CreatePollRequest"), {i2(1), 40001, i2(10)})
                           .arguments()
                           .value(0)
                           .toInt();
    // The period printed at the end is the one SetScanRate returns, not the one asked for.
    const int period =
        call(doc, docIf, QStringLiteral("SetScanRate"), {scanRate}).arguments().value(0).toInt();

    // 1. calls per second
    QElapsedTimer t;
    t.start();
    // i % 10 cycles through the request's 10 points.
    for (int i = 0; i < calls; ++i)
        call(doc, docIf, QStringLiteral("ReadValue"), {i2(handle), i2(i % 10)});
    // For example, 5000 calls in 2.5 s give 2000 calls/s.
    const double readRate = calls / (t.nsecsElapsed() / 1e9);
    t.restart();
    for (int i = 0; i < calls; ++i)
        call(doc, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const double pingRate = calls / (t.nsecsElapsed() / 1e9);

    // 2. write latency; register 40001 is the slave's address 0
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "cannot reach the slave\n");
        return 1;
    }
    std::vector<double> viaAutomation;
    std::vector<double> direct;
    for (int i = 0; i < writes; ++i) {
        const int value = 1000 + i;
        t.restart();
        call(doc, docIf, QStringLiteral("WriteValue"), {i2(handle), i2(0), i2(value)});
        uint16_t held = 0;
        // Rereads address 0 until it holds this round's value, giving up with status 1 once 20 s
        // have passed since the WriteValue call.
        while (modbus_read_registers(ctx, 0, 1, &held) == 1 && held != value) {
            if (t.elapsed() > 20000) {
                std::fprintf(stderr, "the slave never held %d\n", value);
                return 1;
            }
            // Waits 200 µs between reads, which limits how finely the latency is measured.
            QThread::usleep(200);
        }
        // Each round writes 1000 + i, a new value, so the register still holding the previous
        // round's value cannot end the wait early.
        viaAutomation.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Times one libmodbus write round trip, to address 1 rather than the watched address 0.
        modbus_write_register(ctx, 1, value);
        direct.push_back(t.nsecsElapsed() / 1e6);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    call(doc, docIf, QStringLiteral("Release"));

    std::printf("calls %d: ReadValue %.0f calls/s, Ping %.0f calls/s\n", calls, readRate, pingRate);
    std::printf("writes %d at automation period %d ms: WriteValue until the slave holds it median %.2f ms, "
                "max %.2f ms; libmodbus write median %.3f ms\n",
                writes, period, median(viaAutomation),
                *std::max_element(viaAutomation.begin(), viaAutomation.end()), median(direct));
    // Repeats the four figures in fixed order on one line for scripts to parse.
    std::printf("RESULT %.0f %.0f %.3f %.3f\n", readRate, pingRate, median(viaAutomation), median(direct));
    return 0;
}
