// The scan cycle of a document over the real library, against our misbehaving slave on loopback TCP.
#include "scan/ScanCycle.h"

#include "app/HeadlessSession.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "peers/FixtureSlave.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

class ScanCyclePeerTest : public ::testing::Test
{
protected:
    ScanCyclePeerTest()
    {
        CConnectionUri uri;
        QString error;
        const QString text = QStringLiteral("tcp://127.0.0.1:%1?timeout=300").arg(slave.port());
        if (!CConnectionUri::parse(text, uri, error))
            ADD_FAILURE() << error.toStdString();
        connection = session.open(uri, error);
        if (!connection)
            ADD_FAILURE() << error.toStdString();
        doc = std::make_unique<CQuorvel64Doc>(session.host());
        doc->setConnectionName(connection ? connection->name() : QString());
    }

    // One scan poll of the definition, waited for.
    void scanOnce(CScanCycle& cycle)
    {
        int completed = 0;
        const auto seen = QObject::connect(&cycle, &CScanCycle::scanCompleted, [&] { ++completed; });
        ASSERT_TRUE(cycle.tick());
        ASSERT_TRUE(waitFor([&] { return completed > 0; }, 10000));
        QObject::disconnect(seen);
    }

    peers::FixtureSlave slave{peers::FixtureSlave::Tcp};
    CHeadlessSession session{-1};
    CConnect* connection = nullptr;
    std::unique_ptr<CQuorvel64Doc> doc;
};

TEST_F(ScanCyclePeerTest, FailedPollKeepsTheValuesItWasSentWith)
{
    ASSERT_NE(connection, nullptr);
    CScanCycle cycle(*doc);
    // Registers 1-4 hold 0-3 on the wire (register n holds its frame address).
    doc->setDefinition(connection->name(), 1, PointType::HoldingRegister, 2, 4, 1000);
    scanOnce(cycle);
    ASSERT_EQ(doc->definition().completionCode, Completion::Success);
    EXPECT_EQ(doc->definition().data[3], 4);

    // The same block, now at an address the slave never answers: the values read before stay.
    const quint16 silent = peers::FixtureSlave::kTrick + 1 + 6;
    DocumentSetup::define(*doc, [&](CModbusMsg& d) {
        d.address = silent;
        d.data[0] = 11;
        d.data[1] = 22;
        d.data[2] = 33;
        d.data[3] = 44;
    });
    scanOnce(cycle);
    EXPECT_EQ(doc->definition().completionCode, Completion::Timeout);
    const std::vector<quint16> kept(doc->definition().data.begin(), doc->definition().data.begin() + 4);
    EXPECT_EQ(kept, (std::vector<quint16>{11, 22, 33, 44}));

    // An exception answer carries no data either.
    DocumentSetup::define(*doc, [](CModbusMsg& d) { d.address = peers::FixtureSlave::kTrick + 1 + 9; });
    scanOnce(cycle);
    EXPECT_EQ(doc->definition().completionCode, 4);
    EXPECT_EQ(doc->definition().data[0], 11);
}

} // namespace
