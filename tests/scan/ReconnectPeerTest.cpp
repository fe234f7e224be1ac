// Lost links made again over the real library: a pymodbus slave stops and comes back 5 s later on the
// same port, and every document on the connection polls again.
#include "app/HeadlessSession.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "link/Reconnector.h"
#include "peers/PymodbusSlave.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Pumps the event loop in waits of up to 20 ms until done holds or ms pass, then checks done once
// more, so a condition met right at the deadline still counts. With a predicate that is always
// false, as used further down, it is a pause that keeps timers and sockets served.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(ReconnectPeer, EveryDocumentPollsAgainWhenTheSlaveIsBack)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    CHeadlessSession session(-1);
    CConnectionUri uri;
    QString error;
    // timeout=500 bounds each request; the reconnect query is what lets the reconnector take over
    // the connection once the slave stops.
    ASSERT_TRUE(CConnectionUri::parse(
        QStringLiteral("tcp://127.0.0.1:%1?timeout=500&reconnect=500").arg(slave.port()), uri, error))
        << error.toStdString();
    CConnect* connection = session.open(uri, error);
    ASSERT_NE(connection, nullptr) << error.toStdString();
    const QString name = connection->name();

    struct Window
    {
        std::unique_ptr<CQuorvel64Doc> doc;
        std::unique_ptr<CScanCycle> cycle;
    };
    std::vector<Window> windows;
    for (int i = 0; i < 4; ++i) {
        Window w;
        w.doc = std::make_unique<CQuorvel64Doc>(session.host());
        // Rates 0 and 100 ms: neither may keep a processor busy while the link is away.
        w.doc->setDefinition(name, 1, PointType::HoldingRegister, quint16(1 + 10 * i), 4, i == 0 ? 0 : 100);
        w.cycle = std::make_unique<CScanCycle>(*w.doc);
        w.cycle->start(0);
        windows.push_back(std::move(w));
    }
    const auto allAnswered = [&](const std::vector<qint64>& after) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].doc->responseCount() <= after[i])
                return false;
        }
        return true;
    };
    // With baselines of all zeros, this waits until every window has had at least one response.
    ASSERT_TRUE(waitFor([&] { return allAnswered({0, 0, 0, 0}); }, 10000));

    slave.stop();
    ASSERT_TRUE(waitFor([&] { return session.connector().reconnector().isReconnecting(name); }, 10000));
    for (const Window& w : windows) {
        EXPECT_TRUE(w.doc->connectionName().isEmpty());
        EXPECT_EQ(w.doc->definition().completionCode, Completion::NotConnected);
        EXPECT_TRUE(w.doc->linkNote().startsWith(QStringLiteral("link lost at ")))
            << w.doc->linkNote().toStdString();
    }
    // Five seconds without the slave; the attempts fail meanwhile.
    std::vector<qint64> responses;
    std::vector<qint64> polls;
    for (const Window& w : windows) {
        responses.push_back(w.doc->responseCount());
        polls.push_back(w.doc->pollCount());
    }
    waitFor([] { return false; }, 5000);
    EXPECT_GE(session.connector().reconnector().failedAttempts(name), 1);
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i].doc->pollCount(), polls[i]) << "nothing is sent while the link is away";

    slave.restart();
    // Each window must get a response beyond its count at the moment the link was lost.
    ASSERT_TRUE(waitFor([&] { return allAnswered(responses); }, 40000));
    EXPECT_FALSE(session.connector().reconnector().isReconnecting(name));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].doc->connectionName(), name);
        EXPECT_GT(windows[i].doc->pollCount(), polls[i]) << "the counters go on from where they were";
        // Window i starts at register 1 + 10 * i, which holds 10 * i.
        EXPECT_EQ(windows[i].doc->definition().data[0], 10 * i) << "register n holds n - 1";
    }
    for (Window& w : windows)
        w.cycle->stop();
}

} // namespace
