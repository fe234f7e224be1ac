// The data view as a widget: its layout over window sizes.
#include "display/DataView.h"

#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

namespace {

class DataViewLayout : public ::testing::Test
{
protected:
    DataViewLayout() : list(lib), host(&list), doc(host)
    {
        doc.setPointType(PointType::HoldingRegister);
        doc.setLength(125);
    }

    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    CQuorvel64Doc doc;
};

// Runs the event loop until the view stops laying itself out, at most `rounds` turns; returns the turns
// that still laid it out.
int settle(CQuorvel64View& view, int rounds)
{
    int busy = 0;
    for (int n = 0; n < rounds; ++n) {
        const int before = view.layoutPasses();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        if (view.layoutPasses() == before)
            return busy;
        ++busy;
    }
    return busy;
}

} // namespace

// Each size in turn, from every height where no row fits to several rows, in narrow and wide windows:
// among them the heights where the scroll bar would take the only row. The layout must come to rest in
// a few passes of the event loop, with the bar shown exactly where the points do not fit without it.
TEST_F(DataViewLayout, SettlesAtEveryWindowSize)
{
    CQuorvel64View view(doc);
    view.resize(400, 300);
    view.show();
    settle(view, 10);
    const int line = view.layout().lineHeight;
    ASSERT_GT(line, 0);
    const int bar = view.horizontalScrollBar()->sizeHint().height();
    const int frame = view.height() - view.contentsRect().height();
    struct Size
    {
        int width, height;
    };
    std::vector<Size> sizes;
    for (const int width : {60, 220, 800})
        for (int height = frame; height <= frame + 4 * line + 2 * bar; ++height)
            sizes.push_back({width, height});
    sizes.push_back({220, 120}); // a window restored small
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        view.resize(s.width, s.height);
        EXPECT_LE(settle(view, 50), 3);
        const int heightWithoutBar = view.contentsRect().height();
        const int rowsWithoutBar = (heightWithoutBar - line) / line;
        const bool needed = rowsWithoutBar > 0 && 125 / rowsWithoutBar > 0;
        EXPECT_EQ(view.horizontalScrollBar()->isVisibleTo(&view), needed);
        EXPECT_EQ(view.horizontalScrollBar()->maximum() > 0, needed);
    }
}

// The view drives the document's scan cycle; when the view goes, the cycle stays with the document,
// stopped, and no longer asks the view whether it is visible.
TEST_F(DataViewLayout, TheScanCycleStaysWithTheDocumentWhenTheViewGoes)
{
    CScanCycle* cycle = nullptr;
    {
        CQuorvel64View view(doc);
        cycle = &view.cycle();
        EXPECT_EQ(cycle, doc.workers().find<CScanCycle>());
        EXPECT_TRUE(cycle->isRunning());
        EXPECT_FALSE(cycle->tick()) << "a view never shown polls nothing";
        EXPECT_EQ(doc.definition().completionCode, Completion::Uninitialized);
    }
    ASSERT_EQ(doc.workers().find<CScanCycle>(), cycle);
    EXPECT_FALSE(cycle->isRunning());
    // Asked directly, it polls the document (which has no connection) without a view to ask.
    EXPECT_FALSE(cycle->tick());
    EXPECT_EQ(doc.definition().completionCode, Completion::NotConnected);
}
