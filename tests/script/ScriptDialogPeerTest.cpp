/*
 * Runs the Run Script command end to end against a pymodbus slave reached over modbus/TCP. A main
 * frame connects through its connect dialog, and a scan window starts polling. The real Test
 * Script and Test Loop Control dialogs are then opened through the prompter and driven by button
 * clicks. Each dialog runs its own modal loop, so the driving code is queued with zero-delay
 * single shots that fire inside those loops and find the dialog as the active modal widget.
 * Afterwards the test checks the results shown, the failure log byte for byte, that polling pauses
 * during the script and resumes, and that the loop settings stay on the document.
 */
#include "script/ScriptDialog.h"

#include "app/ChildFrame.h"
#include "app/ConnectionCommands.h"
#include "app/MainFrame.h"
#include "display/DataView.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/EventRouter.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/LoopControlDialog.h"
#include "script/ScriptLoopSettings.h"
#include "script/ScriptSession.h"

#include "peers/PymodbusSlave.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Pumps events in slices of at most 20 ms until the predicate holds or the deadline passes. It
// then checks the predicate once more, so a success right at the deadline still counts.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

template <typename Dialog> Dialog* modal()
{
    // Returns null when no modal widget is active or it is of another type, which lets waitFor
    // wait for a dialog to appear.
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

// Run Script on a scan window polling a pymodbus slave over modbus/TCP, driven by button presses in the
// modal dialogs as a user would press them.
TEST(ScriptDialogPeer, StepsAndACountedLoopAgainstAPymodbusSlave)
{
    peers::PymodbusSlave slave(peers::PymodbusSlave::Tcp);
    QTemporaryDir dir;
    // The poster is set before anything connects and cleared at the very end, after the
    // connections are closed.
    MbSetPoster(&CEventRouter::post);
    CMbmasterLibrary library;
    library.setPollDelay(0);
    CConnectionList list(library);
    CDocumentHost host(&list);
    ScriptedPrompter prompter;
    {
        // The frame lives in its own scope, so it is destroyed before closeAll runs.
        CMainFrame frame(list, host, prompter);
        frame.show();
        CConnectDlg dlg;
        frame.connectionCommands().prepareConnectDialog(dlg);
        dlg.selection = 0;
        dlg.alias = QStringLiteral("pymodbus");
        dlg.address = QString::fromStdString(slave.host());
        dlg.servicePort = slave.port();
        dlg.timeoutMs = 1000;
        ASSERT_TRUE(frame.connectionCommands().connectWith(dlg));
        CChildFrame* child = frame.newDocument();
        CQuorvel64Doc& doc = child->document();
        ASSERT_TRUE(waitFor([&] { return doc.connectionName() == QLatin1String("pymodbus"); }, 5000));
        doc.setDefinition(doc.connectionName(), 1, PointType::HoldingRegister, 1, 10, 50);
        doc.setDisplayFormat(DisplayFormat::Hex); // frames as hexadecimal byte lists
        // Two responses show that polling is under way before the script starts.
        ASSERT_TRUE(waitFor([&] { return doc.responseCount() >= 2; }, 10000));

        // Registers hold their own addresses: 0, 1 at 1 and 2; 10, 11 at 11 and 12.
        const QString script = dir.filePath(QStringLiteral("plant.csv"));
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Script addresses are one-based: address 11 goes out as 00,0A, as the logged output
            // buffer shows. The second entry expects 000B,0005 while the slave returns 000A,000B,
            // so it fails.
            f.write("read,1,3,1,2,x00010000,\r\nwrong,1,3,11,2,x000B0005,\r\nEND\r\n");
        }
        const QString log = dir.filePath(QStringLiteral("failures.txt"));
        prompter.files = {script};

        // The Test Script and Test Loop Control windows as the application shows them.
        prompter.on<CScriptSession>([&](CScriptSession& session) {
            CScriptDialog dialog(session, prompter, &frame);
            dialog.exec();
            return false;
        });
        // The loop dialog is parented to the active modal widget, the Test Script dialog, and its
        // hook answers true only when it was accepted.
        prompter.on<CLoopControl>([&](CLoopControl& model) {
            CLoopControlDialog dialog(model, prompter, QApplication::activeModalWidget());
            return dialog.exec() == QDialog::Accepted;
        });
        bool driven = false;
        int pollsDuringScript = -1;
        // Queued before execute, so it runs inside the Test Script dialog's modal loop. The driven
        // flag checked afterwards proves it got to the end.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(waitFor([] { return modal<CScriptDialog>() != nullptr; }, 5000));
            CScriptDialog* d = modal<CScriptDialog>();
            const int polls = doc.pollCount();
            // The entry number counts the script's lines, and here the first line is already an
            // entry.
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Test Script (Entry #1)"));

            // The first click sends the first entry, whose answer matches; the second sends the
            // mismatching one.
            d->stepButton()->click();
            EXPECT_TRUE(waitFor([&] { return d->resultText().contains(QStringLiteral("PASSED")); }, 5000))
                << d->resultText().toStdString();
            d->stepButton()->click();
            EXPECT_TRUE(waitFor([&] { return d->resultText().contains(QStringLiteral("FAILED")); }, 5000));
            EXPECT_EQ(d->boxText(QStringLiteral("Input String")), QStringLiteral("01,03,04,00,0A,00,0B"));

            // Loop: one counted pass with the failures logged.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(waitFor([] { return modal<CLoopControlDialog>() != nullptr; }, 5000));
                CLoopControlDialog* loop = modal<CLoopControlDialog>();
                loop->logCheck()->setChecked(true);
                loop->pathEdit()->setText(log);
                loop->continuousCheck()->setChecked(false);
                loop->countEdit()->setText(QStringLiteral("1"));
                loop->accept();
            });
            d->loopButton()->click();
            // Stop right after the click shows the loop started; the later wait for Loop shows
            // that a count of one ends on its own.
            EXPECT_EQ(d->loopButton()->text(), QStringLiteral("Stop"));
            EXPECT_TRUE(waitFor([&] { return d->loopButton()->text() == QLatin1String("Loop"); }, 10000))
                << "a counted loop ends by itself";
            EXPECT_TRUE(d->stepButton()->isEnabled());
            // The scan window's poll count must not have grown while the script ran.
            pollsDuringScript = doc.pollCount() - polls;
            d->endButton()->click();
            driven = true;
        });
        frame.execute(CMainFrame::RunScript);
        EXPECT_TRUE(driven);
        EXPECT_EQ(pollsDuringScript, 0) << "the window does not poll while the script runs";
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();

        // One failed step in the loop's pass, logged byte for byte (the passed one is not).
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\r\n"));
        EXPECT_TRUE(time.match(QString::fromLatin1(text)).hasMatch()) << text.toStdString();
        // After the eight-character time stamp comes the record of the failed entry only; the
        // passing entry writes nothing.
        EXPECT_EQ(text.mid(8),
                  QByteArray("\r\n"
                             "wrong\r\n"
                             "     TEST -- FAILED!\r\n"
                             "     (UNEXPECTED RESPONSE)\r\n"
                             "Script Entry: Node = 1   Function = 3  Address = 11   Quantity = 2\r\n"
                             "Control Code = \r\n"
                             "Command Data = \r\n"
                             "Expected Data = x000B0005\r\n"
                             "Output Buffer = 01,03,00,0A,00,02,E4,09\r\n"
                             "Expected Rcv Buffer = 01,03,04,00,05,00,0B\r\n"
                             "  Actual Rcv Buffer = 01,03,04,00,0A,00,0B\r\n\n"));

        const int after = doc.responseCount();
        // More than one new response proves the scan cycle started again.
        EXPECT_TRUE(waitFor([&] { return doc.responseCount() > after + 1; }, 5000)) << "polling is back";
        // The count and log path entered in the loop dialog are kept in the document's loop
        // settings.
        EXPECT_EQ(child->document().workers().get<CScriptLoopSettings>().loopCount, 1);
        EXPECT_EQ(child->document().workers().get<CScriptLoopSettings>().logPath, log);
    }
    list.closeAll();
    MbSetPoster(nullptr);
}

} // namespace
