// The workers of a scan document: one of each class, made on first use, gone before the document; the
// front ends drive the document's own.
#include "scan/DocumentWorkers.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/AutomationEngine.h"
#include "scan/AutomationTimer.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"
#include "scan/HeadlessPoller.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include "link/FakeLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

// A worker made from the document, that looks at the document as it goes.
class Watcher : public CDocumentView
{
public:
    explicit Watcher(CQuorvel64Doc& doc) : m_doc(doc) { m_doc.addView(this); }
    ~Watcher() override
    {
        // The document is whole: its definition and its list of views are still there.
        g_log.push_back("watcher slave " + std::to_string(m_doc.definition().slave));
        m_doc.removeView(this);
    }
    void onUpdate(int hint) override { hints.push_back(hint); }

    CQuorvel64Doc& document() const { return m_doc; }
    std::vector<int> hints;

private:
    CQuorvel64Doc& m_doc;
};

// A worker that needs another while it is made: that one is made first and goes after it.
class Dependent
{
public:
    explicit Dependent(CQuorvel64Doc& doc) : watcher(doc.workers().get<Watcher>()) {}
    ~Dependent() { g_log.push_back("dependent, watcher still has " + std::to_string(watcher.hints.size())); }
    Watcher& watcher;
};

// Settings without a document: default-made.
struct Settings
{
    int loops = 3;
    ~Settings() { g_log.push_back("settings"); }
};

class DocumentWorkersTest : public ::testing::Test
{
protected:
    DocumentWorkersTest()
    {
        g_log.clear();
        CConnectionSettings settings;
        settings.name = QStringLiteral("line");
        line = list.add(settings, library.nextHandle++);
        host.adoptConnection(settings.name);
        doc = std::make_unique<CQuorvel64Doc>(host);
        doc->setConnectionName(settings.name);
    }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CConnect* line = nullptr;
    std::unique_ptr<CQuorvel64Doc> doc;
};

TEST_F(DocumentWorkersTest, OneOfEachClassMadeOnFirstUse)
{
    CDocumentWorkers& workers = doc->workers();
    EXPECT_EQ(workers.count(), 0) << "a document starts without workers";
    EXPECT_EQ(workers.find<Watcher>(), nullptr);
    EXPECT_EQ(doc->views().size(), 0u);

    Watcher& watcher = workers.get<Watcher>();
    EXPECT_EQ(&watcher.document(), doc.get()) << "made from its document";
    EXPECT_EQ(&workers.get<Watcher>(), &watcher);
    EXPECT_EQ(workers.find<Watcher>(), &watcher);
    EXPECT_EQ(doc->views().size(), 1u);

    Settings& settings = workers.get<Settings>();
    EXPECT_EQ(settings.loops, 3) << "default-made";
    settings.loops = 7;
    EXPECT_EQ(workers.get<Settings>().loops, 7) << "kept from one use to the next";
    EXPECT_EQ(workers.count(), 2);
}

TEST_F(DocumentWorkersTest, WorkersGoLastMadeFirstWhileTheDocumentIsWhole)
{
    doc->setSlave(9);
    doc->workers().get<Settings>();
    Dependent& dependent = doc->workers().get<Dependent>(); // makes the watcher before itself
    EXPECT_EQ(doc->workers().count(), 3);
    doc->notifyViews(UpdateHint::ScanRate);
    EXPECT_EQ(dependent.watcher.hints, std::vector<int>{UpdateHint::ScanRate});

    doc.reset();
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"dependent, watcher still has 1", "watcher slave 9", "settings"}));
}

TEST_F(DocumentWorkersTest, FrontEndsDriveTheDocumentsOneScanCycle)
{
    EXPECT_EQ(doc->workers().find<CScanCycle>(), nullptr) << "no cycle until a front end polls";
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        CHeadlessPoller poller(*doc, out, 0);
        EXPECT_EQ(&poller.cycle(), doc->workers().find<CScanCycle>());
        poller.start(-1);
        EXPECT_TRUE(poller.cycle().isRunning());
    }
    // The poller went: the cycle stays with the document, stopped.
    CScanCycle* cycle = doc->workers().find<CScanCycle>();
    ASSERT_NE(cycle, nullptr);
    EXPECT_FALSE(cycle->isRunning());
    CHeadlessPoller next(*doc, out, 0);
    EXPECT_EQ(&next.cycle(), cycle) << "the next front end drives the same one";
}

TEST_F(DocumentWorkersTest, AutomationEngineOnlyWhenAClientAsks)
{
    CAutomationTimer timer(host);
    timer.tick();
    doc->markNotConnected();
    EXPECT_EQ(doc->workers().find<CAutomationEngine>(), nullptr) << "ticks and lost links make none";

    CAutomationEngine& engine = doc->workers().get<CAutomationEngine>();
    ASSERT_NE(engine.createPollRequest(1, 40001, 2), 0);
    timer.tick();
    ASSERT_EQ(library.sent.size(), 1u);
    EXPECT_TRUE(engine.isBusy());
    // The engine goes with the document while its request is out: the answer finds nobody.
    doc.reset();
    library.answers.push_back({0, library.sent[0].header, {1, 2}, {}});
    line->requestDone(0, 0);
    EXPECT_EQ(line->queueSize(), 0);
}

} // namespace
