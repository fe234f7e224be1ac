// Connection > Scan Bus… as a widget over its model, on the scripted library: the table fills as slaves
// are found, a refused field gets the focus back, a double-click asks for that slave's block.
#include "link/BusScanDialog.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Answers the request out, as a slave on the link would: slave 5 with data, slave 6 with exception 02.
void answerOne(FakeLibrary& lib, CConnect& connection)
{
    // The answer is built from the request just sent, reusing its header so the connection can
    // match the two.
    const FakeLibrary::Sent& sent = lib.sent.back();
    FakeLibrary::Answer a;
    a.header = sent.header;
    // Slave 5 gets result 0, slave 6 gets 2 and any other slave gets MB_ERR_TIMEOUT. A scan of 4-7
    // therefore finds 5 with data and 6 with an exception, and 4 and 7 stay silent.
    a.result = sent.header.slave == 5 ? 0 : sent.header.slave == 6 ? 2 : MB_ERR_TIMEOUT;
    a.words = {1};
    lib.answers.push_back(a);
    // requestDone makes the connection take up the queued answer. processEvents then runs the
    // pending events, so the dialog's widgets show the result before the test looks at them.
    connection.requestDone(0, MB_MAX_TRAFFIC_ENTRIES);
    QApplication::processEvents();
}

} // namespace

TEST(BusScanDialog, TableFillsAsSlavesAreFoundAndADoubleClickOpensTheBlock)
{
    FakeLibrary lib;
    CConnectionList list(lib);
    CConnectionSettings s;
    s.name = QStringLiteral("Bench");
    s.isTcp = 1;
    s.timeoutMs = 300;
    CConnect* connection = list.add(s, 100);
    ScriptedPrompter prompter;
    qint32 ids = 0;
    // The id source is a counter captured by reference, so each call hands out the next id: 1, 2,
    // 3 and so on.
    CBusScanDlg model(list, prompter, [&] { return ++ids; });
    model.open(QString());
    QList<CBusScanDlg::Block> opened;
    CBusScanDialog dialog(model, [&](const CBusScanDlg::Block& b) { opened << b; });

    auto* slaves = dialog.findChild<QLineEdit*>(QStringLiteral("slaves"));
    auto* timeout = dialog.findChild<QLineEdit*>(QStringLiteral("timeout"));
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("results"));
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
    ASSERT_TRUE(slaves && timeout && table && progress);
    EXPECT_EQ(timeout->text(), QStringLiteral("300")) << "the connection's time-out";

    dialog.show();
    // A range that runs downwards, such as 9-1, is refused before anything is sent. The prompter
    // records one message and lib.sent stays empty.
    slaves->setText(QStringLiteral("9-1"));
    dialog.scan();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(dialog.focusWidget(), slaves) << "the refused field gets the focus back";
    EXPECT_TRUE(lib.sent.empty());

    slaves->setText(QStringLiteral("4-7"));
    dialog.scan();
    ASSERT_TRUE(model.isRunning());
    EXPECT_FALSE(slaves->isEnabled()) << "the fields wait while the scan runs";
    // Slaves 4 to 7 take at most four answers, one request each. The loop also stops as soon as
    // the model reports the scan is over.
    for (int i = 0; i < 4 && model.isRunning(); ++i) {
        answerOne(lib, *connection);
        // After the second answer, slaves 4 and 5 have been handled. Only slave 5 answered, so the
        // table already holds exactly one row.
        if (i == 1) {
            ASSERT_EQ(table->rowCount(), 1) << "rows come as slaves are found";
            EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("5"));
        }
    }
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(slaves->isEnabled());
    ASSERT_EQ(table->rowCount(), 2);
    // Row 1 is slave 6, whose answer carried exception code 2.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("exception 02 (illegal data address)"));
    EXPECT_EQ(progress->value(), progress->maximum());

    // Emitting the signal directly stands in for a mouse double-click on row 1, which is slave 6.
    // The callback receives the block built from that row.
    Q_EMIT table->cellDoubleClicked(1, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].connection, QStringLiteral("Bench"));
    EXPECT_EQ(opened[0].slave, 6);
    EXPECT_EQ(opened[0].pointType, 3);
    EXPECT_EQ(opened[0].storedAddress, 1);
}
