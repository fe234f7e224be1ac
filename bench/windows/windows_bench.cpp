// The application with N scan windows of 125 holding registers each at one scan rate, spread over M
// modbus/TCP connections to one slave, measured for a while in steady state:
//   windows_bench PORT WINDOWS CONNECTIONS RATE_MS SECONDS [SIZES [new|restored]]
// SIZES: the windows' sizes in turn, e.g. 220x120,160x90 (default: as File > New makes them). With
// "restored" each size is saved once in a document file and every window is opened from one of those
// files, as a configuration restores them: at the size it was saved with.
// It is the application itself (its settings, main frame, child frames, views, queue and library),
// started as `quorvel64` starts, with the windows made as File > New and the definition bar make them.
// Printed on one line:
//   windows connections rate nominal sent done done% worst% p50 p99 max cpu% rssMB
// nominal (windows × 1000 / rate), sent and done are polls per second (sent counts the polls that went
// to a connection, done the completed answers); done% is done over nominal; worst% is the least share
// of its own nominal rate that any one window got; p50/p99/max are how late (ms) a 5 ms timer fired on the
// event loop; cpu% is the process's user+system time over wall time (every thread) while no probe
// runs; rssMB its peak resident set. Each of the two phases lasts SECONDS.
#include "app/AppPaths.h"
#include "app/ChildFrame.h"
#include "app/ConnectionCommands.h"
#include "app/MainFrame.h"
#include "app/Quorvel64App.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/MbmasterLibrary.h"
#include "scan/Quorvel64Doc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 6 || argc > 8) {
        std::fprintf(stderr, "usage: %s PORT WINDOWS CONNECTIONS RATE_MS SECONDS [SIZES [new|restored]]\n",
                     argv[0]);
        return 2;
    }
    std::vector<QSize> sizes;
    if (argc > 6 && std::string(argv[6]) != "default") {
        for (const QString& item : QString::fromLocal8Bit(argv[6]).split(QLatin1Char(','))) {
            const QStringList wh = item.split(QLatin1Char('x'));
            if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) {
                std::fprintf(stderr, "bad size %s\n", qPrintable(item));
                return 2;
            }
            sizes.emplace_back(wh[0].toInt(), wh[1].toInt());
        }
    }
    const bool restored = argc > 7 && std::string(argv[7]) == "restored";
    const int port = std::atoi(argv[1]);
    const int windows = std::atoi(argv[2]);
    const int connections = std::max(1, std::atoi(argv[3]));
    const int rateMs = std::atoi(argv[4]);
    const int seconds = std::atoi(argv[5]);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    CAppPaths::setApplicationNames();
    CQuorvel64App quorvel;
    int exitCode = 0;
    if (!quorvel.start({}, exitCode))
        return exitCode;
    CMainFrame& frame = quorvel.mainFrame();
    frame.setGeometry(QApplication::primaryScreen()->availableGeometry());
    // The library's poll delay stays at its default: modbus/TCP links do not wait it.

    for (int c = 0; c < connections; ++c) {
        CConnectDlg dlg;
        frame.connectionCommands().prepareConnectDialog(dlg);
        dlg.selection = 0;
        dlg.alias = QStringLiteral("slave%1").arg(c + 1);
        dlg.address = QStringLiteral("127.0.0.1");
        dlg.servicePort = port;
        dlg.timeoutMs = 1000;
        if (!frame.connectionCommands().connectWith(dlg)) {
            std::fprintf(stderr, "connection %d did not open\n", c + 1);
            return 1;
        }
    }
    // Restored windows come from one saved document per size.
    QTemporaryDir files;
    std::vector<QString> saved;
    if (restored) {
        for (size_t k = 0; k < std::max<size_t>(1, sizes.size()); ++k) {
            CChildFrame* child = frame.newDocument();
            CQuorvel64Doc& doc = child->document();
            doc.setDefinition(QStringLiteral("slave1"), 1, PointType::HoldingRegister, 1, 125, rateMs);
            if (!sizes.empty())
                child->parentWidget()->resize(sizes[k]);
            QApplication::processEvents();
            const QString path = files.filePath(QStringLiteral("w%1.q64").arg(k));
            child->setPath(path);
            if (!child->save(false) || !frame.closeChildFrame(*child)) {
                std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
                return 1;
            }
            saved.push_back(path);
        }
    }
    std::vector<CQuorvel64Doc*> docs;
    for (int w = 0; w < windows; ++w) {
        CChildFrame* child =
            restored ? frame.openDocument(saved[size_t(w) % saved.size()]) : frame.newDocument();
        if (!child) {
            std::fprintf(stderr, "window %d did not open\n", w + 1);
            return 1;
        }
        CQuorvel64Doc& doc = child->document();
        doc.setDefinition(QStringLiteral("slave%1").arg(w % connections + 1), 1, PointType::HoldingRegister,
                          1, 125, rateMs);
        if (!restored && !sizes.empty())
            child->parentWidget()->resize(sizes[size_t(w) % sizes.size()]);
        docs.push_back(&doc);
    }
    runFor(3000); // connections established, every window drawn and polling

    // First the polls and the CPU time with nobody watching, then the event loop's lateness with a
    // 5 ms probe timer, which has a cost of its own, while the windows go on polling.
    std::vector<qint32> seen;
    qint64 answers0 = 0;
    qint64 sent0 = 0;
    for (CQuorvel64Doc* doc : docs) {
        seen.push_back(doc->responseCount());
        answers0 += doc->responseCount();
        sent0 += doc->pollCount();
    }
    QElapsedTimer clock;
    const double cpu0 = cpuSeconds();
    clock.start();
    runFor(seconds * 1000);
    const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    std::vector<qint32> answered;
    qint64 sent = -sent0;
    for (CQuorvel64Doc* doc : docs) {
        answered.push_back(doc->responseCount());
        sent += doc->pollCount();
    }

    std::vector<double> lateMs;
    lateMs.reserve(static_cast<size_t>(seconds) * 250);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 expected = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateMs.push_back(static_cast<double>(std::max<qint64>(0, now - expected)) / 1e6);
        expected = now + 5'000'000;
    });
    clock.restart();
    expected = 5'000'000;
    probe.start(5);
    runFor(seconds * 1000);
    probe.stop();

    qint64 answers = -answers0;
    double worst = 1e9;
    const double askedPerWindow = rateMs > 0 ? 1000.0 / rateMs : 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        answers += answered[i];
        if (askedPerWindow > 0)
            worst = std::min(worst, (answered[i] - seen[i]) / wall / askedPerWindow * 100);
    }
    const double asked = askedPerWindow * windows;
    const double done = static_cast<double>(answers) / wall;
    std::printf("%d %d %d %.0f %.0f %.0f %.1f %.1f %.2f %.2f %.2f %.2f %.0f\n", windows, connections, rateMs,
                asked, static_cast<double>(sent) / wall, done, asked > 0 ? done / asked * 100 : 0,
                docs.empty() ? 0 : worst, percentile(lateMs, 0.50), percentile(lateMs, 0.99),
                lateMs.empty() ? 0 : *std::max_element(lateMs.begin(), lateMs.end()), cpu / wall * 100,
                static_cast<double>(peakRssKb()) / 1024);
    std::fflush(stdout);
    // The windows hold unsaved definitions; closing them would ask. The measurement is done.
    std::_Exit(0);
}
