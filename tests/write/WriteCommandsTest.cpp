// A scan window's write commands with their real dialogs (offscreen) over a scripted library: what the
// dialogs show, what "&Update" puts into the write record, the waiting state and what the user is told.
#include "write/WriteCommands.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/FakeLibrary.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"
#include "support/ScriptedPrompter.h"
#include "write/MaskWriteDialog.h"
#include "write/MultiDialog.h"
#include "write/UserCmdDialog.h"
#include "write/ValueListDialog.h"
#include "write/WritePointDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the fake library exists before the connection list
// that holds it, and the list before the host and document. The constructor body then opens the
// RTU connection "line" and defines the scan: slave 5, holding registers 100 to 109, with data[2]
// and data[3] holding the pair 0x4049, 0x0FDB that later cases read back.
class WriteCommandsTest : public ::testing::Test
{
protected:
    WriteCommandsTest()
    {
        line = open(QStringLiteral("line"));
        doc.onNewDocument(QStringLiteral("scan"));
        DocumentSetup::define(doc, [](CModbusMsg& d) {
            d.slave = 5;
            d.functionCode = PointType::HoldingRegister;
            d.address = 100;
            d.quantity = 10;
            d.data[2] = 0x4049;
            d.data[3] = 0x0FDB;
        });
    }

    // Each connection takes the fake library's next handle, so handles stay distinct, and the host
    // is told of it by name.
    CConnect* open(const QString& name, int protocol = Protocol::Rtu)
    {
        CConnectionSettings settings;
        settings.name = name;
        settings.protocol = protocol;
        CConnect* c = list.add(settings, library.nextHandle++);
        host.adoptConnection(name);
        return c;
    }

    // The answer to the head of a connection's queue, as the library's notification brings it.
    void answer(CConnect* c, int result)
    {
        // Echoes the header of the latest request, which must be the one c sent; the answer is
        // queued in the fake library and requestDone plays the notification that takes it.
        const FakeLibrary::Sent& s = library.sent.back();
        library.answers.push_back({result, s.header, {}, {}});
        c->requestDone(0, 0);
        QCoreApplication::processEvents(); // the report waits for the event loop
    }

    // Runs the point dialog's widget: types into the value edit and presses "&Update".
    void typeIntoPointDialog(const QString& value)
    {
        // The handler stays registered for every later point dialog until replaced; it records
        // what the dialog shows before typing, and the value edit can be absent, hence the guards.
        prompter.on<CWritePointDlg>([this, value](CWritePointDlg& model) {
            ++dialogsShown;
            CWritePointDialog dialog(model, prompter);
            shownValue = dialog.valueEdit() ? dialog.valueEdit()->text() : QString();
            shownAddress = dialog.addressEdit()->text();
            shownCaption = dialog.windowTitle();
            if (dialog.valueEdit())
                dialog.valueEdit()->setText(value);
            // accept() runs the dialog's own checks, so the result stays Rejected when the typed
            // value is refused.
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        });
    }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CConnect* line = nullptr;
    CQuorvel64Doc doc{host};
    ScriptedPrompter prompter;
    CWriteCommands commands{doc, prompter};
    int dialogsShown = 0;
    QString shownValue, shownAddress, shownCaption;
};

TEST_F(WriteCommandsTest, DoubleClickWritesThePairAndWaitsForTheAnswer)
{
    // In this format row 3 lies in the register pair 102 to 103, so the dialog offers address 102
    // and shows data[2] and data[3] as 3.14159; 1.0 goes out by function 16 as 0x3F80 then 0x0000,
    // the high word first.
    doc.setDisplayFormat(DisplayFormat::FloatMsrf);
    typeIntoPointDialog(QStringLiteral("1.0"));
    commands.writePoint(3);
    EXPECT_EQ(shownCaption.toStdString(), "Write Floating Pt.");
    EXPECT_EQ(shownAddress.toStdString(), "102");
    EXPECT_EQ(shownValue.toStdString(), "3.14159");
    ASSERT_EQ(library.sent.size(), 1u);
    const FakeLibrary::Sent& s = library.sent.back();
    EXPECT_EQ(s.op, "write");
    EXPECT_EQ(s.header.slave, 5);
    EXPECT_EQ(s.header.function, 16);
    EXPECT_EQ(s.header.address, 102);
    EXPECT_EQ(s.words, (std::vector<quint16>{0x3F80, 0x0000}));

    // Until this write's completion arrives the window refuses new commands.
    EXPECT_TRUE(commands.writer().isWaiting());
    EXPECT_FALSE(commands.canRunCommands());
    commands.writePoint(0);
    EXPECT_EQ(dialogsShown, 1) << "no second write while the window waits";

    answer(line, Completion::Success);
    EXPECT_FALSE(commands.writer().isWaiting());
    EXPECT_TRUE(prompter.messages.isEmpty()) << "a successful write shows nothing";
    EXPECT_TRUE(commands.canRunCommands());
}

// Slave 0 on a serial line is the broadcast: the write goes out, nobody answers, and the window says so.
// On modbus/TCP unit 0 is an id like any other: a success shows nothing.
TEST_F(WriteCommandsTest, ABroadcastWriteSaysThatNoAnswerIsExpected)
{
    DocumentSetup::define(doc, [](CModbusMsg& d) { d.slave = 0; });
    typeIntoPointDialog(QStringLiteral("7"));
    commands.writePoint(0);
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent.back().header.slave, 0);
    answer(line, Completion::Success);
    // Success on a broadcast still gives a message, unlike the ordinary write above.
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("broadcast sent (no answer expected)")});

    prompter.messages.clear();
    // A TCP connection added straight to the list and named on the document; the point handler
    // registered above is still in place and types 7 again.
    CConnectionSettings tcp;
    tcp.name = QStringLiteral("gateway");
    tcp.isTcp = 1;
    CConnect* gateway = list.add(tcp, library.nextHandle++);
    doc.setConnectionName(QStringLiteral("gateway"));
    commands.writePoint(0);
    // answer() echoes the gateway's request, the latest one sent.
    answer(gateway, Completion::Success);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
}

TEST_F(WriteCommandsTest, RefusedAndFailedWritesAreReported)
{
    // The slave refuses: the status text of its exception.
    typeIntoPointDialog(QStringLiteral("7"));
    commands.writePoint(0);
    // Result 2 is the slave's exception code 02, whose text ends the message and which
    // lastWriteCode keeps.
    answer(line, 2);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.back().toStdString(),
              "** MODBUS Exception Response from Slave Device ** (exception code 02: illegal data address)");
    EXPECT_EQ(commands.writer().lastWriteCode(), 2);

    // A time-out leaves the waiting state when its completion arrives.
    commands.writePoint(0);
    EXPECT_TRUE(commands.writer().isWaiting());
    answer(line, Completion::Timeout);
    EXPECT_FALSE(commands.writer().isWaiting());
    EXPECT_EQ(prompter.messages.back().toStdString(), "** MODBUS Message TIME-OUT **");

    // Not taken: no waiting, the dialog's failure text.
    list.closeByName(QStringLiteral("line"));
    commands.writePoint(0);
    EXPECT_FALSE(commands.writer().isWaiting());
    EXPECT_EQ(prompter.messages.back().toStdString(), "Register Write Failure");
}

TEST_F(WriteCommandsTest, DialogChecksKeepTheDialogOpen)
{
    // Handlers run only when a dialog opens, so registering before the format change is fine: -1
    // is checked against unsigned decimal.
    typeIntoPointDialog(QStringLiteral("-1"));
    doc.setDisplayFormat(DisplayFormat::UnsignedDecimal);
    commands.writePoint(0);
    EXPECT_TRUE(library.sent.empty());
    EXPECT_EQ(prompter.messages.value(0).toStdString(), "Enter a positive integer.");

    doc.setDisplayFormat(DisplayFormat::Hex);
    prompter.on<CWritePointDlg>([this](CWritePointDlg& model) {
        CWritePointDialog dialog(model, prompter);
        dialog.show();
        dialog.valueEdit()->setFocus();
        dialog.valueEdit()->setText(QStringLiteral("12G4"));
        // editingFinished triggers the check of 12G4 without a key press; the refusal is this
        // test's second message and resets the edit to data[0], shown as 0000.
        Q_EMIT dialog.valueEdit()->editingFinished();
        shownValue = dialog.valueEdit()->text();
        // Five hex digits: only the low 16 bits, 0x2345, go out by function 6.
        dialog.valueEdit()->setText(QStringLiteral("12345"));
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    commands.writePoint(0);
    EXPECT_EQ(prompter.messages.value(1).toStdString(), "Please Enter a Value between 0000 and ffff");
    EXPECT_EQ(shownValue.toStdString(), "0000") << "the edit is reset to the current value";
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent.back().header.function, 6);
    EXPECT_EQ(library.sent.back().words, std::vector<quint16>{0x2345});
}

TEST_F(WriteCommandsTest, PresetRegistersThroughRangeAndListDialogs)
{
    // The range dialog is accepted as offered: address 100 and all ten points of the scan.
    prompter.on<CMultiDlg>([this](CMultiDlg& model) {
        CMultiDialog dialog(model, prompter);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "16: PRESET MULTIPLE REGISTERS");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    prompter.on<CValueListDlg>([this](CValueListDlg& model) {
        CValueListDialog dialog(model, commands, prompter);
        EXPECT_EQ(dialog.rowEdit(2)->text().toStdString(), "16457"); // 0x4049, unsigned
        EXPECT_TRUE(dialog.scrollBar()->isEnabled());                // 10 points
        dialog.show();
        dialog.rowEdit(0)->setFocus();
        QCoreApplication::processEvents();
        // 70000 exceeds 65535, so accept() shows the range message and leaves the list open,
        // whereas the point dialog sends 70000 cut to 0x1170 (see the Return cases).
        dialog.rowEdit(0)->setText(QStringLiteral("70000"));
        dialog.accept(); // refused: the list stays open
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        dialog.rowEdit(0)->setText(QStringLiteral("42"));
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    commands.presetRegisters();
    EXPECT_EQ(prompter.messages.value(0).toStdString(), "Please Enter a Value between 0000 and 65535");
    ASSERT_EQ(library.sent.size(), 1u);
    const FakeLibrary::Sent& s = library.sent.back();
    EXPECT_EQ(s.header.function, 16);
    EXPECT_EQ(s.header.address, 100);
    EXPECT_EQ(s.header.quantity, 10);
    // Rows not typed into keep the scan's data, so data[2] and data[3] go back unchanged.
    EXPECT_EQ(s.words, (std::vector<quint16>{42, 0, 0x4049, 0x0FDB, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(commands.writer().isWaiting());
}

TEST_F(WriteCommandsTest, MaskWriteGoesToTheChosenConnectionWithoutWaiting)
{
    CConnect* other = open(QStringLiteral("other"));
    int selections = 0;
    // Picks the mask write's connection by name in the choice dialog.
    prompter.on<CDisconnectDlg>([&](CDisconnectDlg& model) {
        ++selections;
        model.selection = int(model.names.indexOf(QStringLiteral("other")));
        return true;
    });
    // Accepted as offered, it sends function 22 with the AND mask 0xFFFF and the OR mask 0x0000.
    prompter.on<CMaskWriteDlg>([this](CMaskWriteDlg& model) {
        CMaskWriteDialog dialog(model, prompter);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    commands.maskWrite();
    EXPECT_EQ(selections, 1);
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent.back().handle, other->handle());
    EXPECT_EQ(library.sent.back().header.function, 22);
    EXPECT_EQ(library.sent.back().words, (std::vector<quint16>{0xFFFF, 0x0000}));
    // A mask write leaves the window free, yet its answer still reaches the user: result 3 gives
    // exception 03.
    EXPECT_FALSE(commands.writer().isWaiting());
    answer(other, 3);
    EXPECT_EQ(prompter.messages.back().toStdString(),
              "** MODBUS Exception Response from Slave Device ** (exception code 03: illegal data value)");
}

TEST_F(WriteCommandsTest, UserCommandSendsTheFrameAndShowsTheAnswer)
{
    doc.setDisplayFormat(DisplayFormat::Hex);
    QString response;
    // send() builds the frame from the scan's slave 5, function 03 and the four data bytes, and
    // shows the CRC C4,49, low byte first as on the wire.
    prompter.on<CUserCmdDlg>([&](CUserCmdDlg& model) {
        CUserCmdDialog dialog(model, commands, prompter);
        dialog.functionEdit()->setText(QStringLiteral("03"));
        dialog.dataEdit()->setText(QStringLiteral("00,00,00,0A"));
        dialog.send();
        EXPECT_EQ(dialog.checksumBox()->text().toStdString(), "C4,49");
        EXPECT_TRUE(commands.writer().isWaiting());
        // The reply is queued and the notification given directly, without processing events, so
        // the response box must be filled within requestDone.
        library.answers.push_back({0, {}, {}, {0x05, 0x03, 0x02, 0x00, 0x07, 0x08, 0x46}});
        line->requestDone(0, 0);
        response = dialog.responseBox()->text();
        // Closing does not undo the send; its answer has arrived, so the window no longer waits.
        return false; // the dialog is only closed
    });
    commands.userMessage();
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent.back().op, "raw");
    EXPECT_EQ(library.sent.back().frame,
              (std::vector<quint8>{0x05, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC4, 0x49}));
    EXPECT_EQ(response.toStdString(), "05,03,02,00,07,08,46");
    EXPECT_FALSE(commands.writer().isWaiting());

    // Refused: the dialog's own text.
    list.closeByName(QStringLiteral("line"));
    // A model opened directly against the closed connection; sendUserCommand refuses it and the
    // dialog's own failure text is shown.
    CUserCmdDlg dlg;
    dlg.open(QStringLiteral("line"), Protocol::Rtu, false, DisplayFormat::Hex, 1);
    EXPECT_FALSE(commands.sendUserCommand(dlg));
    EXPECT_EQ(prompter.messages.back().toStdString(), "Custom Cmd Write Failure");
}

// Return and Enter in every write dialog: a value that fails its check keeps the dialog open and sends
// nothing; a good one is sent as typed. Each row opens one dialog through its command, types into one
// field (found by its label; "row 0" is the first entry of a value list) and presses the key.
TEST_F(WriteCommandsTest, ReturnSendsOnlyWhatPassesItsCheck)
{
    // The Enron connection is opened as LongRtu, and the fake library reports the same protocol
    // for its handle.
    CConnect* enron = open(QStringLiteral("enron"), Protocol::LongRtu);
    library.protocols[enron->handle()] = Protocol::LongRtu;
    struct Case
    {
        const char* dialog; // the dialog under the keys: point, range, list, mask, user
        int format;
        bool longRegisters; // the window polls 32-bit registers from 5001 on an Enron link
        const char* field;
        const char* typed;
        Qt::Key key;
        bool staysOpen;
        const char* sent; // "function@address: words" or "raw: bytes"; empty when nothing goes out
    };
    // Worked rows: 70000 in unsigned decimal goes out as 70000 - 65536 = 4464 = 0x1170; the 32-bit
    // 0x12345678 goes out low word first, 5678 then 1234; 00ff in the three-row list is followed
    // by data[1] and data[2]; the user command answers Return by sending 05 03 and its two CRC
    // bytes while staying open.
    const Case cases[] = {
        {"point", DisplayFormat::Hex, false, "Value, (HEX):", "12G4", Qt::Key_Return, true, ""},
        {"point", DisplayFormat::Hex, false, "Value, (HEX):", "12G4", Qt::Key_Enter, true, ""},
        {"point", DisplayFormat::Hex, false, "Value, (HEX):", "12345", Qt::Key_Return, false, "6@100: 2345"},
        {"point", DisplayFormat::Hex, false, "Node:", "300", Qt::Key_Return, true, ""},
        {"point", DisplayFormat::Hex, true, "Value, (HEX):", "1FFFFFFFF", Qt::Key_Return, true, ""},
        {"point", DisplayFormat::Hex, true, "Value, (HEX):", "12345678", Qt::Key_Return, false,
         "16@5001: 5678 1234"},
        {"point", DisplayFormat::UnsignedDecimal, false, "Value:", "70000", Qt::Key_Return, false,
         "6@100: 1170"},
        {"point", DisplayFormat::UnsignedDecimal, false, "Address:", "-1", Qt::Key_Return, true, ""},
        {"point", DisplayFormat::Integer, false, "Value:", "4.5", Qt::Key_Return, true, ""},
        {"point", DisplayFormat::FloatMsrf, false, "Value:", "abc", Qt::Key_Enter, true, ""},
        {"point", DisplayFormat::FloatMsrf, false, "Value:", "1.0", Qt::Key_Return, false,
         "16@100: 3f80 0000"},
        {"range", DisplayFormat::UnsignedDecimal, false, "Number of Points:", "0", Qt::Key_Return, true, ""},
        {"list", DisplayFormat::Hex, false, "row 0", "12G4", Qt::Key_Return, true, ""},
        {"list", DisplayFormat::UnsignedDecimal, false, "row 0", "70000", Qt::Key_Return, true, ""},
        {"list", DisplayFormat::Integer, false, "row 0", "-40000", Qt::Key_Enter, true, ""},
        {"list", DisplayFormat::Hex, false, "row 0", "00ff", Qt::Key_Return, false, "16@100: 00ff 0000 4049"},
        {"mask", DisplayFormat::UnsignedDecimal, false, "Node:", "x", Qt::Key_Return, true, ""},
        {"mask", DisplayFormat::UnsignedDecimal, false, "Address:", "7", Qt::Key_Return, false,
         "22@7: ffff 0000"},
        {"user", DisplayFormat::UnsignedDecimal, false, "Slave Address:", "300", Qt::Key_Return, true, ""},
        {"user", DisplayFormat::UnsignedDecimal, false, "Function:", "3", Qt::Key_Return, true,
         "raw: 05 03 42 e1"},
    };

    // The edit of a form row by its label.
    const auto fieldOf = [](QDialog& dialog, const QString& label) -> QLineEdit* {
        // Value-list rows have no labels, so row 0 is fetched directly; any other field is the
        // buddy of the label whose text matches exactly, and a missing label or a buddy that is
        // not a line edit gives null.
        if (auto* list = qobject_cast<CValueListDialog*>(&dialog); list && label == QLatin1String("row 0"))
            return list->rowEdit(0);
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        for (QLabel* l : labels) {
            if (l->text() == label)
                return qobject_cast<QLineEdit*>(l->buddy());
        }
        return nullptr;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.field + " \"" + c.typed + "\"");
        // Each row starts with no requests and no messages, so the checks below see only its own.
        library.sent.clear();
        prompter.messages.clear();
        doc.setConnectionName(c.longRegisters ? QStringLiteral("enron") : QStringLiteral("line"));
        // Only the address changes per row: 5001 for the long registers on enron, 100 otherwise.
        DocumentSetup::define(doc, [&c](CModbusMsg& d) { d.address = c.longRegisters ? 5001 : 100; });
        doc.setDisplayFormat(c.format);

        // open records whether the key left the dialog visible; typed records whether a dialog
        // under test got the keys at all.
        bool open = false;
        bool typed = false;
        // Shows the dialog, types into the field and presses the key; a dialog still open is cancelled.
        const auto run = [&](QDialog& dialog, bool underTest) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            // A dialog that only leads to the one under test, the range dialog before a list, is
            // accepted unchanged.
            if (!underTest) {
                dialog.accept();
                return dialog.result() == QDialog::Accepted;
            }
            QLineEdit* edit = fieldOf(dialog, QLatin1String(c.field));
            EXPECT_NE(edit, nullptr);
            if (!edit)
                return false;
            edit->setFocus();
            QCoreApplication::processEvents();
            // Selecting first makes the typed text replace the current value instead of joining
            // it.
            edit->selectAll();
            QTest::keyClicks(edit, QLatin1String(c.typed));
            QTest::keyClick(edit, c.key);
            typed = true;
            open = dialog.isVisible();
            // A dialog still open after the key is rejected so that its handler can return.
            if (open)
                dialog.reject();
            return dialog.result() == QDialog::Accepted;
        };
        const QString which = QLatin1String(c.dialog);
        prompter.on<CWritePointDlg>([&](CWritePointDlg& model) {
            CWritePointDialog dialog(model, prompter);
            return run(dialog, true);
        });
        prompter.on<CMultiDlg>([&](CMultiDlg& model) {
            // Three points keep the following list short; its rows are then data[0] to data[2].
            model.countText = QStringLiteral("3");
            CMultiDialog dialog(model, prompter);
            return run(dialog, which == QLatin1String("range"));
        });
        prompter.on<CValueListDlg>([&](CValueListDlg& model) {
            CValueListDialog dialog(model, commands, prompter);
            return run(dialog, true);
        });
        prompter.on<CMaskWriteDlg>([&](CMaskWriteDlg& model) {
            CMaskWriteDialog dialog(model, prompter);
            return run(dialog, true);
        });
        prompter.on<CUserCmdDlg>([&](CUserCmdDlg& model) {
            CUserCmdDialog dialog(model, commands, prompter);
            run(dialog, true);
            // The user dialog sends by itself, so its result does not matter and it is reported as
            // closed.
            return false;
        });
        // The connection of a mask write or user command: the window's.
        prompter.on<CDisconnectDlg>([](CDisconnectDlg&) { return true; });

        if (which == QLatin1String("point"))
            commands.writePoint(0);
        else if (which == QLatin1String("mask"))
            commands.maskWrite();
        else if (which == QLatin1String("user"))
            commands.userMessage();
        else
            commands.presetRegisters();
        // Fails when the command opened no dialog, as happens while the window still waits from an
        // earlier row.
        ASSERT_TRUE(typed) << "the dialog did not open";

        QString sent;
        if (!library.sent.empty()) {
            // The first request is written in the cases' notation: raw frames as two-digit hex
            // bytes, writes as function@address and four-digit hex words.
            const FakeLibrary::Sent& s = library.sent.front();
            QStringList parts;
            if (s.op == "raw") {
                for (const quint8 b : s.frame)
                    parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
                sent = QStringLiteral("raw: ") + parts.join(QLatin1Char(' '));
            } else {
                for (const quint16 w : s.words)
                    parts << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0'));
                sent = QStringLiteral("%1@%2: ").arg(s.header.function).arg(s.header.address) +
                       parts.join(QLatin1Char(' '));
            }
        }
        EXPECT_EQ(open, c.staysOpen);
        EXPECT_EQ(sent.toStdString(), c.sent);
        // A refusal that sends nothing must tell the user exactly one thing.
        if (c.staysOpen && c.sent[0] == '\0') {
            EXPECT_EQ(prompter.messages.size(), 1)
                << prompter.messages.join(QLatin1String(" | ")).toStdString();
        }
        // The window waits for nothing before the next row.
        if (commands.writer().isWriteOut() || commands.writer().isCommandOut())
            answer(c.longRegisters ? enron : line, Completion::Success);
    }
}

} // namespace
