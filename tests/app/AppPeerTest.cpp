/*
 * Drives the whole application stack against a pymodbus slave over TCP, the way a user would
 * through the connect dialog. The stack is the main frame, connection list, document host and a
 * scan document. The test checks that a new document adopts the connection once it is up, polls
 * holding registers, and shows their values in the data view and the status pane. When the slave
 * stops, the link must end, the document must be detached, and a single termination message must
 * reach the prompter.
 */
#include "app/MainFrame.h"

#include "app/ChildFrame.h"
#include "app/ConnectionCommands.h"
#include "display/DataView.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/EventRouter.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "peers/PymodbusSlave.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

namespace {

// Keeps the event loop running while waiting, since connection events, poll replies and view
// updates arrive through it. The final check decides, so a condition met at the deadline still
// counts.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(AppPeer, ScanWindowPollsAPymodbusSlaveOverTcp)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    // Installs CEventRouter::post through MbSetPoster for this test. It is reset to nullptr at the
    // end so no later test inherits it.
    MbSetPoster(&CEventRouter::post);
    CMbmasterLibrary library;
    library.setPollDelay(0);
    CConnectionList list(library);
    CDocumentHost host(&list);
    ScriptedPrompter prompter;
    {
        // The frame lives in an inner scope, so it is destroyed before list.closeAll() and before
        // the poster is cleared.
        CMainFrame frame(list, host, prompter);
        frame.show();

        CConnectDlg dlg;
        frame.connectionCommands().prepareConnectDialog(dlg);
        dlg.selection = 0;
        dlg.alias = QStringLiteral("pymodbus");
        dlg.address = QString::fromStdString(slave.host());
        dlg.servicePort = slave.port();
        dlg.timeoutMs = 1000;
        // With reconnects off, losing the slave ends the connection, and the detach checked below
        // can happen.
        dlg.setReconnects(false); // a lost link is told in a box and ends (reconnecting has tests of its own)
        ASSERT_TRUE(frame.connectionCommands().connectWith(dlg))
            << prompter.messages.join(QLatin1Char('|')).toStdString();

        CChildFrame* child = frame.newDocument();
        CQuorvel64Doc& doc = child->document();
        // The document takes the connection only once it is established, so the test waits for the
        // alias instead of checking at once.
        ASSERT_TRUE(waitFor([&] { return doc.connectionName() == QLatin1String("pymodbus"); }, 5000))
            << "the document adopts the connection once it is established";
        doc.setDefinition(doc.connectionName(), doc.definition().slave, PointType::HoldingRegister, 1, 10,
                          50);

        ASSERT_TRUE(waitFor([&] { return doc.responseCount() >= 3; }, 10000))
            << "polls " << doc.pollCount() << ", code " << doc.definition().completionCode;
        // Every response answers a poll, so the poll count can never fall behind the response
        // count.
        EXPECT_GE(doc.pollCount(), doc.responseCount());
        EXPECT_EQ(doc.definition().completionCode, 0);
        // The slave holds n at address n, so data[1] is 1 and data[9] is 9.
        EXPECT_EQ(doc.definition().data[1], 1);
        EXPECT_EQ(doc.definition().data[9], 9);
        frame.updateCommandStates();
        EXPECT_EQ(frame.statusPaneText(0), QStringLiteral("Quorvel64 - (127.0.0.1)"));
        EXPECT_TRUE(waitFor(
            [&] { return child->dataView()->layout().cachedLine(9) == QLatin1String("40010: <00009>"); },
            3000));

        // A snapshot of the response count, to show that polling goes on after the first checks.
        const int seen = doc.responseCount();
        ASSERT_TRUE(waitFor([&] { return doc.responseCount() > seen + 2; }, 5000))
            << "the counters keep moving";

        // The server goes away: the link ends, the document is detached and says so.
        slave.stop();
        EXPECT_TRUE(waitFor([&] { return doc.connectionName().isEmpty(); }, 10000));
        // Exactly one message carries the termination text, so the loss is reported once and not
        // once per failed poll.
        const QStringList ended = prompter.messages.filter(QStringLiteral("TCP/IP Connection Terminated!\n"));
        ASSERT_EQ(ended.size(), 1) << prompter.messages.join(QLatin1Char('|')).toStdString();
        // Which connection, where, and why.
        EXPECT_TRUE(ended[0].contains(QStringLiteral("(127.0.0.1:"))) << ended[0].toStdString();
    }
    // Closes any connection still open after the frame is gone, before the poster is removed.
    list.closeAll();
    MbSetPoster(nullptr);
}

} // namespace
