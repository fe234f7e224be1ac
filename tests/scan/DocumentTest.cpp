/*
 * Drives the scan document through gtest fixtures that join a fake library, a connection list and
 * a document host, then run documents, views and a scan cycle against them. The open helper adds a
 * named connection to the list and tells the host about it, so documents can take it. The answer
 * helper queues a fake library answer and then fires the connection's completion notification,
 * which completes the head of that connection's queue. RecordingView keeps every hint a document
 * sends, and ReturnedRecords keeps every record handed back to an issuer. PollCycleTest adds a
 * scan cycle whose view of window visibility is a plain flag.
 */
#include "scan/Quorvel64Doc.h"

#include "link/RequestIssuer.h"
#include "link/RequestKinds.h"
#include "scan/ScanCycle.h"
#include "support/DocumentSetup.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"

#include "link/FakeLibrary.h"
#include "scan/DocumentFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Registers with the document when built and leaves it when destroyed, so it must not outlive the
// document it was given.
class RecordingView : public CDocumentView
{
public:
    explicit RecordingView(CQuorvel64Doc& doc) : m_doc(doc) { m_doc.addView(this); }
    ~RecordingView() override { m_doc.removeView(this); }

    // The hint is stored before the optional hook runs, so a hook sees the current hint already in
    // the list.
    void onUpdate(int hint) override
    {
        hints.push_back(hint);
        if (hint == UpdateHint::NewData)
            outstanding = false;
        if (onHint)
            onHint(hint);
    }

    std::vector<int> hints;
    bool outstanding = false;
    // Lets a test read document state at the moment a hint arrives, or act on it, as the
    // connection-loss and view-removal tests do.
    std::function<void(int)> onHint;

private:
    CQuorvel64Doc& m_doc;
};

// An issuer that keeps what comes back.
class ReturnedRecords : public CRequestIssuer
{
public:
    // Takes ownership of each returned record in arrival order; tests compare the stored pointers
    // with the ones they submitted to prove the same record came back.
    void requestReturned(std::unique_ptr<CModbusMsg> record) override
    {
        records.push_back(std::move(record));
    }

    std::vector<std::unique_ptr<CModbusMsg>> records;
};

class DocumentTest : public ::testing::Test
{
protected:
    // Each call takes the fake library's next handle and then increments it, so no two connections
    // in one test share a handle. The host hears of the connection only after the list holds it,
    // which is what lets open documents bind to it.
    CConnect* open(const QString& name, int protocol = 1)
    {
        CConnectionSettings settings;
        settings.name = name;
        settings.protocol = protocol;
        CConnect* c = list.add(settings, library.nextHandle++);
        host.adoptConnection(name);
        return c;
    }

    // The library's answer to the head of the connection's queue, as the completion notification brings it.
    void answer(CConnect* c, int result, const MbRequestHeader& header, std::vector<quint16> words = {},
                quint32 trafficCount = 0)
    {
        // The answer must be in the fake library before requestDone runs, since that notification
        // is what consumes it; trafficCount is passed through as the amount of traffic the
        // completion reports.
        library.answers.push_back({result, header, std::move(words), {}});
        c->requestDone(0, trafficCount);
    }

    // Building the answer's header from a record makes the answer match that record's block; the
    // stale-answer test instead keeps a header taken before an edit so that it no longer matches.
    static MbRequestHeader headerOf(const CModbusMsg& r)
    {
        return {r.slave, r.functionCode, r.address, r.quantity};
    }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
};

// Owner ids come from a counter that moves up by one per document, and the definition carries its
// document's owner id.
TEST_F(DocumentTest, ConstructionTakesCounterDefaultsAndKind)
{
    CQuorvel64Doc first(host);
    CQuorvel64Doc second(host);
    EXPECT_EQ(second.ownerId(), first.ownerId() + 1);
    EXPECT_EQ(first.definition().ownerId, first.ownerId());
    const CModbusMsg& d = first.definition();
    EXPECT_EQ(d.slave, 1);
    EXPECT_EQ(d.functionCode, 1);
    EXPECT_EQ(d.address, 1);
    EXPECT_EQ(d.quantity, 100);
    EXPECT_EQ(d.completionCode, 270);
    EXPECT_EQ(d.kind, RequestKind::ScanPoll);
    EXPECT_EQ(first.scanRate(), 1000);
    EXPECT_EQ(first.display().displayFormat, 2);
    EXPECT_EQ(first.display().backgroundColour, 0xC0C0C0u);
    EXPECT_EQ(first.display().statusColour, 0x0000FFu);
    EXPECT_EQ(first.display().foregroundColour, 0u);
    EXPECT_EQ(first.display().font.height, -13);
    EXPECT_FALSE(first.isCustomForm());
    EXPECT_EQ(first.traffic().trafficCapacity, 1024);

    // The kind given at construction is what isCustomForm reports; the default is a plain
    // document.
    CQuorvel64Doc form(host, CQuorvel64Doc::Kind::CustomForm);
    EXPECT_TRUE(form.isCustomForm());
}

// A destroyed document's id is not handed out again: the next document takes the id after it, and
// the list no longer finds an owner under the old id.
TEST_F(DocumentTest, OwnerIdsAreNotReused)
{
    qint32 closed = 0;
    {
        CQuorvel64Doc doc(host);
        closed = doc.ownerId();
    }
    CQuorvel64Doc next(host);
    EXPECT_EQ(next.ownerId(), closed + 1);
    EXPECT_EQ(list.findOwner(closed), nullptr);
    EXPECT_EQ(list.findOwner(next.ownerId()), &next);
}

// A document with no connection shows the not-connected title and takes the next connection
// opened, rebuilding its title from that connection's name.
TEST_F(DocumentTest, TitleFollowsTheConnection)
{
    CQuorvel64Doc doc(host);
    doc.onNewDocument(QStringLiteral("Quorvel1"));
    EXPECT_EQ(doc.title(), QStringLiteral("Quorvel1 (Not Connected)"));
    open(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(doc.connectionName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(doc.title(), QStringLiteral("Quorvel1 (127.0.0.1)"));
}

// With several connections already open, a new document binds to the one opened last, here
// "second".
TEST_F(DocumentTest, NewDocumentTakesTheConnectionOpenedLast)
{
    open(QStringLiteral("first"));
    open(QStringLiteral("second"));
    CQuorvel64Doc doc(host);
    doc.onNewDocument(QStringLiteral("Quorvel2"));
    EXPECT_EQ(doc.title(), QStringLiteral("Quorvel2 (second)"));
}

// Only documents on the lost connection change: they get code 266 and exactly one hint, while the
// other document keeps code 270, its title and an empty hint list.
TEST_F(DocumentTest, LosingAConnectionTouchesOnlyItsDocuments)
{
    open(QStringLiteral("a"));
    CQuorvel64Doc onA(host);
    onA.onNewDocument(QStringLiteral("A"));
    open(QStringLiteral("b"));
    CQuorvel64Doc onB(host);
    onB.onNewDocument(QStringLiteral("B"));
    RecordingView viewA(onA);
    RecordingView viewB(onB);
    QString nameDuringHint;
    // Captures the connection name at the time of the hint, to show views are told before the
    // document forgets the name.
    viewA.onHint = [&](int) { nameDuringHint = onA.connectionName(); };

    // The connection leaves the list first, and the host is told afterwards.
    list.closeByName(QStringLiteral("a"));
    host.loseConnection(QStringLiteral("a"));
    EXPECT_EQ(onA.definition().completionCode, 266);
    EXPECT_EQ(viewA.hints, std::vector<int>{1});
    EXPECT_EQ(nameDuringHint, QStringLiteral("a")); // hint before the name is emptied
    EXPECT_EQ(onA.title(), QStringLiteral("A (Not Connected)"));
    EXPECT_EQ(onB.definition().completionCode, 270);
    EXPECT_TRUE(viewB.hints.empty());
    EXPECT_EQ(onB.title(), QStringLiteral("B (b)"));
}

// A document that lost its connection takes only a connection of that name again; one that never had
// a connection takes the next one made. Its file keeps the name it belongs to.
TEST_F(DocumentTest, ALostConnectionIsTakenBackOnlyByName)
{
    // "never" is made before any connection exists, so it takes "slave A" when that opens;
    // "restored" holds a name that is not open and keeps it.
    CQuorvel64Doc never(host);
    never.onNewDocument(QStringLiteral("N"));
    open(QStringLiteral("slave A"));
    CQuorvel64Doc onA(host);
    onA.onNewDocument(QStringLiteral("A"));
    CQuorvel64Doc restored(host);
    restored.restoreConnectionName(QStringLiteral("Demo slave"));
    EXPECT_EQ(never.connectionName(), QStringLiteral("slave A"));

    // After the loss, onA shows not-connected yet still reports the bound name, and its file
    // record keeps that name.
    list.closeByName(QStringLiteral("slave A"));
    host.loseConnection(QStringLiteral("slave A"));
    EXPECT_EQ(onA.title(), QStringLiteral("A (Not Connected)"));
    EXPECT_EQ(onA.boundConnectionName(), QStringLiteral("slave A"));
    EXPECT_EQ(CDocumentFile::fromDocument(onA).connectionName, QStringLiteral("slave A"))
        << "kept in its file";

    // "fresh" never had a connection, so it alone takes RTU7; onA and "never" both lost "slave A"
    // and stay empty, and "restored" keeps its own name.
    CQuorvel64Doc fresh(host);
    fresh.onNewDocument(QStringLiteral("F"));
    open(QStringLiteral("RTU7"));
    EXPECT_EQ(onA.connectionName(), QString()) << "another device is not taken";
    EXPECT_EQ(onA.title(), QStringLiteral("A (Not Connected)"));
    EXPECT_EQ(never.connectionName(), QString());
    EXPECT_EQ(restored.connectionName(), QStringLiteral("Demo slave"));
    EXPECT_EQ(fresh.connectionName(), QStringLiteral("RTU7")) << "a document that never had one";

    // Reopening a connection of the lost name gives it back to every document that lost it, and
    // their titles are rebuilt.
    open(QStringLiteral("slave A"));
    EXPECT_EQ(onA.title(), QStringLiteral("A (slave A)"));
    EXPECT_EQ(never.connectionName(), QStringLiteral("slave A"));
    EXPECT_EQ(restored.connectionName(), QStringLiteral("Demo slave"));
}

// A custom form takes the connection like any document, but its title stays exactly as given.
TEST_F(DocumentTest, CustomFormTitleIsNotRebuilt)
{
    CQuorvel64Doc form(host, CQuorvel64Doc::Kind::CustomForm);
    form.onNewDocument(QStringLiteral("Form1"));
    open(QStringLiteral("c"));
    EXPECT_EQ(form.connectionName(), QStringLiteral("c"));
    EXPECT_EQ(form.title(), QStringLiteral("Form1"));
}

// Each display command sends views one hint, here the sequence 108, 108, 108, 106, 107, and also
// becomes the default for documents made later. Of these commands, only the status colour marks
// the document modified.
TEST_F(DocumentTest, DisplayCommandsUpdateTheDefaults)
{
    CQuorvel64Doc doc(host);
    RecordingView view(doc);
    doc.setDisplayFormat(DisplayFormat::DoubleMsrf);
    doc.toggleHexAddresses();
    doc.setShowTraffic(true);
    doc.setStatusColour(0x00FF00);
    CFontRecord font;
    font.height = -20;
    doc.setDisplayFont(font);
    EXPECT_EQ(view.hints, (std::vector<int>{108, 108, 108, 106, 107}));
    EXPECT_TRUE(doc.isModified()); // the colour command only

    // A document made after the commands starts with the changed format, hex and traffic flags,
    // colour and font, and is not modified.
    CQuorvel64Doc next(host);
    EXPECT_EQ(next.display().displayFormat, 6);
    EXPECT_EQ(next.display().hexAddresses, 1);
    EXPECT_EQ(next.display().showTraffic, 1);
    EXPECT_EQ(next.display().statusColour, 0x00FF00u);
    EXPECT_EQ(next.display().font.height, -20);
    EXPECT_FALSE(next.isModified());
}

// The font, format and hex-address commands alone leave the document unmodified.
TEST_F(DocumentTest, FontAndOptionCommandsLeaveTheDocumentUnmodified)
{
    CQuorvel64Doc doc(host);
    doc.setDisplayFont(CFontRecord());
    doc.setDisplayFormat(1);
    doc.toggleHexAddresses();
    EXPECT_FALSE(doc.isModified());
}

// On a connection opened with protocol 3, only format codes 1, 2 and 7 are enabled. The FloatMsrf
// format that was set shows as checked under none of the greyed codes, and after Integer is set,
// code 7 is checked.
TEST_F(DocumentTest, LongRegisterConnectionsGreyTheWideFormats)
{
    open(QStringLiteral("enron"), 3);
    CQuorvel64Doc doc(host);
    doc.onNewDocument(QStringLiteral("E"));
    doc.setDisplayFormat(DisplayFormat::FloatMsrf);
    for (int code : {0, 3, 4, 5, 6, 8, 9, 10, 11}) {
        EXPECT_FALSE(doc.isFormatEnabled(code)) << code;
        EXPECT_FALSE(doc.isFormatChecked(code)) << code;
    }
    for (int code : {1, 2, 7})
        EXPECT_TRUE(doc.isFormatEnabled(code)) << code;
    doc.setDisplayFormat(DisplayFormat::Integer);
    EXPECT_TRUE(doc.isFormatChecked(7));

    // "none" names no connection in the list, so this document is not limited: code 4 is enabled
    // and checked, and code 3 is not checked.
    CQuorvel64Doc plain(host);
    plain.setConnectionName(QStringLiteral("none"));
    plain.setDisplayFormat(DisplayFormat::FloatMsrf);
    EXPECT_TRUE(plain.isFormatEnabled(4));
    EXPECT_TRUE(plain.isFormatChecked(4));
    EXPECT_FALSE(plain.isFormatChecked(3));

    // A custom form has format code 2 disabled even without a connection.
    CQuorvel64Doc form(host, CQuorvel64Doc::Kind::CustomForm);
    EXPECT_FALSE(form.isFormatEnabled(2));
}

// --- poll cycle

class PollCycleTest : public DocumentTest
{
protected:
    // The connection is opened before the document, so onNewDocument binds it to "line". The
    // document definition is then set to slave 7, function 3, address 10 and quantity 2, which the
    // tests check in sent headers.
    PollCycleTest()
    {
        line = open(QStringLiteral("line"));
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->onNewDocument(QStringLiteral("Q"));
        view = std::make_unique<RecordingView>(*doc);
        cycle = std::make_unique<CScanCycle>(*doc);
        // The cycle asks this probe whether its window is shown, so the tick helper's argument
        // decides visibility.
        cycle->setVisibilityProbe([this] { return visible; });
        DocumentSetup::define(*doc, [](CModbusMsg& d) {
            d.slave = 7;
            d.functionCode = 3;
            d.address = 10;
            d.quantity = 2;
        });
    }
    // Releases the cycle first, then the view, then the document, so each goes while the document
    // it refers to still exists.
    ~PollCycleTest() override
    {
        cycle.reset();
        view.reset();
        doc.reset();
    }

    // Returns the cycle's own result, which is true when a poll was handed to the library; this
    // includes one the library refused at once.
    bool tick(bool shown = true)
    {
        visible = shown;
        return cycle->tick();
    }

    CConnect* line = nullptr;
    std::unique_ptr<CQuorvel64Doc> doc;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<CScanCycle> cycle;
    bool visible = true;
};

// A tick sends the definition's header as a "poll" and marks the window outstanding. The matching
// answer then clears the outstanding state, copies the words into the definition's data, sets code
// 0, keeps the owner id and sends one hint of 1.
TEST_F(PollCycleTest, TickSendsACopyOfTheDefinition)
{
    EXPECT_TRUE(tick());
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(library.sent[0].op, "poll");
    EXPECT_EQ(library.sent[0].header.slave, 7);
    EXPECT_EQ(library.sent[0].header.function, 3);
    EXPECT_EQ(library.sent[0].header.address, 10);
    EXPECT_EQ(library.sent[0].header.quantity, 2);
    EXPECT_TRUE(cycle->isOutstanding());
    EXPECT_EQ(doc->pollCount(), 1);

    answer(line, 0, headerOf(doc->definition()), {0x4148, 0x0001});
    EXPECT_EQ(view->hints, std::vector<int>{1});
    EXPECT_FALSE(cycle->isOutstanding());
    EXPECT_EQ(doc->responseCount(), 1);
    EXPECT_EQ(doc->definition().completionCode, 0);
    EXPECT_EQ(doc->definition().data[0], 0x4148);
    EXPECT_EQ(doc->definition().data[1], 0x0001);
    EXPECT_EQ(doc->definition().ownerId, doc->ownerId());
}

// With the window hidden the tick sends nothing, counts nothing and leaves the initial code 270.
TEST_F(PollCycleTest, HiddenWindowIssuesNoPolls)
{
    EXPECT_FALSE(tick(false));
    EXPECT_TRUE(library.sent.empty());
    EXPECT_EQ(doc->pollCount(), 0);
    EXPECT_EQ(doc->definition().completionCode, 270);
}

// While a poll is out, further ticks return false and send nothing. An error answer (263) frees
// the window and is stored as the code, but is not counted as a response.
TEST_F(PollCycleTest, OnePollInFlightPerWindow)
{
    ASSERT_TRUE(tick());
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(tick());
    EXPECT_EQ(library.sent.size(), 1u);
    EXPECT_EQ(doc->pollCount(), 1);
    answer(line, 263, headerOf(doc->definition()));
    EXPECT_EQ(doc->definition().completionCode, 263);
    EXPECT_EQ(doc->responseCount(), 0);
    ASSERT_TRUE(tick());
    EXPECT_EQ(doc->pollCount(), 2);
}

// A connection name missing from the list gives code 266 with no hint and no send.
TEST_F(PollCycleTest, NotConnectedSetsCode266WithoutHint)
{
    doc->setConnectionName(QStringLiteral("elsewhere"));
    EXPECT_FALSE(tick());
    EXPECT_EQ(doc->definition().completionCode, 266);
    EXPECT_TRUE(view->hints.empty());
    EXPECT_TRUE(library.sent.empty());

    // A terminated link no longer counts as open.
    doc->setConnectionName(QStringLiteral("line"));
    // A connection whose handle has been invalidated counts as not open, even though it is still
    // in the list.
    line->invalidateHandle();
    EXPECT_FALSE(tick());
    EXPECT_EQ(doc->definition().completionCode, 266);
}

// The address edit while the poll is out sends an Address hint and clears the data (55 becomes 0).
// The answer for the old header is then marked 267, brings none of its words, and still counts as
// a response and sends NewData. The next tick polls the new address.
TEST_F(PollCycleTest, AnswerToAnOldDefinitionSets267AndBringsNoData)
{
    DocumentSetup::define(*doc, [](CModbusMsg& d) { d.data[0] = 55; });
    ASSERT_TRUE(tick());
    const MbRequestHeader old = headerOf(doc->definition());
    doc->setStartAddress(20); // definition bar edit while the poll is out
    answer(line, 0, old, {1, 2});
    EXPECT_EQ(doc->definition().completionCode, 267);
    EXPECT_EQ(doc->definition().data[0], 0) << "the old block's values stay away";
    EXPECT_EQ(doc->responseCount(), 1); // a valid response all the same
    EXPECT_EQ(view->hints, (std::vector<int>{UpdateHint::Address, UpdateHint::NewData}));
    ASSERT_TRUE(tick());
    EXPECT_EQ(library.sent.back().header.address, 20);
}

// For each kind of edit, a timeout on the same block keeps its values. An edit to another block
// resets the code to Completion::Uninitialized and zeroes the data, a refusal (code 2) keeps it
// zero, and only a good answer brings new words.
TEST_F(PollCycleTest, ANewBlockShowsNoValuesUntilItIsAnswered)
{
    struct Case
    {
        const char* edit;
        std::function<bool(CQuorvel64Doc&)> apply;
    };
    const std::vector<Case> cases = {
        {"slave", [](CQuorvel64Doc& d) { return d.setSlave(8); }},
        {"address", [](CQuorvel64Doc& d) { return d.setStartAddress(190); }},
        {"length", [](CQuorvel64Doc& d) { return d.setLength(150); }},
        {"point type", [](CQuorvel64Doc& d) { return d.setPointType(4); }},
        {"the whole definition",
         [](CQuorvel64Doc& d) {
             // These arguments describe a block different from the one defined at the start of the
             // loop.
             d.setDefinition(QStringLiteral("line"), 9, 3, 300, 5, 1000);
             return true;
         }},
    };
    for (const Case& c : cases) {
        // Redefining at the top of each pass puts every case on the same starting block, with
        // slave 7, address 10 and length 2.
        DocumentSetup::define(*doc, [](CModbusMsg& d) {
            d.slave = 7;
            d.functionCode = 3;
            d.address = 10;
            d.quantity = 2;
        });
        ASSERT_TRUE(tick()) << c.edit;
        answer(line, 0, headerOf(doc->definition()), {0x1111, 0x2222});
        ASSERT_EQ(doc->definition().data[0], 0x1111) << c.edit;

        // A failed poll of the same block keeps the values it had.
        ASSERT_TRUE(tick()) << c.edit;
        answer(line, Completion::Timeout, headerOf(doc->definition()));
        EXPECT_EQ(doc->definition().completionCode, Completion::Timeout) << c.edit;
        EXPECT_EQ(doc->definition().data[0], 0x1111) << c.edit;

        // Another block: nothing of the old one shows, as at the start.
        ASSERT_TRUE(c.apply(*doc)) << c.edit;
        EXPECT_EQ(doc->definition().completionCode, Completion::Uninitialized) << c.edit;
        EXPECT_EQ(doc->definition().data[0], 0) << c.edit;
        EXPECT_EQ(doc->definition().data[1], 0) << c.edit;

        // The new block refused: still no values.
        ASSERT_TRUE(tick()) << c.edit;
        answer(line, 2, headerOf(doc->definition()));
        EXPECT_EQ(doc->definition().completionCode, 2) << c.edit;
        EXPECT_EQ(doc->definition().data[0], 0) << c.edit;

        // Answered: its own values.
        ASSERT_TRUE(tick()) << c.edit;
        answer(line, 0, headerOf(doc->definition()), {0x0303, 0x0404});
        EXPECT_EQ(doc->definition().data[0], 0x0303) << c.edit;
    }
}

// When the library refuses the submit with 260, the tick still returns true but nothing is
// outstanding. The code is 260 with one hint, no poll is counted, and the next tick can send
// again.
TEST_F(PollCycleTest, LibraryRefusingAtOnceReleasesTheWindow)
{
    library.submitResults.push_back(260);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(cycle->isOutstanding());
    EXPECT_EQ(doc->definition().completionCode, 260);
    EXPECT_EQ(doc->pollCount(), 0);
    EXPECT_EQ(view->hints, std::vector<int>{1});
    EXPECT_TRUE(tick());
    EXPECT_TRUE(cycle->isOutstanding());
}

// The hook reads how much traffic is held when the completion hint arrives, which proves the eight
// entries were added before views were told.
TEST_F(PollCycleTest, TrafficReachesTheRingBeforeTheCompletion)
{
    int heldAtHint = -1;
    view->onHint = [&](int) { heldAtHint = doc->traffic().held(); };
    int shift = -1;
    // Reports the shift value from the trafficAppended signal; it is 0 here because the ring
    // starts empty.
    QObject::connect(doc.get(), &CQuorvel64Doc::trafficAppended, [&](int s) { shift = s; });
    ASSERT_TRUE(tick());
    answer(line, 0, headerOf(doc->definition()), {1, 2}, 8);
    EXPECT_EQ(heldAtHint, 8);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(doc->traffic().directionAt(1), 1); // the fake alternates directions
}

// Resetting all counters through the host zeroes the poll and response counts, empties the traffic
// ring and sends hint 112 last.
TEST_F(PollCycleTest, ResetCountersEmptiesTrafficAndSendsHint112)
{
    ASSERT_TRUE(tick());
    answer(line, 0, headerOf(doc->definition()), {1, 2}, 8);
    host.resetAllCounters();
    EXPECT_EQ(doc->pollCount(), 0);
    EXPECT_EQ(doc->responseCount(), 0);
    EXPECT_EQ(doc->traffic().held(), 0);
    EXPECT_EQ(view->hints.back(), 112);
}

// Four ticks per answer: only the first of each group sends, so three answers give three polls and
// three responses. The host's totals match because this is its only document.
TEST_F(PollCycleTest, RateShorterThanAnswersCountsOnePollPerAnswer)
{
    for (int answerNo = 0; answerNo < 3; ++answerNo) {
        for (int k = 0; k < 4; ++k)
            tick();
        answer(line, 0, headerOf(doc->definition()), {1, 2});
    }
    EXPECT_EQ(doc->pollCount(), 3);
    EXPECT_EQ(doc->responseCount(), 3);
    EXPECT_EQ(host.totalPolls(), 3);
    EXPECT_EQ(host.totalResponses(), 3);
}

// --- completion entry for the other kinds

TEST_F(PollCycleTest, IssuerHeldKindsSendTheirHints)
{
    struct Case
    {
        RequestKind kind;
        qint32 transparent;
        int hint;
        int responses;
    };
    const std::vector<Case> cases = {
        {RequestKind::ScanWrite, 0, 109, 1},
        {RequestKind::UserCommand, 1, 110, 0},
        {RequestKind::ScriptCommand, 1, 111, 0},
        {RequestKind::FormWrite, 0, 109, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RequestKinds::name(c.kind));
        doc->resetCounters();
        view->hints.clear();
        ReturnedRecords issuer;
        auto record = std::make_unique<CModbusMsg>();
        record->kind = c.kind;
        record->connectionName = QStringLiteral("line");
        record->functionCode = 6;
        record->quantity = 1;
        // Transparent records carry a raw block: a 4-byte request and a response area of the full
        // raw size.
        if (c.transparent) {
            record->createRawBlock();
            record->transparent = 1;
            record->requestLength = 4;
            record->responseCapacity = CModbusMsg::RawAreaSize;
        }
        const CModbusMsg* sent = record.get();
        const MbRequestHeader header = headerOf(*record);
        ASSERT_TRUE(doc->submit(record, &issuer));
        EXPECT_FALSE(record) << "taken";
        EXPECT_EQ(doc->pollCount(), c.transparent ? 0 : 1);
        // The answer brings raw bytes rather than words, so it is queued by hand and the
        // completion fired directly instead of through the answer helper.
        library.answers.push_back({0, header, {}, {0x01, 0x06}});
        line->requestDone(0, 0);
        ASSERT_EQ(issuer.records.size(), 1u);
        EXPECT_EQ(issuer.records[0].get(), sent) << "the issuer gets its own record back";
        EXPECT_EQ(issuer.records[0]->ownerId, doc->ownerId());
        EXPECT_EQ(issuer.records[0]->completionCode, 0);
        EXPECT_EQ(view->hints, std::vector<int>{c.hint});
        EXPECT_EQ(doc->responseCount(), c.responses);
        EXPECT_EQ(doc->definition().completionCode, 270);
    }
}

// submitCopy queues a copy of the item under the given kind, and each copy goes back to its own
// receiver. The automation answer sends no hint; the form and trend answers each send hint 1. All
// three copies count as polls, and only the two good answers count as responses.
TEST_F(PollCycleTest, QueueKindsGoToTheirReceivers)
{
    ReturnedRecords automation;
    ReturnedRecords form;
    ReturnedRecords trend;

    CModbusMsg item;
    item.connectionName = QStringLiteral("line");
    item.functionCode = 4;
    item.address = 100;
    item.quantity = 1;
    ASSERT_TRUE(doc->submitCopy(item, RequestKind::AutomationRequest, &automation));
    answer(line, 0, headerOf(item), {9});
    ASSERT_TRUE(doc->submitCopy(item, RequestKind::FormItemPoll, &form));
    // The same item again while the first copy is queued: refused and discarded.
    EXPECT_FALSE(doc->submitCopy(item, RequestKind::FormItemPoll, &form));
    answer(line, 2, headerOf(item));
    ASSERT_TRUE(doc->submitCopy(item, RequestKind::TrendPoll, &trend));
    answer(line, 0, headerOf(item), {3});

    ASSERT_EQ(automation.records.size(), 1u);
    EXPECT_EQ(automation.records[0]->data[0], 9);
    ASSERT_EQ(form.records.size(), 1u);
    EXPECT_EQ(form.records[0]->completionCode, 2);
    ASSERT_EQ(trend.records.size(), 1u);
    EXPECT_EQ(trend.records[0]->data[0], 3);
    EXPECT_EQ(view->hints, (std::vector<int>{1, 1}));
    EXPECT_EQ(doc->pollCount(), 3);
    EXPECT_EQ(doc->responseCount(), 2);
    EXPECT_EQ(doc->definition().completionCode, 270);
}

// Even-numbered records go to "first" and odd ones to "second", so each issuer must receive
// exactly its two pointers in completion order.
TEST_F(PollCycleTest, EachRecordGoesBackToTheIssuerItCarries)
{
    // Two issuers of one kind (two writers of one document, say): each gets its own records, in the
    // order the queue completes them, and nothing of the other's.
    ReturnedRecords first;
    ReturnedRecords second;
    std::vector<const CModbusMsg*> sent;
    for (int i = 0; i < 4; ++i) {
        auto record = std::make_unique<CModbusMsg>();
        record->kind = RequestKind::ScanWrite;
        record->connectionName = QStringLiteral("line");
        record->functionCode = 6;
        record->address = static_cast<quint16>(20 + i);
        record->quantity = 1;
        sent.push_back(record.get());
        ASSERT_TRUE(doc->submit(record, i % 2 == 0 ? &first : &second));
    }
    for (const CModbusMsg* r : sent)
        answer(line, 0, headerOf(*r));
    ASSERT_EQ(first.records.size(), 2u);
    ASSERT_EQ(second.records.size(), 2u);
    EXPECT_EQ(first.records[0].get(), sent[0]);
    EXPECT_EQ(first.records[1].get(), sent[2]);
    EXPECT_EQ(second.records[0].get(), sent[1]);
    EXPECT_EQ(second.records[1].get(), sent[3]);
}

// Per kind: the issuer is destroyed while its request is queued, and completion must call nobody
// and empty the queue. Views still get the kind's hint, where a hint of 0 in the table means no
// hint at all.
TEST_F(PollCycleTest, ARecordWhoseIssuerWentIsLetGo)
{
    // The issuer goes while its request is queued: nobody is called when the request completes (the
    // address sanitizer would see a call into the issuer that went), LeakSanitizer sees the record let
    // go, and the views still hear of the completion.
    struct CountingIssuer : CRequestIssuer
    {
        explicit CountingIssuer(int& calls) : calls(calls) {}
        void requestReturned(std::unique_ptr<CModbusMsg>) override { ++calls; }
        int& calls;
    };
    struct Case
    {
        RequestKind kind;
        int hint;
    };
    const std::vector<Case> cases = {
        {RequestKind::ScanWrite, 109}, {RequestKind::FormItemPoll, 1}, {RequestKind::AutomationRequest, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(RequestKinds::name(c.kind));
        view->hints.clear();
        int calls = 0;
        auto issuer = std::make_unique<CountingIssuer>(calls);
        auto record = std::make_unique<CModbusMsg>();
        record->kind = c.kind;
        record->connectionName = QStringLiteral("line");
        record->functionCode = 6;
        record->quantity = 1;
        const MbRequestHeader header = headerOf(*record);
        ASSERT_TRUE(doc->submit(record, issuer.get()));
        issuer.reset();
        answer(line, 0, header);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(line->queueSize(), 0);
        EXPECT_EQ(view->hints, c.hint ? std::vector<int>{c.hint} : std::vector<int>{});
    }
}

// The issuer destroys itself through its holder while taking its last record. Completion must not
// touch it afterwards, and views still get hint 111.
TEST_F(PollCycleTest, AnIssuerThatGoesInsideItsOwnReturnIsSafe)
{
    // A script link may end its run, and go, while it takes its last answer.
    struct SelfEnding : CRequestIssuer
    {
        explicit SelfEnding(std::unique_ptr<SelfEnding>& holder) : holder(holder) {}
        void requestReturned(std::unique_ptr<CModbusMsg> record) override
        {
            kept = std::move(record);
            holder.reset(); // `this` is gone from here on
        }
        std::unique_ptr<SelfEnding>& holder;
        std::unique_ptr<CModbusMsg> kept;
    };
    std::unique_ptr<SelfEnding> issuer;
    // The issuer keeps a reference to the very pointer that owns it, so resetting that pointer
    // inside requestReturned destroys the issuer.
    issuer = std::make_unique<SelfEnding>(issuer);
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::ScriptCommand;
    record->connectionName = QStringLiteral("line");
    record->functionCode = 6;
    record->quantity = 1;
    const MbRequestHeader header = headerOf(*record);
    ASSERT_TRUE(doc->submit(record, issuer.get()));
    answer(line, 0, header);
    EXPECT_FALSE(issuer);
    EXPECT_EQ(view->hints, std::vector<int>{111});
}

// A null issuer is accepted for a form write. The completion still sends hint 109 and leaves the
// definition's code untouched.
TEST_F(PollCycleTest, ARecordWithoutIssuerIsLetGo)
{
    // A form's writes: nobody waits for them, the views hear of them as of writes.
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::FormWrite;
    record->connectionName = QStringLiteral("line");
    record->functionCode = 6;
    record->quantity = 1;
    const MbRequestHeader header = headerOf(*record);
    ASSERT_TRUE(doc->submit(record, nullptr));
    answer(line, 0, header);
    EXPECT_EQ(view->hints, std::vector<int>{109});
    EXPECT_EQ(doc->definition().completionCode, 270) << "a write's answer is not the definition's";
}

// The document's own connection decides: with its name empty, both submit paths fail even though
// the record names the open "line". The record stays with the caller, marked 266, and nothing is
// sent, counted or returned.
TEST_F(PollCycleTest, SubmitWithoutOpenConnectionSets266)
{
    doc->setConnectionName(QString());
    ReturnedRecords issuer;
    auto record = std::make_unique<CModbusMsg>();
    record->kind = RequestKind::ScanWrite;
    record->connectionName =
        QStringLiteral("line"); // the item's own connection is open, the document's is not
    EXPECT_FALSE(doc->submit(record, &issuer));
    ASSERT_TRUE(record) << "not taken: still the caller's";
    EXPECT_EQ(record->completionCode, 266);
    EXPECT_FALSE(doc->submitCopy(*record, RequestKind::FormItemPoll, &issuer));
    EXPECT_TRUE(library.sent.empty());
    EXPECT_EQ(doc->pollCount(), 0);
    EXPECT_TRUE(issuer.records.empty());
}

// The first view destroys the second while handling a hint. Dispatch must survive that, leaving
// the recording view and the scan cycle registered.
TEST_F(PollCycleTest, ViewsMayLeaveWhileHandlingAHint)
{
    auto second = std::make_unique<RecordingView>(*doc);
    view->onHint = [&](int) { second.reset(); };
    doc->notifyViews(100);
    EXPECT_EQ(view->hints, std::vector<int>{100});
    EXPECT_EQ(doc->views().size(), 2u); // the recording view and the scan cycle
}

} // namespace
