// A form file with several item kinds, opened and run against a pymodbus slave over loopback TCP.
#include "forms/FormScreen.h"

#include "app/HeadlessSession.h"
#include "forms/ScriptedFormAnswers.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "link/Connect.h"
#include "link/ConnectionUri.h"
#include "peers/PymodbusSlave.h"
#include "scan/DocumentFile.h"
#include "scan/Quorvel64Doc.h"

#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <functional>

namespace {

// Pumps the Qt event loop in slices of at most 20 ms until the condition holds or the deadline
// passes. It then tests the condition once more, so a condition met right at expiry still counts.
// The default wait is 10 s.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The two-point QRect constructor treats both corners as inclusive. So box(10, 10, 60, 26) is 51
// pixels wide and 17 high, and the later press at (12, 12) lands inside it.
QRect box(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Holding register n (1-based, as stored) holds n - 1 on the slave; coil n holds (n - 1) % 2.
void point(CModbusMsg& request, const QString& connection, quint8 function, quint16 address)
{
    // Each item polls exactly one value from slave unit 1.
    request.connectionName = connection;
    request.slave = 1;
    request.functionCode = function;
    request.address = address;
    request.quantity = 1;
}

class FormPeerTest : public ::testing::Test
{
protected:
    // Failures here are recorded but not fatal. The test body checks the connection itself with
    // ASSERT_NE before it uses it.
    FormPeerTest()
    {
        CConnectionUri uri;
        QString error;
        const QString text = QStringLiteral("tcp://127.0.0.1:%1?timeout=1000").arg(slave.port());
        if (!CConnectionUri::parse(text, uri, error))
            ADD_FAILURE() << error.toStdString();
        // A null connection means the open failed, with the reason left in error.
        connection = session.open(uri, error);
        if (!connection)
            ADD_FAILURE() << error.toStdString();
    }

    // The form file: saved by one document and opened by another, as a user opens it.
    std::unique_ptr<CQuorvel64Doc> openForm()
    {
        const QString name = connection->name();
        // The items are built in a separate author document, so the test reads them back only
        // after a real save and load.
        CQuorvel64Doc author(session.host(), CQuorvel64Doc::Kind::CustomForm);
        CFormItemList& items = author.formItems();

        // Register 10 holds 9 on the slave, so this item first shows 9. It is write-enabled, and
        // its box contains (12, 12), where the double-click lands.
        auto value = std::make_unique<CMMI_RegisterItem>();
        point(value->request, name, PointType::HoldingRegister, 10);
        value->writeEnabled = 1;
        value->bounds = box(10, 10, 60, 26);
        items.append(std::move(value));

        auto coil = std::make_unique<CMMI_DiscreteItem>();
        // Coil 4 holds (4 - 1) % 2 = 1, so the item shows "ON".
        point(coil->request, name, PointType::CoilStatus, 4);
        coil->zeroText = QStringLiteral("OFF");
        coil->oneText = QStringLiteral("ON");
        coil->bounds = box(10, 40, 60, 56);
        items.append(std::move(coil));

        auto bar = std::make_unique<CMMI_BarItem>();
        // Register 51 holds 50. With a high limit of 100 the bar is half full, so its fill edge
        // sits at 60, halfway between 10 and 110.
        point(bar->request, name, PointType::HoldingRegister, 51);
        bar->highLimit = 100.0f;
        bar->bounds = box(100, 10, 120, 110);
        items.append(std::move(bar));

        auto states = std::make_unique<CMMI_TextEnumItem>();
        // Register 2 holds 1, which the entries map to "One".
        point(states->request, name, PointType::HoldingRegister, 2);
        states->entries = {{0, QStringLiteral("Zero")}, {1, QStringLiteral("One")}};
        states->bounds = box(10, 70, 60, 86);
        items.append(std::move(states));

        auto trend = std::make_unique<CMMI_TrendItem>();
        trend->timeSpan = 10;
        trend->spanInSeconds = 1;
        trend->maxPoints = 200; // a sample every 50 ms: at every refresh
        trend->pens[0].enabled = 1;
        // The pen reads register 10, the same point as the first item, so a write there shows in
        // both the value and the trend.
        point(trend->pens[0].request, name, PointType::HoldingRegister, 10);
        trend->bounds = box(150, 10, 350, 110);
        items.append(std::move(trend));

        auto target = std::make_unique<CMMI_RegisterItem>();
        // Register 20 holds 19 until the hot text below writes 1234 to it.
        point(target->request, name, PointType::HoldingRegister, 20);
        target->bounds = box(10, 130, 60, 146);
        items.append(std::move(target));

        auto hot = std::make_unique<CMMI_HotTxtItem>();
        hot->text = QStringLiteral("Set 1234");
        // The write goes to the register the target item polls. The item's box contains (20, 170),
        // where the locked press lands.
        point(hot->request, name, FunctionCode::WriteMultipleRegisters, 20);
        hot->request.data[0] = 1234;
        hot->bounds = box(10, 160, 90, 184);
        items.append(std::move(hot));

        const QString path = dir.filePath(QStringLiteral("plant.q64"));
        // The test checks that the saved file is recognised as holding form items before it loads
        // it into a fresh document.
        EXPECT_TRUE(CDocumentFile::saveDocument(path, author));
        EXPECT_TRUE(CDocumentFile::holdsFormItems(path));
        auto doc = std::make_unique<CQuorvel64Doc>(session.host(), CQuorvel64Doc::Kind::CustomForm);
        EXPECT_EQ(CDocumentFile::loadDocument(path, *doc), CDocumentFile::Outcome::Loaded);
        // The connection name and scan rate are set on the loaded document, after the load has
        // run.
        doc->setConnectionName(name);
        doc->setScanRate(100);
        return doc;
    }

    template <typename Item> Item* item(CQuorvel64Doc& doc, int index)
    {
        // dynamic_cast yields null if the item at this index is of another kind, so the test
        // asserts all six pointers together.
        return dynamic_cast<Item*>(doc.formItems().at(index));
    }

    peers::PymodbusSlave slave{peers::PymodbusSlave::Tcp};
    CHeadlessSession session{0}; // no poll delay between requests
    CConnect* connection = nullptr;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The scripted form answers wrap prompter, so prompter must be declared first. Members are
    // built in declaration order.
    ScriptedFormAnswers formPrompter{prompter};
};

TEST_F(FormPeerTest, ItemsFollowTheSlaveAndWritesReachIt)
{
    ASSERT_NE(connection, nullptr);
    auto doc = openForm();
    // All seven items must survive the save and load round trip.
    ASSERT_EQ(doc->formItems().size(), 7);
    CFormScreen screen(*doc, prompter);
    screen.resize(QSize(400, 200));
    screen.poller().start();

    auto* value = item<CMMI_RegisterItem>(*doc, 0);
    auto* coil = item<CMMI_DiscreteItem>(*doc, 1);
    auto* bar = item<CMMI_BarItem>(*doc, 2);
    auto* states = item<CMMI_TextEnumItem>(*doc, 3);
    auto* trend = item<CMMI_TrendItem>(*doc, 4);
    auto* target = item<CMMI_RegisterItem>(*doc, 5);
    ASSERT_TRUE(value && coil && bar && states && trend && target);

    // A value of 9 is right-aligned in a five-character field, giving "    9"; later 4321 gives "
    // 4321".
    ASSERT_TRUE(waitFor([&] { return value->shownText() == QStringLiteral("    9"); }))
        << value->shownText().toStdString();
    // Waiting for three samples gives the trend time to take a sample after the value item has
    // shown 9.
    ASSERT_TRUE(waitFor([&] { return trend->pens[0].samples.size() >= 3; }));
    EXPECT_TRUE(waitFor([&] { return coil->shownText() == QStringLiteral("ON"); }));
    EXPECT_TRUE(waitFor([&] { return states->shownText() == QStringLiteral("One"); }));
    EXPECT_TRUE(waitFor([&] { return bar->request.completionCode == Completion::Success; }));
    EXPECT_EQ(bar->fillEdge(100, 10, 120, 110), 60); // 50 of 100
    EXPECT_EQ(trend->pens[0].samples.last(), 9.0f);
    screen.render();

    // A double-click writes the register; the item and the trend follow the slave.
    formPrompter.values = {QStringLiteral("4321")};
    // The scripted prompter supplies 4321 as the value typed for the item under (12, 12).
    screen.doubleClick(QPoint(12, 12));
    ASSERT_TRUE(waitFor([&] { return value->shownText() == QStringLiteral(" 4321"); }))
        << value->shownText().toStdString();
    EXPECT_TRUE(waitFor([&] { return trend->pens[0].samples.last() == 4321.0f; }));

    // Locked: presses on anything but a hot text change nothing; the hot text's write is sent.
    formPrompter.passwords = {QStringLiteral("pw"), QStringLiteral("pw")};
    screen.lock();
    ASSERT_TRUE(doc->formLocked());
    // While the form is locked, a press on the value item neither selects it nor starts a mouse
    // action.
    screen.press(QPoint(12, 12));
    EXPECT_EQ(value->selected, 0);
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::Idle);
    screen.release(QPoint(12, 12));
    // Nothing was written by that press, so the target still shows register 20's own 19.
    EXPECT_EQ(target->shownText(), QStringLiteral("   19"));
    screen.press(QPoint(20, 170));
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::HotTextPressed);
    // Releasing the hot text sends its write of 1234, and the target's next poll shows the new
    // value.
    screen.release(QPoint(20, 170));
    EXPECT_TRUE(waitFor([&] { return target->shownText() == QStringLiteral(" 1234"); }))
        << target->shownText().toStdString();
    // More than ten answers show that the poller kept running for the whole test.
    EXPECT_GT(doc->responseCount(), 10);
}

} // namespace
