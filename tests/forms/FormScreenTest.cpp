// The running form without its window: polls through the document, answers matched to items, the
// redraw rule, presses and writes, Lock and UnLock, printing.
#include "forms/FormScreen.h"

#include "forms/ScriptedFormAnswers.h"
#include "items/ItemDraw.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Colour.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "write/ScanWriter.h"

#include "link/FakeLibrary.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class FormScreenTest : public ::testing::Test
{
protected:
    FormScreenTest()
    {
        // Every test starts with one connection named "PLC", and the form is bound to that
        // connection.
        plc = open(QStringLiteral("PLC"));
        doc.setConnectionName(QStringLiteral("PLC"));
        screen.resize(QSize(400, 300));
    }

    CConnect* open(const QString& name)
    {
        CConnectionSettings settings;
        settings.name = name;
        // Post-increment gives each connection its own fake handle. answerHead later uses that
        // handle to pick out the requests sent on the connection.
        CConnect* c = list.add(settings, library.nextHandle++);
        // The host must adopt the name before the form can poll through it. loseConnection undoes
        // this.
        host.adoptConnection(name);
        return c;
    }

    template <typename Item> Item* add(quint16 address, const QString& connection = QStringLiteral("PLC"))
    {
        // Each call builds a one-word holding-register poll on slave 1.
        auto item = std::make_unique<Item>();
        item->request.connectionName = connection;
        item->request.slave = 1;
        item->request.functionCode = PointType::HoldingRegister;
        item->request.address = address;
        item->request.quantity = 1;
        // The form list takes ownership. The returned pointer stays valid while the list holds the
        // item, and static_cast is enough because the item was just built as Item.
        return static_cast<Item*>(doc.formItems().append(std::move(item)));
    }

    CMMI_HotTxtItem* addHotText(const QRect& bounds)
    {
        auto hot = std::make_unique<CMMI_HotTxtItem>();
        hot->text = QStringLiteral("Start");
        hot->bounds = bounds;
        hot->request.connectionName = QStringLiteral("PLC");
        // The write sends 99 to address 7 and is seen as function 16 on the link. No slave is set,
        // so it keeps the request's default.
        hot->request.functionCode = FunctionCode::WriteMultipleRegisters;
        hot->request.address = 7;
        hot->request.data[0] = 99;
        return static_cast<CMMI_HotTxtItem*>(doc.formItems().append(std::move(hot)));
    }

    // The slave answers the request at the head of the connection's queue.
    void answerHead(CConnect* c, std::vector<quint16> words, int result = Completion::Success)
    {
        MbRequestHeader header{};
        // The loop keeps overwriting, so the last header sent on this handle wins. With one
        // request at a time on the link, that header belongs to the head of the queue. If nothing
        // was sent, the header stays zeroed.
        for (const FakeLibrary::Sent& sent : library.sent) {
            if (sent.handle == c->handle())
                header = sent.header;
        }
        library.answers.push_back({result, header, std::move(words), {}});
        // requestDone makes the connection take the queued answer and hand it to whoever owns the
        // request.
        c->requestDone(0, 0);
    }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CQuorvel64Doc doc{host, CQuorvel64Doc::Kind::CustomForm};
    ScriptedPrompter prompter;
    ScriptedFormAnswers formPrompter{prompter};
    CFormScreen screen{doc, prompter};
    CConnect* plc = nullptr;
};

TEST_F(FormScreenTest, TwoItemsOnOnePointShareOnePoll)
{
    auto* first = add<CMMI_RegisterItem>(10);
    auto* second = add<CMMI_RegisterItem>(10);
    // Address 11 is another point on the same connection. The next item uses address 10 on another
    // connection, so it is a distinct point too.
    auto* elsewhere = add<CMMI_RegisterItem>(11);
    CConnect* other = open(QStringLiteral("Other"));
    auto* otherLine = add<CMMI_RegisterItem>(10, QStringLiteral("Other"));

    // The second copy of the same point is refused as a duplicate while the first is queued.
    EXPECT_EQ(screen.poller().tick(), 3);
    // Three polls go out: first, elsewhere and otherLine. The second is refused as a duplicate.
    EXPECT_EQ(doc.pollCount(), 3);
    EXPECT_EQ(first->request.ownerId, doc.ownerId());
    EXPECT_EQ(first->request.kind, RequestKind::FormItemPoll);

    // The single answer for address 10 fills both items that share the point.
    answerHead(plc, {1234});
    for (auto* item : {first, second}) {
        EXPECT_EQ(item->request.completionCode, Completion::Success);
        EXPECT_EQ(item->request.data[0], 1234);
        EXPECT_EQ(item->shownText(), QStringLiteral(" 1234"));
    }
    EXPECT_EQ(elsewhere->shownText(), QStringLiteral("?"));
    EXPECT_EQ(otherLine->shownText(), QStringLiteral("?")); // same point, another connection
    // Answers are taken in queue order, so the next answer on PLC belongs to address 11 and leaves
    // the first item's 1234 alone.
    answerHead(plc, {5});
    EXPECT_EQ(elsewhere->request.data[0], 5);
    EXPECT_EQ(first->request.data[0], 1234);
    answerHead(other, {77});
    EXPECT_EQ(otherLine->request.data[0], 77);
    EXPECT_EQ(first->request.data[0], 1234);
    EXPECT_EQ(doc.responseCount(), 3);
}

TEST_F(FormScreenTest, AnswerToAnItemChangedWhileItsPollWasOutstandingIsDropped)
{
    auto* item = add<CMMI_RegisterItem>(10);
    ASSERT_EQ(screen.poller().tick(), 1);
    // The address changes while the poll for address 10 is still out, so its answer no longer
    // matches the item.
    item->request.address = 20;
    answerHead(plc, {1234});
    EXPECT_EQ(item->shownText(), QStringLiteral("?"));
    // The dropped answer leaves the item's data untouched, so the word is still 0.
    EXPECT_EQ(item->request.data[0], 0);
    ASSERT_EQ(screen.poller().tick(), 1);
    // The next poll goes out with the new address.
    EXPECT_EQ(library.sent.back().header.address, 20);
    answerHead(plc, {42});
    EXPECT_EQ(item->shownText(), QStringLiteral("   42"));
    // A failed poll shows "?" again and keeps the last words.
    ASSERT_EQ(screen.poller().tick(), 1);
    answerHead(plc, {}, Completion::Timeout);
    EXPECT_EQ(item->shownText(), QStringLiteral("?"));
}

TEST_F(FormScreenTest, FormWithoutItsConnectionPollsAndWritesNothing)
{
    auto* item = add<CMMI_RegisterItem>(10);
    item->writeEnabled = 1;
    item->bounds = QRect(10, 10, 50, 20);
    add<CMMI_RegisterItem>(11, QStringLiteral("No such connection"));
    // With its connection gone, the form sends nothing, counts nothing and shows no message.
    host.loseConnection(QStringLiteral("PLC"));
    EXPECT_EQ(screen.poller().tick(), 0);
    formPrompter.values = {QStringLiteral("5")};
    screen.doubleClick(QPoint(20, 15));
    EXPECT_TRUE(library.sent.empty());
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(doc.pollCount(), 0);

    // With the connection back, an item naming a missing connection is still refused quietly.
    doc.setConnectionName(QStringLiteral("PLC"));
    // Only the PLC item polls. The item naming a missing connection is skipped without a message.
    EXPECT_EQ(screen.poller().tick(), 1);
}

TEST_F(FormScreenTest, TrendPensPollOnTheirSchedule)
{
    auto trend = std::make_unique<CMMI_TrendItem>();
    // Presetting the countdown to a full interval delays the first sample. At a scan rate of 1000
    // ms, 6 s is six ticks.
    trend->sampleCountdown = trend->sampleInterval(); // 10 minutes over 100 points: 6 s
    for (int p : {0, 2}) {
        // Only pens 0 and 2 are enabled, so each sample takes two polls, answered in pen order.
        CMMI_TrendItem::Pen& pen = trend->pens[size_t(p)];
        pen.enabled = 1;
        pen.request.connectionName = QStringLiteral("PLC");
        pen.request.address = quint16(30 + p);
    }
    auto* chart = static_cast<CMMI_TrendItem*>(doc.formItems().append(std::move(trend)));
    doc.setScanRate(1000);
    // Ticks one to five only count down.
    for (int tick = 1; tick <= 5; ++tick)
        EXPECT_EQ(screen.poller().tick(), 0) << tick;
    // The sixth tick polls both enabled pens.
    EXPECT_EQ(screen.poller().tick(), 2);
    EXPECT_EQ(chart->pens[0].request.kind, RequestKind::TrendPoll);
    answerHead(plc, {40});
    answerHead(plc, {60});
    EXPECT_EQ(chart->pens[0].samples, QList<float>{40.0f});
    EXPECT_EQ(chart->pens[2].samples, QList<float>{60.0f});
    // A new sample marks the whole chart for redraw.
    EXPECT_EQ(chart->needsRedraw, 1);

    // A stored scan rate of 0 refreshes at the shortest period, and the countdown still runs down.
    doc.restoreScanRate(0);
    EXPECT_EQ(screen.poller().period(), CFormPoller::ShortestPeriodMs);
}

TEST_F(FormScreenTest, OnlyItemsWithNewDataAreRedrawn)
{
    auto* first = add<CMMI_RegisterItem>(10);
    add<CMMI_RegisterItem>(11);
    auto text = std::make_unique<CMMI_TxtItem>();
    text->text = QStringLiteral("Static");
    doc.formItems().append(std::move(text));
    int plain = 0;
    int erasing = 0;
    // invalidated(false) asks for a plain repaint and invalidated(true) for one that erases; they
    // are counted apart.
    QObject::connect(&screen, &CFormScreen::invalidated, [&](bool erase) { ++(erase ? erasing : plain); });

    // The first render draws every item, the static text included. A second render with no new
    // data draws none.
    screen.render();
    EXPECT_EQ(screen.itemsDrawn(), 3);
    screen.render();
    EXPECT_EQ(screen.itemsDrawn(), 0);
    screen.poller().tick();
    // One answer marks only the item that got it and asks for one plain repaint.
    answerHead(plc, {1});
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(erasing, 0);
    EXPECT_EQ(first->needsRedraw, 1);
    screen.render();
    EXPECT_EQ(screen.itemsDrawn(), 1);
    // A new size erases: every item again.
    screen.resize(QSize(200, 100));
    EXPECT_EQ(erasing, 1);
    screen.render();
    EXPECT_EQ(screen.itemsDrawn(), 3);
    EXPECT_EQ(screen.render().size(), QSize(200, 100));
}

TEST_F(FormScreenTest, RedrawnItemsLeaveNothingOfTheirLastDrawing)
{
    // A new dial has no face picture: its needle moves from 0 (left) to full scale (right).
    auto* dial = add<CMMI_DialItem>(10);
    dial->bounds = QRect(QPoint(10, 10), QPoint(110, 110));
    dial->needleLength = 40;
    dial->needleWidth = 3;
    // A coil shown by bitmap files that are missing: "?" after a failed poll, then the placeholder.
    auto* coil = add<CMMI_DiscreteItem>(1);
    coil->request.functionCode = PointType::CoilStatus;
    coil->useBitmap = 1;
    coil->zeroText = QStringLiteral("/no/zero.bmp");
    coil->oneText = QStringLiteral("/no/one.bmp");
    ItemDrawing::reloadResources(*coil);
    coil->bounds = QRect(QPoint(130, 10), QPoint(170, 50));
    // A trend whose third poll failed.
    auto* trend = static_cast<CMMI_TrendItem*>(doc.formItems().append(std::make_unique<CMMI_TrendItem>()));
    trend->bounds = QRect(QPoint(190, 10), QPoint(390, 110));
    trend->maxPoints = 8;
    trend->pens[0].enabled = 1;
    trend->pens[0].request.address = 20;
    trend->pens[0].lineWidth = 2;

    const auto poll = [&](std::vector<quint16> dialWord, int coilCode) {
        screen.poller().tick();
        answerHead(plc, std::move(dialWord));
        answerHead(plc, {1}, coilCode);
        return screen.render();
    };
    const QColor needle = Colour::toQColor(dial->needleColor);
    // The first pass gives the dial 0 and makes the coil's poll time out.
    QImage before = poll({0}, Completion::Timeout);
    // The dial's centre is (60, 60) and its needle is 40 long, so at zero the needle covers (35,
    // 60) on the left. At full scale it covers (85, 60) on the right.
    EXPECT_EQ(before.pixelColor(35, 60), needle) << "the needle at zero points left";
    const QImage after = poll({100}, Completion::Success);
    EXPECT_EQ(after.pixelColor(85, 60), needle) << "the needle at full scale points right";
    EXPECT_NE(after.pixelColor(35, 60), needle) << "the old needle is gone";

    CModbusMsg sample = trend->pens[0].request;
    // The samples are 40, 48, 56, 64, 72 and 80. The third is marked as timed out, and the others
    // are marked 0.
    const qint32 codes[] = {0, 0, Completion::Timeout, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        sample.completionCode = codes[k];
        sample.data[0] = quint16(40 + 8 * k);
        trend->takeSample(sample);
    }
    const QImage shown = screen.render();
    // The image is saved for inspection; no pixel of it is checked.
    saveShot(shown, "form-items-redrawn");
}

TEST_F(FormScreenTest, LockedFormTakesOnlyHotTextPressesAndWrites)
{
    auto* reg = add<CMMI_RegisterItem>(10);
    reg->bounds = QRect(10, 10, 60, 20);
    reg->writeEnabled = 1;
    auto* hot = addHotText(QRect(10, 100, 80, 30));
    // One empty password locks the form at once, with no second entry.
    formPrompter.passwords = {QString()};
    screen.lock();
    ASSERT_TRUE(doc.formLocked());
    // Clearing the modified flag lets the test show that presses and writes on a locked form leave
    // it clean.
    doc.setModified(false);

    screen.press(QPoint(20, 15));
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::Idle);
    EXPECT_EQ(reg->selected, 0);
    screen.release(QPoint(20, 15));

    screen.press(QPoint(20, 110));
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::HotTextPressed);
    EXPECT_EQ(hot->selected, 1);
    screen.render();
    // While the hot text is held, each render leaves it marked, so it stays drawn pressed.
    EXPECT_EQ(hot->needsRedraw, 1); // drawn pressed until let go
    // A press alone sends nothing; the write goes out on release.
    EXPECT_TRUE(library.sent.empty());
    screen.release(QPoint(20, 110));
    EXPECT_EQ(hot->selected, 0);
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent.back().op, "write");
    EXPECT_EQ(library.sent.back().header.function, 16);
    EXPECT_EQ(library.sent.back().header.address, 7);
    EXPECT_EQ(library.sent.back().words, std::vector<quint16>{99});
    EXPECT_FALSE(doc.isModified());
    answerHead(plc, {});
    // The answer to the form's write does not touch the document's definition request.
    EXPECT_EQ(doc.definition().completionCode, Completion::Uninitialized); // writes are no scan polls

    // A double-click writes a write-enabled value, locked or not (the value's box follows its text).
    formPrompter.values = {QStringLiteral("321")};
    // (12, 15) lies inside the register's box. The typed 321 goes out as a single-register write,
    // function 6.
    screen.doubleClick(QPoint(12, 15));
    ASSERT_EQ(library.sent.size(), 2u);
    EXPECT_EQ(library.sent.back().header.function, 6);
    EXPECT_EQ(library.sent.back().header.address, 10);
    EXPECT_EQ(library.sent.back().words, std::vector<quint16>{321});
    // The count includes both writes, with no scan tick in between.
    EXPECT_EQ(doc.pollCount(), 2);
}

TEST_F(FormScreenTest, AFormsWriteIsNoWriterRecord)
{
    // The document's writer has its own write out when a form's write, queued before it, completes:
    // the form's record goes to nobody (nothing on the form waits for it), and the writer keeps waiting
    // for its own.
    CScanWriter& writer = doc.workers().get<CScanWriter>();
    std::vector<qint32> writesDone;
    QObject::connect(&writer, &CScanWriter::writeDone, [&](qint32 code) { writesDone.push_back(code); });
    auto* reg = add<CMMI_RegisterItem>(10);
    reg->bounds = QRect(10, 10, 60, 20);
    reg->writeEnabled = 1;
    formPrompter.values = {QStringLiteral("321")};
    // The form's write goes on the link first. The writer's write is then queued behind it.
    screen.doubleClick(QPoint(12, 15));
    CWriteRequest request;
    request.functionCode = FunctionCode::WriteSingleRegister;
    request.address = 30;
    request.quantity = 1;
    request.words = {5};
    ASSERT_TRUE(writer.write(request, QStringLiteral("PLC")));
    ASSERT_EQ(library.sent.size(), 1u) << "one request at a time on the link; the writer's is queued";

    // This non-success answer completes the form's write, not the writer's. So no writeDone is
    // emitted and the writer stays out.
    answerHead(plc, {}, 2);
    EXPECT_TRUE(writer.isWriteOut());
    EXPECT_TRUE(writer.isWaiting());
    EXPECT_TRUE(writesDone.empty());

    // The next answer is the writer's own, which ends its wait with a single Success.
    answerHead(plc, {});
    EXPECT_FALSE(writer.isWriteOut());
    EXPECT_FALSE(writer.isWaiting());
    EXPECT_EQ(writesDone, std::vector<qint32>{Completion::Success});
}

TEST_F(FormScreenTest, EditModeClickOnAHotTextAlsoSendsItsWrite)
{
    auto* hot = addHotText(QRect(10, 100, 80, 30));
    screen.press(QPoint(20, 110));
    // On an unlocked form a press selects the hot text as an item, ItemPressed, rather than
    // HotTextPressed.
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::ItemPressed);
    EXPECT_EQ(hot->selected, 1);
    screen.release(QPoint(20, 110));
    EXPECT_EQ(library.sent.size(), 1u);
    // The release still sends the hot text's write, and on an unlocked form it also marks the
    // document modified.
    EXPECT_TRUE(doc.isModified());
    // A click on nothing does nothing.
    doc.setModified(false);
    screen.press(QPoint(300, 250));
    screen.release(QPoint(300, 250));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(library.sent.size(), 1u);
}

TEST_F(FormScreenTest, LockAndUnlock)
{
    struct Step
    {
        bool lock;
        std::vector<QString> entries; // empty: the dialog is cancelled
        bool lockedAfter;
        const char* message;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"an empty password locks at once and unlocks without asking",
         {{true, {QString()}, true, nullptr}, {false, {}, false, nullptr}}},
        {"a second entry differing in case fails",
         {{true,
           {QStringLiteral("abc"), QStringLiteral("ABC")},
           false,
           "Password Entry Verification Failed"}}},
        {"cancel at either entry leaves the form unlocked",
         {{true, {}, false, nullptr}, {true, {QStringLiteral("abc")}, false, nullptr}}},
        {"the right password unlocks, a wrong one does not",
         {{true, {QStringLiteral("abc"), QStringLiteral("abc")}, true, nullptr},
          {false, {QStringLiteral("abd")}, true, "Incorrect Password!"},
          {false, {}, true, nullptr},
          {false, {QStringLiteral("abc")}, false, nullptr}}},
    };
    for (const Case& c : cases) {
        // Each case starts unlocked with no password, whatever the last case left.
        doc.setFormLock(false, QString());
        for (const Step& step : c.steps) {
            prompter.messages.clear();
            // Each entry answers one password prompt in turn. Once the entries run out, the next
            // prompt counts as cancelled.
            formPrompter.passwords.assign(step.entries.begin(), step.entries.end());
            if (step.lock)
                screen.lock();
            else
                screen.unlock();
            EXPECT_EQ(doc.formLocked(), step.lockedAfter) << c.name;
            EXPECT_EQ(prompter.messages,
                      step.message ? QStringList{QString::fromLatin1(step.message)} : QStringList())
                << c.name;
        }
    }
    // Title 0 is the first case's single prompt. Titles 1 and 2 are the second case's entry and
    // confirmation, from the "abc" and "ABC" attempt.
    EXPECT_EQ(
        formPrompter.passwordTitles.mid(1, 2),
        (QStringList{QStringLiteral("Enter Password"), QStringLiteral("ReEnter Password for Verification")}));
    EXPECT_EQ(doc.formPassword(), QStringLiteral("abc"));
    EXPECT_FALSE(doc.isModified()); // the lock state reaches the file with the next save
}

TEST_F(FormScreenTest, PrintsItsItemsScaledToThePage)
{
    // The scale is the page width divided by the screen width, rounded down: 4960 / 400 = 12.4,
    // giving 12. A zero width gives 1, and a page narrower than the screen also gives 1.
    EXPECT_EQ(CFormScreen::printScale(4960, 400), 12);
    EXPECT_EQ(CFormScreen::printScale(4960, 0), 1);
    EXPECT_EQ(CFormScreen::printScale(100, 400), 1);

    auto* reg = add<CMMI_RegisterItem>(10);
    reg->bounds = QRect(10, 10, 60, 20);
    // 1234 with two decimal places prints as 12.34.
    reg->decimalPlaces = 2;
    reg->request.completionCode = Completion::Success;
    reg->request.data[0] = 1234;
    auto text = std::make_unique<CMMI_TxtItem>();
    text->text = QStringLiteral("Boiler pressure");
    text->bounds = QRect(10, 40, 100, 20);
    doc.formItems().append(std::move(text));
    addHotText(QRect(10, 100, 80, 30));
    add<CMMI_RegisterItem>(11)->bounds = QRect(200, 10, 20, 20); // no answer yet: "?"

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        screen.print(painter, printer.width());
    }
    QProcess text2;
    text2.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Reading the text back from the page needs the pdftotext tool installed.
    ASSERT_TRUE(text2.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    const QString page = QString::fromUtf8(text2.readAllStandardOutput());
    EXPECT_TRUE(page.contains(QStringLiteral("12.34"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Boiler pressure"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Start"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("?"))) << page.toStdString();
}

} // namespace
